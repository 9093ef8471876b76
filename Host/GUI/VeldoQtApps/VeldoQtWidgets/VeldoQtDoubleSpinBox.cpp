/*
 * A double spin box that can show an empty field. clearValue sets showsValue_ to false and shows a
 * placeholder note. While showsValue_ is false, textFromValue returns an empty text, so value
 * changes keep the field empty until showValue or a typed edit. Steps are only signalled, never
 * applied. Escape and the confirm keys are accepted after the base class has handled them.
 */
#include "VeldoQtDoubleSpinBox.h"

#include "NumberFormatting.h"
#include "SpinBoxKeys.h"

#include <QLineEdit>

VeldoQtDoubleSpinBox::VeldoQtDoubleSpinBox(QWidget* parent) : QDoubleSpinBox(parent)
{
    // What the user types is a value again, shown as any other once it is taken.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        showsValue_ = true;
        lineEdit()->setPlaceholderText(QString());
    });
}

void VeldoQtDoubleSpinBox::clearValue(const QString& note)
{
    showsValue_ = false;
    lineEdit()->setPlaceholderText(note);
    lineEdit()->clear();
}

void VeldoQtDoubleSpinBox::showValue(double value)
{
    // This is taken before showsValue_ is set, because it decides whether the text must be written
    // by hand below.
    const bool wasEmpty = !showsValue_;
    showsValue_ = true;
    lineEdit()->setPlaceholderText(QString());
    setValue(value);
    if (wasEmpty) {
        // The same value again leaves the text alone.
        lineEdit()->setText(textFromValue(this->value()));
    }
}

void VeldoQtDoubleSpinBox::keyPressEvent(QKeyEvent* event)
{
    // The base handling runs first for every key, Escape included. For Escape, the event from
    // undoKeyPress is then passed to the base as well.
    QDoubleSpinBox::keyPressEvent(event);
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        // Accepted so that the key does not propagate to the parent widgets.
        event->accept();
        QKeyEvent undo = undoKeyPress();
        QDoubleSpinBox::keyPressEvent(&undo);
    } else if (isConfirmKey(key)) {
        event->accept();
    }
}

void VeldoQtDoubleSpinBox::stepBy(int steps)
{
    // The base stepBy is not called, so the value changes only when the owner sets it.
    emit stepTriggered(steps);
}

QString VeldoQtDoubleSpinBox::textFromValue(double value) const
{
    if (!showsValue_) {
        return QString();
    }
    // With three decimals, 2.500 is shown as "2.5" and 3.000 as "3.0".
    return formatDouble(value, decimals(), ffTrimZeros, locale());
}
