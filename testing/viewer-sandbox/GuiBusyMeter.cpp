/*
 * Adds up the GUI thread's time inside notify, counting only the outermost call so that nested
 * deliveries are not counted twice.
 */
#include "GuiBusyMeter.h"

#include <QThread>

MeasuringApplication::MeasuringApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void MeasuringApplication::startMeasuring()
{
    busyNanoseconds = 0;
    measuring = true;
}

bool MeasuringApplication::notify(QObject* receiver, QEvent* event)
{
    // Events delivered on other threads (the feeder's, the pool's) are not the GUI thread's.
    if (QThread::currentThread() != thread()) {
        return QApplication::notify(receiver, event);
    }
    // depth counts nested notify calls; the timer starts only at the outermost one.
    if (depth++ == 0) {
        outermost.start();
    }
    // The count is closed in a destructor, so it ends even when notify throws. Time is added only
    // while measuring.
    struct Leave {
        MeasuringApplication& application;
        ~Leave()
        {
            if (--application.depth == 0 && application.measuring) {
                application.busyNanoseconds += application.outermost.nsecsElapsed();
            }
        }
    } leave{*this};
    return QApplication::notify(receiver, event);
}
