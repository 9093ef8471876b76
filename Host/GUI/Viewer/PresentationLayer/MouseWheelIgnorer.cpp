#include "MouseWheelIgnorer.h"

#include <QEvent>
#include <QWidget>

// Owned by the watched widget, so it never outlives it.
MouseWheelIgnorer::MouseWheelIgnorer(QWidget* watched) : QObject(watched), watched(watched) {}

bool MouseWheelIgnorer::eventFilter(QObject* /*watched*/, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        event->ignore();
    }
    return false;
}
