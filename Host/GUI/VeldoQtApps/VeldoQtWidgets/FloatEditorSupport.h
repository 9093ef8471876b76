// What the two float editors share: the gate that keeps refreshes from overwriting what the
// user types, what the spin box showed when the node was last loaded, the comparison of
// limits, and the texts of their range tooltips.
#pragma once

#include "VeldoQtDoubleSpinBox.h"

#include <QLocale>
#include <QString>

#include <optional>

namespace float_editor {

// a != b, but false when either is NaN: a NaN limit read twice is no change.
inline bool differs(double a, double b)
{
    return a < b || a > b;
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

private:
    std::optional<double> value_;
};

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
