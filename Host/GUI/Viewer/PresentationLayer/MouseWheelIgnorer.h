// An event filter that marks wheel events ignored and lets them go on, so that a wheel turned
// over the widget it watches travels up to the widget's parents. It consumes no event.
#pragma once

#include <QObject>

class QWidget;

class MouseWheelIgnorer : public QObject {
    Q_OBJECT

public:
    explicit MouseWheelIgnorer(QWidget* watched);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* watched;
};
