// What both float editors are as item editors: bound to a float node, they load it on each
// setEditorData and hand back the spin box's value within the node's limits.
//
// A load refuses a node that is no float with a warning and empties the field for one that
// cannot be read; a read that fails leaves "<error!>" standing in the empty field. While the user types, the update gate holds loads back
// (FloatEditorSupport.h). The first readable load binds the editor. Every read comes before
// the checks: a check that fails leaves the editor as it was, a read that fails leaves no
// value standing.
//
// `Editor` is the editor class itself, whose widget (DoubleSpinBox, DoubleComboSlider) is
// its first base. The editors differ in their increment (the float's own, or that of its
// integer alias), in what they bind and in their warnings; each gives these as members,
// private to it and this class:
//   static RefreshTexts refreshTexts()  the texts of its warnings
//   void bind(GenApi::INode*)           binds floatNode_ and node_ to the node (may throw)
//   void initControlsFromNode()         the first range and value from the bound node
//   Increment readIncrement()           the node's increment (may throw)
//   void checkIncrement(Increment)      throws when the editor cannot use it; without it,
//                                       every increment will do
//   Increment shownIncrement()          the increment the editor holds
#pragma once

#include "AbstractItemEditor.h"
#include "ExceptionReport.h"
#include "FloatEditorSupport.h"
#include "SafePointer.h"
#include "SaturateToInt32.h"
#include "UnreadableValueText.h"
#include "VeldoQtDoubleSpinBox.h"

#include <GenApi/AccessMode.h>
#include <GenApi/Interfaces.h>

#include <QString>
#include <QVariant>

namespace float_editor {

// The editor's own words for what a load warns about.
struct RefreshTexts {
    // The warning for a node that is no float.
    QString notFloat;
    // printf format of the warning for a node that cannot be read, with the node's name.
    const char* notReadable;
    // Why a value outside the node's limits is not shown.
    QString valueOutsideLimits;
};

template <class Editor>
class FloatNodeEditor : public AbstractItemEditor {
public:
    // Range, increment, decimals, value and enabled state from the node, as above.
    void setEditorData(GenApi::INode* node) override;
    // The spin box's value within the node's current limits, as a double.
    QVariant editorData() override
    {
        return QVariant(adjustRangeLimits(static_cast<Editor&>(*this).spinBox()->value()));
    }
    // v within the node's current limits; v unchanged, with a warning, when they cannot be
    // read.
    double adjustRangeLimits(double v) { return withinLimits(floatNode_, node_, v); }

protected:
    FloatNodeEditor() = default;

    template <class Increment>
    static void checkIncrement(Increment)
    {
    }

    // The nodes the editor's bind set, and whether a load has bound them.
    CSafePointer<GenApi::IFloat> floatNode_;
    CSafePointer<GenApi::INode> node_;
    bool initialised_ = false;
    LoadedValue loaded_;
};

template <class Editor>
void FloatNodeEditor<Editor>::setEditorData(GenApi::INode* node)
{
    const RefreshTexts texts = Editor::refreshTexts();
    Editor& editor = static_cast<Editor&>(*this);
    if (!dynamic_cast<GenApi::IFloat*>(node)) {
        writeWarning("setEditorData", texts.notFloat);
        return;
    }
    VeldoQtDoubleSpinBox& box = *editor.spinBox();
    if (!GenApi::IsReadable(node)) {
        box.clearValue();
        loaded_.remember(box);
        warnOnException(
            "setEditorData",
            [&] { writeWarning("setEditorData", QString::asprintf(texts.notReadable, node->GetName().c_str())); },
            [] { return QStringLiteral("Failed to retrieve a node's name"); });
        return;
    }
    if (!passUpdateGate(editor)) {
        return;
    }
    bool read = false;
    warnOnException(
        "setEditorData",
        [&] {
            if (!initialised_) {
                editor.bind(node);
                initialised_ = true;
                editor.initControlsFromNode();
                editor.updateToolTip();
            }
            GenApi::IFloat& floatNode = *floatNode_;
            const bool writable = GenApi::IsWritable(node);
            const double min = floatNode.GetMin();
            const double max = floatNode.GetMax();
            const double value = floatNode.GetValue(false, false);
            const auto increment = editor.readIncrement();
            const int precision = saturateToInt32(floatNode.GetDisplayPrecision());
            read = true;
            if (max < min) {
                throwInvalidArgument(Editor::tr("The minimum value is larger than the maximum value!"));
            }
            if (value < min || value > max) {
                throwInvalidArgument(texts.valueOutsideLimits);
            }
            editor.checkIncrement(increment);

            if (editor.isEnabled() != writable) {
                editor.setEnabled(writable);
            }
            if (precision != editor.decimals()) {
                editor.setDecimals(precision);
            }
            const bool changed = differs(min, editor.minRangeLimit()) || differs(max, editor.maxRangeLimit()) ||
                                 differs(increment, editor.shownIncrement());
            if (changed) {
                editor.setRangeStepAndIncrement(min, max, increment);
                editor.updateToolTip();
            }
            if (changed || !box.showsValue() || value != adjustRangeLimits(box.value())) {
                editor.setValue(value);
            }
        },
        [&] {
            return QString::asprintf("%s: Failed to update the float value editor comboBox!", node->GetName().c_str());
        });
    if (!read) {
        // As the row under the editor says it.
        box.clearValue(unreadableValueText());
    }
    loaded_.remember(box);
}

}  // namespace float_editor
