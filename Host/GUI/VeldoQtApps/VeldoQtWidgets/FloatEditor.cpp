#include "FloatEditor.h"

#include "ExceptionReport.h"
#include "FloatEditorSupport.h"
#include "SaturateToInt32.h"
#include "VeldoQtDoubleSpinBox.h"

#include <GenApi/AccessMode.h>
#include <GenICam/GCException.h>

#include <cmath>

using float_editor::differs;

FloatEditor::FloatEditor(QWidget* parent, int representation) : DoubleSpinBox(parent, representation)
{
    connect(spinBox(), &QAbstractSpinBox::editingFinished, this, &FloatEditor::onSpinBoxEditingFinished);
    connect(spinBox(), &VeldoQtDoubleSpinBox::stepTriggered, this, &FloatEditor::onSpinBoxStepTriggered);
}

void FloatEditor::bind(GenApi::INode* pNode)
{
    try {
        node_ = pNode;
        if (!floatNode_) {
            GENICAM_THROW(InvalidArgumentException, "%s", qUtf8Printable(tr("Dynamic cast on pNode has gone wrong!")));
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
    if (!floatNode) {
        writeWarning("setEditorData", QStringLiteral("setEditorData is called with non-float node"));
        return;
    }
    if (!GenApi::IsReadable(pNode)) {
        spinBox()->clearValue();
        loaded_.remember(*spinBox());
        warnOnException(
            "setEditorData",
            [&] {
                writeWarning("setEditorData",
                             QString::asprintf("Non-readable comboBox: %s", pNode->GetName().c_str()));
            },
            [] { return QStringLiteral("Failed to retrieve a node's name"); });
        return;
    }
    if (!float_editor::passUpdateGate(*this)) {
        return;
    }
    // Every read comes before the checks: a check that fails leaves the editor as it was, a
    // read that fails leaves no value standing.
    bool read = false;
    warnOnException(
        "setEditorData",
        [&] {
            if (!initialised_) {
                bind(pNode);
                initialised_ = true;
                initControls(floatNode->GetMin(), floatNode->GetMax(), floatNode->GetValue(false, false),
                             floatNode->HasInc() ? floatNode->GetInc() : 0.0);
                updateToolTip();
            }
            const bool writable = GenApi::IsWritable(pNode);
            const double min = floatNode->GetMin();
            const double max = floatNode->GetMax();
            const double value = floatNode->GetValue(false, false);
            const double inc = floatNode->HasInc() ? floatNode->GetInc() : 0.0;
            const int precision = saturateToInt32(floatNode->GetDisplayPrecision());
            read = true;
            if (max < min) {
                GENICAM_THROW(InvalidArgumentException, "%s",
                              qUtf8Printable(tr("The minimum value is larger than the maximum value!")));
            }
            if (value < min || value > max) {
                GENICAM_THROW(InvalidArgumentException, "%s",
                              qUtf8Printable(tr("The minimum value is larger than the to be set node value or the "
                                                "maximum value is smaller than the to be set node value!")));
            }

            if (isEnabled() != writable) {
                setEnabled(writable);
            }
            if (precision != decimals()) {
                setDecimals(precision);
            }
            const bool changed =
                differs(min, minRangeLimit()) || differs(max, maxRangeLimit()) || differs(inc, increment());
            if (changed) {
                setRangeStepAndIncrement(min, max, inc);
                updateToolTip();
            }
            if (changed || !spinBox()->showsValue() || value != adjustRangeLimits(spinBox()->value())) {
                setValue(value);
            }
        },
        [&] {
            return QString::asprintf("%s: Failed to update the float value editor comboBox!", pNode->GetName().c_str());
        });
    if (!read) {
        spinBox()->clearValue();
    }
    loaded_.remember(*spinBox());
}

QVariant FloatEditor::editorData()
{
    return QVariant(adjustRangeLimits(spinBox()->value()));
}

double FloatEditor::adjustRangeLimits(double v)
{
    double result = v;
    warnOnException(
        "adjustRangeLimits",
        [&] {
            const double min = floatNode_->GetMin();
            const double max = floatNode_->GetMax();
            result = v < min ? min : v > max ? max : v;
        },
        [&] { return QString::asprintf("%s: Failed to assert the range limits!", node_->GetName().c_str()); });
    return result;
}

void FloatEditor::onSpinBoxEditingFinished()
{
    if (loaded_.changedIn(*spinBox())) {
        noteUserChange();
        loaded_.remember(*spinBox());
    }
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
        const double inc = increment();
        const int precision = saturateToInt32(floatNode_->GetDisplayPrecision());
        const float_editor::RangeTexts texts = float_editor::rangeTexts(min, max, min, max, &inc, precision, locale());
        const QString text = texts.showsIncrement
                                 ? tr("Range: %1..%2 (Increment: %3)").arg(texts.minimum, texts.maximum, texts.increment)
                                 : tr("Range: %1..%2").arg(texts.minimum, texts.maximum);
        spinBox()->setToolTip(text);
        setToolTip(text);
    } catch (const GenICam::GenericException& exception) {
        writeWarning("updateToolTip", QString::asprintf("Error creating tooltip text! Err='%s'", exception.what()));
    } catch (const std::exception& exception) {
        writeWarning("updateToolTip", QString::asprintf("Error creating tooltip text! Err='%s'", exception.what()));
    } catch (...) {
        writeWarning("updateToolTip", QStringLiteral("Error creating tooltip text! Err='unknown exception'"));
    }
}
