// How both float editors load their node on each setEditorData. A node that is no float is
// refused with a warning; one that cannot be read empties the field. While the user types,
// the update gate holds refreshes back (FloatEditorSupport.h). The first readable load binds
// the editor. Every read comes before the checks: a check that fails leaves the editor as it
// was, a read that fails leaves no value standing.
//
// The editors differ in their increment (the float's own, or that of its integer alias) and
// in what they bind; the refresh uses these members of the editor:
//   bool initialised_                        whether the editor is bound
//   void bind(GenApi::INode*)                binds the editor to the node (may throw)
//   void initControlsFromNode()              the first range and value from the bound node
//   CSafePointer<GenApi::IFloat> floatNode_  the float node it reads
//   Increment readIncrement()                the node's increment (may throw)
//   void checkIncrement(Increment)           throws when the editor cannot use it
//   Increment shownIncrement()               the increment the editor holds
#pragma once

#include "ExceptionReport.h"
#include "FloatEditorSupport.h"
#include "SaturateToInt32.h"
#include "VeldoQtDoubleSpinBox.h"

#include <GenApi/AccessMode.h>
#include <GenApi/Interfaces.h>

#include <QString>

namespace float_editor {

// The editor's own words for what the refresh warns about.
struct RefreshTexts {
    // The warning for a node that is no float.
    QString notFloat;
    // printf format of the warning for a node that cannot be read, with the node's name.
    const char* notReadable;
    // Why a value outside the node's limits is not shown.
    QString valueOutsideLimits;
};

template <class Editor>
void refresh(Editor& editor, GenApi::INode* node, LoadedValue& loaded, const RefreshTexts& texts)
{
    if (!dynamic_cast<GenApi::IFloat*>(node)) {
        writeWarning("setEditorData", texts.notFloat);
        return;
    }
    VeldoQtDoubleSpinBox& box = *editor.spinBox();
    if (!GenApi::IsReadable(node)) {
        box.clearValue();
        loaded.remember(box);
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
            if (!editor.initialised_) {
                editor.bind(node);
                editor.initialised_ = true;
                editor.initControlsFromNode();
                editor.updateToolTip();
            }
            GenApi::IFloat& floatNode = *editor.floatNode_;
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
            if (changed || !box.showsValue() || value != editor.adjustRangeLimits(box.value())) {
                editor.setValue(value);
            }
        },
        [&] { return QString::asprintf("%s: Failed to update the float value editor comboBox!", node->GetName().c_str()); });
    if (!read) {
        box.clearValue();
    }
    loaded.remember(box);
}

}  // namespace float_editor
