// The floating-point spin box of DoubleComboSlider and DoubleSpinBox. It never steps its
// own value: every step, from keys, wheel or buttons, is only reported by stepTriggered
// (±1 per arrow key, button press or wheel step, ±10 per page key), and its owner decides
// what a step does. Values are shown in fixed notation without group separators, trailing
// zeros trimmed down to one fraction digit. Escape undoes the text edit and Return or Enter
// confirm; neither reaches the parent widgets. For a node whose value cannot be read it
// shows an empty field rather than a number the node does not hold, with a note in it that
// says why when its owner gives one.
#pragma once

#include <QDoubleSpinBox>

class VeldoQtDoubleSpinBox : public QDoubleSpinBox {
    Q_OBJECT

public:
    explicit VeldoQtDoubleSpinBox(QWidget* parent = nullptr);

    // Kept for the owner, which steps by it on page keys; the spin box itself never uses it.
    double pageStep() const { return pageStep_; }
    void setPageStep(double pageStep) { pageStep_ = pageStep; }

    // An empty field until showValue() or until the user types a value. The note stands in
    // the empty field, in the placeholder colour, and goes with the first value.
    void clearValue(const QString& note = QString());
    bool showsValue() const { return showsValue_; }
    // Sets and shows the value, also after clearValue().
    void showValue(double value);

    void stepBy(int steps) override;
    QString textFromValue(double value) const override;

signals:
    void stepTriggered(int steps);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    double pageStep_ = 0.0;
    bool showsValue_ = true;
};
