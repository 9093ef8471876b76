#include "VeldoQtSpinBox.h"

#include "SpinBoxKeys.h"

VeldoQtSpinBox::VeldoQtSpinBox(QWidget* parent) : QSpinBox(parent) {}

void VeldoQtSpinBox::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        pageKeyPending_ = true;
    }
    QSpinBox::keyPressEvent(event);
    // At a limit the base handling does not step: the flag must not turn the next arrow
    // key or wheel step into a page step.
    pageKeyPending_ = false;
    if (key == Qt::Key_Escape) {
        event->accept();
        QKeyEvent undo = undoKeyPress();
        QSpinBox::keyPressEvent(&undo);
    } else if (isConfirmKey(key)) {
        event->accept();
    }
}

void VeldoQtSpinBox::stepBy(int steps)
{
    if (pageKeyPending_) {
        pageKeyPending_ = false;
        steps = steps < 0 ? -pageStep_ : pageStep_;
    }
    QSpinBox::stepBy(steps);
    emit editingFinished();
}
