/*
 * Connects a DoubleSpinBox to a GenApi float node through FloatNodeEditor, which calls back into
 * bind, initControlsFromNode and readIncrement during each load. setEditorData records the float
 * cast of each node before the shared load runs, so bind finds floatNode_ already set and only
 * checks it. Typed values go out through boxValueChanged when editing finishes, while steps from
 * the spin box write the node directly, within its current limits.
 */
#include "FloatEditor.h"

#include "ExceptionReport.h"
#include "FloatEditorSupport.h"
#include "SaturateToInt32.h"
#include "VeldoQtDoubleSpinBox.h"

FloatEditor::FloatEditor(QWidget* parent, int representation) : DoubleSpinBox(parent, representation)
{
    connect(spinBox(), &QAbstractSpinBox::editingFinished, this, &FloatEditor::onSpinBoxEditingFinished);
    connect(spinBox(), &VeldoQtDoubleSpinBox::stepTriggered, this, &FloatEditor::onSpinBoxStepTriggered);
}

void FloatEditor::bind(GenApi::INode* pNode)
{
    // On any failure the binding is undone and the exception passed on, so the load's initialised_
    // stays false and the next load tries to bind again.
    try {
        node_ = pNode;
        if (!floatNode_) {
            float_editor::throwInvalidArgument(tr("Dynamic cast on pNode has gone wrong!"));
        }
    } catch (...) {
        node_.reset();
        floatNode_.reset();
        setIncrement(0.0);
        throw;
    }
}

void FloatEditor::setEditorData(GenApi::INode* pNode)
{
    auto* floatNode = dynamic_cast<GenApi::IFloat*>(pNode);
    if (floatNode_.get() != floatNode) {
        floatNode_ = floatNode;
    }
    FloatNodeEditor::setEditorData(pNode);
}

float_editor::RefreshTexts FloatEditor::refreshTexts()
{
    return {QStringLiteral("setEditorData is called with non-float node"), "Non-readable comboBox: %s",
            tr("The minimum value is larger than the to be set node value or the maximum value is smaller than the "
               "to be set node value!")};
}

void FloatEditor::initControlsFromNode()
{
    initControls(floatNode_->GetMin(), floatNode_->GetMax(), floatNode_->GetValue(false, false), readIncrement());
}

double FloatEditor::readIncrement() const
{
    // A float without increment yields 0, which onSpinBoxStepTriggered treats as not steppable.
    return floatNode_->HasInc() ? floatNode_->GetInc() : 0.0;
}

void FloatEditor::onSpinBoxEditingFinished()
{
    if (loaded_.takeChangeIn(*spinBox())) {
        noteUserChange();
    }
    // Reopens the update gate once editing ends, so the next load may refresh the box even while
    // it keeps the focus.
    enableUpdate(true);
    emit boxValueChanged();
}

void FloatEditor::onSpinBoxStepTriggered(int steps)
{
    const double inc = increment();
    if (!(inc > 0.0 || inc < 0.0)) {
        return;  // 0 or NaN: a float without increment cannot be stepped
    }
    warnOnException(
        "onSpinBoxStepTriggered",
        [&] {
            const double page = spinBox()->pageStep();
            const double current = floatNode_->GetValue();
            enableUpdate(true);
            // ±10 come from the page keys and move by the spin box's page step; any other count
            // moves by that many increments, e.g. value 2.5, increment 0.5, steps 3 gives 4.0,
            // which adjustRangeLimits then clamps to the node's limits.
            const double next = steps == 10    ? current + page
                                : steps == -10 ? current - page
                                               : current + static_cast<double>(steps) * inc;
            floatNode_->SetValue(adjustRangeLimits(next), true);
        },
        [&] {
            return QString::asprintf(
                "%s: Failed to set the value for the float node on a spin box step triggered event!",
                node_->GetName().c_str());
        });
}

void FloatEditor::updateToolTip()
{
    try {
        const double min = spinBox()->minimum();
        const double max = spinBox()->maximum();
        // The increment is always passed, so the tooltip leaves it out only when its text reads
        // back as 0.
        const double inc = increment();
        const int precision = saturateToInt32(floatNode_->GetDisplayPrecision());
        const float_editor::RangeTexts texts = float_editor::rangeTexts(min, max, min, max, &inc, precision, locale());
        const QString text = texts.showsIncrement
                                 ? tr("Range: %1..%2 (Increment: %3)").arg(texts.minimum, texts.maximum, texts.increment)
                                 : tr("Range: %1..%2").arg(texts.minimum, texts.maximum);
        spinBox()->setToolTip(text);
        setToolTip(text);
    } catch (...) {
        float_editor::warnToolTipFailure();
    }
}
