/*
 * Drives a spin box and a slider from a float node whose Linear or Logarithmic representation
 * comes with an integer alias: the spin box holds the float, the slider the alias's integer value.
 * Loads go through FloatNodeEditor, which calls bind, initControlsFromNode, readIncrement and
 * checkIncrement; bind also registers a GenApi callback on the alias. Alias changes reach
 * onAliasNodeUpdateImpl on the widget's thread and move the slider, while slider moves write the
 * alias. followingAlias_ is raised whenever the editor itself moves the slider, so
 * onSliderValueChanged does not write that move back.
 */
#include "FloatSliderEditor.h"

#include "ExceptionReport.h"
#include "FloatEditorSupport.h"
#include "SaturateToInt32.h"
#include "VeldoQtDoubleSpinBox.h"

#include <GenApi/AccessMode.h>
#include <GenApi/NodeCallback.h>

#include <QMetaObject>
#include <QSlider>

#include <cstdint>

using float_editor::throwInvalidArgument;

namespace {

// Restores a flag when the scope ends, also by an exception.
class FlagScope {
public:
    // Saving the previous value lets scopes nest: the inner one restores true, the outer one
    // false. Copies are deleted so no second destructor restores the flag again.
    explicit FlagScope(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = previous_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool previous_;
};

}  // namespace

FloatSliderEditor::FloatSliderEditor(QWidget* parent) : DoubleComboSlider(parent)
{
    connect(spinBox(), &QAbstractSpinBox::editingFinished, this, &FloatSliderEditor::onSpinBoxEditingFinished);
    connect(slider(), &QSlider::valueChanged, this, &FloatSliderEditor::onSliderValueChanged);
}

bool FloatSliderEditor::suits(GenApi::INode* node) noexcept
{
    // Any exception from the node counts as unsuitable, as nothing may leave this noexcept
    // function.
    try {
        auto* floatNode = dynamic_cast<GenApi::IFloat*>(node);
        if (!floatNode) {
            return false;
        }
        const GenApi::ERepresentation representation = floatNode->GetRepresentation();
        return (representation == GenApi::Linear || representation == GenApi::Logarithmic) &&
               dynamic_cast<GenApi::IInteger*>(node->GetAlias()) != nullptr;
    } catch (...) {
        return false;
    }
}

FloatSliderEditor::~FloatSliderEditor()
{
    // Deregisters only while the alias pointer is still set; it reads empty once the node map is
    // gone (see onAliasNodeUpdateImpl).
    if (aliasCallback_ != 0 && aliasNode_) {
        GenApi::Deregister(aliasCallback_);
    }
}

// Clears every binding and zeroes the integer increment; being noexcept, it can run inside bind's
// catch block.
void FloatSliderEditor::unbind() noexcept
{
    if (aliasCallback_ != 0) {
        GenApi::Deregister(aliasCallback_);
        aliasCallback_ = 0;
    }
    node_.reset();
    floatNode_.reset();
    aliasNode_.reset();
    aliasInteger_.reset();
    setIntIncrement(0);
}

void FloatSliderEditor::bind(GenApi::INode* pNode)
{
    try {
        // The steps run in order and any may throw; the catch then unbinds, so a half-made binding
        // keeps no callback registered, and the next load tries to bind again since initialised_
        // stays false.
        node_ = pNode;
        floatNode_ = dynamic_cast<GenApi::IFloat*>(pNode);
        if (!floatNode_) {
            throwInvalidArgument(tr("Dynamic cast on pNode has gone wrong!"));
        }
        GenApi::INode* alias = pNode->GetAlias();
        if (!alias) {
            throwInvalidArgument(tr("Could not retrieve an alias node on pNode"));
        }
        aliasNode_ = alias;
        aliasInteger_ = dynamic_cast<GenApi::IInteger*>(alias);
        if (!aliasInteger_) {
            throwInvalidArgument(tr("Dynamic cast on the alias node has gone wrong!"));
        }
        aliasCallback_ = GenApi::Register(alias, *this, &FloatSliderEditor::onAliasNodeCallback);
        if (aliasCallback_ == 0) {
            throwInvalidArgument(tr("Could not register a callback handle on the alias node of the given pNode"));
        }
        // The range is checked last, after registration, so an inverted range also deregisters the
        // callback through unbind.
        if (floatNode_->GetMax() < floatNode_->GetMin()) {
            throwInvalidArgument(tr("The given range or increment information of the given pNode is not valid"));
        }
    } catch (...) {
        unbind();
        throw;
    }
}

float_editor::RefreshTexts FloatSliderEditor::refreshTexts()
{
    return {QStringLiteral("setEditorData is called with non-float node????"), "Non-readable comboBox: %s??????",
            tr("The minimum allowed value is larger than the to be set node value or the maximum allowed value is "
               "smaller than the to be set node value!")};
}

void FloatSliderEditor::initControlsFromNode()
{
    const double minLimit = floatNode_->GetMin();
    const double maxLimit = floatNode_->GetMax();
    const int32_t aliasValue = saturateToInt32(aliasInteger_->GetValue(false, false));
    const int32_t aliasMin = saturateToInt32(aliasInteger_->GetMin());
    const int32_t aliasMax = saturateToInt32(aliasInteger_->GetMax());
    const int32_t aliasInc = saturateToInt32(aliasInteger_->GetInc());
    // initControls moves the slider; the raised flag keeps that move from being written back to
    // the alias.
    FlagScope following(followingAlias_);
    initControls(minLimit, maxLimit, aliasValue, aliasMin, aliasMax, aliasInc);
}

int32_t FloatSliderEditor::readIncrement() const
{
    return saturateToInt32(aliasInteger_->GetInc());
}

// A zero alias increment is refused during a load, so the editor stays as it was and warns.
void FloatSliderEditor::checkIncrement(int32_t increment) const
{
    if (increment == 0) {
        throwInvalidArgument(tr("The alias increment cannot be '0'!"));
    }
}

void FloatSliderEditor::onSpinBoxEditingFinished()
{
    // An empty field stays empty: there is no value to bring within the limits.
    if (spinBox()->showsValue()) {
        // Clamping comes before the comparison, so with limits 0..10 a typed 12 becomes 10 and, if
        // 10 was the loaded value, counts as no change.
        setValue(adjustRangeLimits(value()));
    }
    if (loaded_.takeChangeIn(*spinBox())) {
        noteUserChange();
    }
    enableUpdate(true);
    emit boxValueChanged();
}

void FloatSliderEditor::onSliderValueChanged(int val)
{
    if (followingAlias_) {
        return;
    }
    warnOnException(
        "onSliderValueChanged",
        [&] {
            if (val == saturateToInt32(aliasInteger_->GetValue())) {
                return;  // the slider only followed the alias
            }
            enableUpdate(true);
            int64_t target = val;
            const int64_t inc = intIncrement();
            if (slider()->singleStep() != 0 && inc != 0) {
                // Snaps onto the grid that starts at the slider minimum, in 64 bits so target
                // minus minimum cannot overflow: minimum 2, increment 4, value 7 gives 7 - 1 = 6.
                target -= (target - slider()->minimum()) % inc;
            }
            aliasInteger_->SetValue(target, true);
        },
        [&] {
            return QString::asprintf("%s: Failed to set the alias nodes value on slider value changed signal!",
                                     node_->GetName().c_str());
        });
}

void FloatSliderEditor::onAliasNodeCallback(GenApi::INode* node)
{
    try {
        if (!node || node != aliasNode_.get()) {
            return;
        }
        // The pointer type is registered once, so Q_ARG can carry it through a queued call.
        static const int metaType = qRegisterMetaType<GenApi::INode*>("GenApi::INode*");
        (void)metaType;
        // AutoConnection calls directly on the widget's thread and queues from any other; the slot
        // is looked up by name, so it must stay invokable as onAliasNodeUpdateImpl.
        QMetaObject::invokeMethod(this, "onAliasNodeUpdateImpl", Qt::AutoConnection, Q_ARG(GenApi::INode*, node));
    } catch (...) {
        // Nothing may leave a GenApi callback; the next change of the alias tries again.
    }
}

void FloatSliderEditor::onAliasNodeUpdateImpl(GenApi::INode* pAlias)
{
    // Compared only: when the node map is gone, the bound alias pointer is empty and pAlias
    // points into freed memory.
    GenApi::INode* alias = aliasNode_.get();
    if (!pAlias || pAlias != alias) {
        return;
    }
    warnOnException(
        "onAliasNodeUpdateImpl",
        [&] {
            // An unreadable alias is skipped without a warning; the next callback tries again.
            if (!GenApi::IsReadable(alias)) {
                return;
            }
            if (!aliasInteger_) {
                throwInvalidArgument(tr("The internal alias node pointer is null."));
            }
            const bool writable = GenApi::IsWritable(alias);
            const int32_t minI = saturateToInt32(aliasInteger_->GetMin());
            const int32_t maxI = saturateToInt32(aliasInteger_->GetMax());
            const int32_t valueI = saturateToInt32(aliasInteger_->GetValue());
            const int32_t incI = saturateToInt32(aliasInteger_->GetInc());
            // These checks mirror the load's: any failure leaves the controls as they were, with a
            // warning.
            if (maxI < minI) {
                throwInvalidArgument(tr("The minimum value is larger than the maximum value!"));
            }
            if (valueI < minI || valueI > maxI) {
                throwInvalidArgument(tr("The minimum allowed value is larger than the to be set node value or the "
                                        "maximum allowed value is smaller than the to be set node value!"));
            }
            if (incI == 0) {
                throwInvalidArgument(tr("The alias increment cannot be '0'!"));
            }
            if (isEnabled() != writable) {
                setEnabled(writable);
            }
            // Held through both updates so neither the range change nor setIntValue writes the
            // alias back.
            FlagScope following(followingAlias_);
            const bool changed = minI != intMinimum() || maxI != intMaximum() || incI != intIncrement();
            if (changed) {
                setRangeStepAndIncrement(minI, maxI, incI);
                updateToolTip();
            }
            if (changed || intValue() != valueI) {
                // Opens the update gate so the next load from the model is not held back while the
                // spin box has the focus.
                enableUpdate(true);
                setIntValue(valueI);
            }
        },
        [&] {
            return QString::asprintf("%s: Failed to update the float value editor slider!",
                                     aliasNode_->GetName().c_str());
        });
}

void FloatSliderEditor::updateToolTip()
{
    try {
        const double nodeMin = floatNode_->GetMin();
        const double nodeMax = floatNode_->GetMax();
        const int precision = saturateToInt32(floatNode_->GetDisplayPrecision());
        double inc = 0.0;
        const bool hasInc = floatNode_->HasInc();
        if (hasInc) {
            inc = floatNode_->GetInc();
        }
        // The shown limits come from the widget but the notation from the node's own limits; a
        // float without increment passes none, so the tooltip names no increment.
        const float_editor::RangeTexts texts = float_editor::rangeTexts(
            minimum(), maximum(), nodeMin, nodeMax, hasInc ? &inc : nullptr, precision, locale());
        const QString text = texts.showsIncrement
                                 ? tr("Range: %1..%2 (Increment: %3)").arg(texts.minimum, texts.maximum, texts.increment)
                                 : tr("Range: %1..%2").arg(texts.minimum, texts.maximum);
        spinBox()->setToolTip(text);
        slider()->setToolTip(text);
        setToolTip(text);
    } catch (...) {
        float_editor::warnToolTipFailure();
    }
}
