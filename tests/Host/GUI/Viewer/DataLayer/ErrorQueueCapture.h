// The entries the asynchronous error queue hands to the GUI thread while it lives, as the
// main window would receive them. Reading them first runs the posted deliveries.
#pragma once

#include "AsyncErrorQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>

#include <vector>

namespace data_layer_tests {

struct ErrorQueueEntry {
    AsyncErrorQueue::ErrorSeverity severity;
    QString message;
    QString details;
    QString source;  // the Message Log's Source of the row
};

class ErrorQueueCapture {
public:
    ErrorQueueCapture()
    {
        connection_ = QObject::connect(AsyncErrorQueue::instance(), &AsyncErrorQueue::displayError,
                                       [this](AsyncErrorQueue::ErrorSeverity severity, const QString& message,
                                              const QString& details, QWidget*, const QString& source) {
                                           entries_.push_back({severity, message, details, source});
                                       });
    }
    ~ErrorQueueCapture() { QObject::disconnect(connection_); }
    ErrorQueueCapture(const ErrorQueueCapture&) = delete;
    ErrorQueueCapture& operator=(const ErrorQueueCapture&) = delete;

    const std::vector<ErrorQueueEntry>& entries()
    {
        QCoreApplication::sendPostedEvents();
        return entries_;
    }
    void clear()
    {
        QCoreApplication::sendPostedEvents();
        entries_.clear();
    }

private:
    QMetaObject::Connection connection_;
    std::vector<ErrorQueueEntry> entries_;
};

}  // namespace data_layer_tests
