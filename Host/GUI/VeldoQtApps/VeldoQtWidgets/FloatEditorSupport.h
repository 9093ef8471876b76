// What the two float editors share: how they refuse a node's values, the gate that keeps
// refreshes from overwriting what the user types, what the spin box showed when the node was
// last loaded, the comparison of limits, the clamping to the node's limits, and the texts of
// their range tooltips and the warning when one cannot be built.
#pragma once

#include "SafePointer.h"
#include "VeldoQtDoubleSpinBox.h"

#include <GenApi/Interfaces.h>
#include <GenICam/GCException.h>

#include <QLocale>
#include <QString>

#include <optional>

namespace float_editor {

// a != b, but false when either is NaN: a NaN limit read twice is no change.
inline bool differs(double a, double b)
{
    return a < b || a > b;
}

// Throws InvalidArgumentException with the text, the editors' way of refusing what a node
// holds.
[[noreturn]] inline void throwInvalidArgument(const QString& text)
{
    GENICAM_THROW(InvalidArgumentException, "%s", qUtf8Printable(text));
}

// While the spin box has the keyboard focus, refreshes wait: none passes until the editor
// allows one (after a write of its own, or by the focus leaving), and then exactly one.
// True when the refresh may go on.
template <class Editor>
bool passUpdateGate(Editor& editor)
{
    if (!editor.spinBoxHasFocus()) {
        return true;
    }
    if (!editor.isUpdateEnabled()) {
        return false;
    }
    editor.enableUpdate(false);
    return true;
}

// The value the spin box showed when the editor last loaded its node or handed a value
// over, none when it showed an empty field. Editing finishes also when the box merely loses
// the focus; only a value other than this one is the user's change.
class LoadedValue {
public:
    void remember(const VeldoQtDoubleSpinBox& box)
    {
        value_ = box.showsValue() ? std::optional<double>(box.value()) : std::nullopt;
    }
    // The box shows a value, and another than the one loaded (or one where it showed none).
    bool changedIn(const VeldoQtDoubleSpinBox& box) const
    {
        return box.showsValue() && (!value_ || box.value() != *value_);
    }
    // As changedIn; a change counts as loaded from now on, handed over to the delegate.
    bool takeChangeIn(const VeldoQtDoubleSpinBox& box)
    {
        if (!changedIn(box)) {
            return false;
        }
        remember(box);
        return true;
    }

private:
    std::optional<double> value_;
};

// v within the float's current limits; v unchanged, with a warning naming `node`, when they
// cannot be read (also when the editor is bound to no node).
double withinLimits(const CSafePointer<GenApi::IFloat>& floatNode, const CSafePointer<GenApi::INode>& node, double v);

// Called inside a catch block of updateToolTip: the warning for the exception being handled.
void warnToolTipFailure() noexcept;

struct RangeTexts {
    QString minimum;
    QString maximum;
    QString increment;  // empty without one
    // Whether the tooltip names the increment: its text reads as a number other than 0.
    bool showsIncrement = false;
};

// Limits whose larger magnitude exceeds 1e9 are written in general notation, all others in
// fixed notation with trailing zeros trimmed; `increment` null means the node has none.
RangeTexts rangeTexts(double minimum, double maximum, double notationMinimum, double notationMaximum,
                      const double* increment, int precision, const QLocale& locale);

}  // namespace float_editor
