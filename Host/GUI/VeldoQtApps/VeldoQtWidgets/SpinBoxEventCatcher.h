// Reports a spin box's focus changes (install it as an event filter on the spin box); the
// spin box still receives every event.
#pragma once

#include <QObject>

class SpinBoxEventCatcher : public QObject {
    Q_OBJECT

public:
    explicit SpinBoxEventCatcher(QObject* parent = nullptr);

signals:
    // true on focus in, false on focus out.
    void focusEvent(bool hasFocus);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
