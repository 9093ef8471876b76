// The GUI thread's busy time: from each wake-up of its event loop to the next time it goes to
// sleep waiting for events.
#pragma once

#include <QElapsedTimer>
#include <QObject>

class GuiBusyMeter : public QObject {
    Q_OBJECT

public:
    explicit GuiBusyMeter(QObject* parent = nullptr);

    void start();
    // Busy milliseconds since start().
    double busyMilliseconds() const;

private:
    void awake();
    void aboutToBlock();

    QElapsedTimer clock;
    qint64 busyNanoseconds = 0;
    qint64 awakeSince = -1;
};
