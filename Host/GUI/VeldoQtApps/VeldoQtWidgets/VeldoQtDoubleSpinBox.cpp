#include "VeldoQtDoubleSpinBox.h"

#include "NumberFormatting.h"
#include "SpinBoxKeys.h"

VeldoQtDoubleSpinBox::VeldoQtDoubleSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {}

void VeldoQtDoubleSpinBox::keyPressEvent(QKeyEvent* event)
{
    QDoubleSpinBox::keyPressEvent(event);
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        event->accept();
        QKeyEvent undo = undoKeyPress();
        QDoubleSpinBox::keyPressEvent(&undo);
    } else if (isConfirmKey(key)) {
        event->accept();
    }
}

void VeldoQtDoubleSpinBox::stepBy(int steps)
{
    emit stepTriggered(steps);
}

QString VeldoQtDoubleSpinBox::textFromValue(double value) const
{
    return formatDouble(value, decimals(), ffTrimZeros, locale());
}
