// The base of the suite's tool windows that take part in context help.
#pragma once

#include <QWidget>

class VeldoContextHelp : public QWidget {
    Q_OBJECT

public:
    explicit VeldoContextHelp(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags())
        : QWidget(parent, flags)
    {
    }
};
