// Runs the calling thread's events until a condition holds or a deadline passes; for tests
// that wait on work other threads hand to the GUI thread.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <chrono>

namespace testing_support {

template <class Condition>
bool processEventsUntil(Condition condition, std::chrono::milliseconds deadline = std::chrono::seconds(30))
{
    const QDeadlineTimer timer(static_cast<qint64>(deadline.count()));
    while (!condition()) {
        if (timer.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace testing_support
