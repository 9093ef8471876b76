/*
 * An event filter that turns FocusIn and FocusOut into the focusEvent signal. Every event is still
 * passed on to the filtered object.
 */
#include "SpinBoxEventCatcher.h"

#include <QEvent>

SpinBoxEventCatcher::SpinBoxEventCatcher(QObject* parent) : QObject(parent) {}

bool SpinBoxEventCatcher::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        emit focusEvent(true);
        // Returning false lets the spin box handle focus itself.
        return false;
    case QEvent::FocusOut:
        emit focusEvent(false);
        return false;
    default:
        return QObject::eventFilter(watched, event);
    }
}
