/*
 * Ignoring each wheel event lets Qt pass it to the parent widget.
 */
#include "ScrollAreaNoMouseWheel.h"

#include <QWheelEvent>

void ScrollAreaNoMouseWheel::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}
