// Records the Qt warnings written while it lives (GUI thread), instead of letting them
// through; the handler installed before comes back when it is destroyed.
#pragma once

#include <QMessageLogContext>
#include <QString>
#include <QStringList>
#include <QtGlobal>

struct CapturedWarning {
    QString category;
    QString function;
    QString text;
};

class WarningCapture {
public:
    // current() is set before the handler is installed, so record finds this capture for the very
    // first warning.
    WarningCapture()
    {
        current() = this;
        previous_ = qInstallMessageHandler(&WarningCapture::record);
    }
    ~WarningCapture()
    {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    // Copies are deleted since current() points at this one object.
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;

    const QList<CapturedWarning>& warnings() const { return warnings_; }
    QStringList texts() const
    {
        QStringList result;
        for (const CapturedWarning& warning : warnings_) {
            result << warning.text;
        }
        return result;
    }
    void clear() { warnings_.clear(); }

private:
    // A function-local static shared by every instance: the installed handler is a plain function
    // and reaches the live capture only through it.
    static WarningCapture*& current()
    {
        static WarningCapture* capture = nullptr;
        return capture;
    }
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // Only warnings are kept; every other message type is dropped, not passed to the previous
        // handler.
        if (type == QtWarningMsg) {
            current()->warnings_.append(
                {QString::fromUtf8(context.category), QString::fromUtf8(context.function), text});
        }
    }

    QtMessageHandler previous_ = nullptr;
    QList<CapturedWarning> warnings_;
};
