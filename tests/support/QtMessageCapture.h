// Records the Qt messages (qDebug to qCritical) written while it lives, from any thread,
// instead of letting them through; the handler that was installed before comes back when it
// is destroyed. One at a time.
#pragma once

#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>

#include <mutex>
#include <vector>

namespace testing_support {

struct CapturedMessage {
    QtMsgType type;
    QString category;  // empty when the message had none
    QString file;
    QString function;
    QString text;
};

class QtMessageCapture {
public:
    QtMessageCapture()
    {
        current() = this;
        previous_ = qInstallMessageHandler(&QtMessageCapture::record);
    }
    ~QtMessageCapture()
    {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    QtMessageCapture(const QtMessageCapture&) = delete;
    QtMessageCapture& operator=(const QtMessageCapture&) = delete;

    std::vector<CapturedMessage> messages() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.clear();
    }

private:
    static QtMessageCapture*& current()
    {
        static QtMessageCapture* capture = nullptr;
        return capture;
    }
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        QtMessageCapture* capture = current();
        std::lock_guard<std::mutex> lock(capture->mutex_);
        capture->messages_.push_back({type, QString::fromUtf8(context.category), QString::fromUtf8(context.file),
                                      QString::fromUtf8(context.function), text});
    }

    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<CapturedMessage> messages_;
};

}  // namespace testing_support
