// The viewer's application object: Qt's, except that nothing thrown by an event handler or
// slot ends the program. Such an exception is logged as one critical "Unexpected error."
// line (its own text is left out), the event counts as not handled and the program goes on.
#pragma once

#include <QApplication>

class ViewerApplication : public QApplication {
public:
    ViewerApplication(int& argc, char** argv);
    ~ViewerApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;
};
