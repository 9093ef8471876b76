// The sandbox's application object, which also measures the GUI thread's busy time: the time
// spent delivering events (posted updates, paints and the window's composition, timers,
// input), taken around the outermost notify of the GUI thread. The event dispatcher's own
// wake-up signals cannot serve: the GLib dispatcher on X reports going to sleep but not
// waking up.
#pragma once

#include <QApplication>
#include <QElapsedTimer>

class MeasuringApplication : public QApplication {
    Q_OBJECT

public:
    MeasuringApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Starts counting anew.
    void startMeasuring();
    // Busy milliseconds since startMeasuring().
    double busyMilliseconds() const { return static_cast<double>(busyNanoseconds) / 1e6; }

private:
    int depth = 0;
    bool measuring = false;
    qint64 busyNanoseconds = 0;
    QElapsedTimer outermost;
};
