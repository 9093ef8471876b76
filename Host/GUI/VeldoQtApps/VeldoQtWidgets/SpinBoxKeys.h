// Key handling shared by the widget library's spin boxes, after their base handling:
// Escape undoes the text edit and Return or Enter confirm, and neither reaches the parent
// widgets, so the surrounding item editor stays open.
#pragma once

#include <QKeyEvent>

// The synthetic Ctrl+Z with which a spin box undoes its line edit's last edit.
inline QKeyEvent undoKeyPress()
{
    return QKeyEvent(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QString(), false, 1);
}

inline bool isConfirmKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}
