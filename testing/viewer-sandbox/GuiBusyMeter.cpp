#include "GuiBusyMeter.h"

#include <QAbstractEventDispatcher>

GuiBusyMeter::GuiBusyMeter(QObject* parent) : QObject(parent)
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    connect(dispatcher, &QAbstractEventDispatcher::awake, this, &GuiBusyMeter::awake);
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &GuiBusyMeter::aboutToBlock);
}

void GuiBusyMeter::start()
{
    clock.start();
    busyNanoseconds = 0;
    // Called from the event loop's own work: busy now.
    awakeSince = clock.nsecsElapsed();
}

double GuiBusyMeter::busyMilliseconds() const
{
    qint64 busy = busyNanoseconds;
    if (awakeSince >= 0) {
        busy += clock.nsecsElapsed() - awakeSince;
    }
    return static_cast<double>(busy) / 1e6;
}

void GuiBusyMeter::awake()
{
    if (clock.isValid() && awakeSince < 0) {
        awakeSince = clock.nsecsElapsed();
    }
}

void GuiBusyMeter::aboutToBlock()
{
    if (clock.isValid() && awakeSince >= 0) {
        busyNanoseconds += clock.nsecsElapsed() - awakeSince;
        awakeSince = -1;
    }
}
