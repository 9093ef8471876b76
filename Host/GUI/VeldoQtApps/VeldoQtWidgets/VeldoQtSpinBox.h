// The integer spin box of ComboSlider. Every step, from keys, wheel or buttons, counts as
// finished editing, so the owner commits it at once. Page Up and Page Down move the value
// by the page step times the single step. Escape undoes the text edit and Return or Enter
// confirm; neither reaches the parent widgets.
#pragma once

#include <QSpinBox>

class VeldoQtSpinBox : public QSpinBox {
public:
    explicit VeldoQtSpinBox(QWidget* parent = nullptr);

    int pageStep() const { return pageStep_; }
    void setPageStep(int pageStep) { pageStep_ = pageStep; }

    void stepBy(int steps) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int pageStep_ = 10;
    // Set by a page key for the step that the base handling triggers.
    bool pageKeyPending_ = false;
};
