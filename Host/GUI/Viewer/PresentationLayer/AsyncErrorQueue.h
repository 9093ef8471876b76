// Errors the user must see, posted from any thread and handed one at a time to the GUI
// thread as `displayError`, where the main window shows each in a message box and logs it
// under its source. Nothing but the GUI thread may open a box; every other thread posts here
// instead.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <mutex>
#include <vector>

class AsyncErrorQueue : public QObject {
    Q_OBJECT

public:
    // Lower is more severe.
    enum ErrorSeverity : int { Critical = 10, Error = 20, Warning = 30, Info = 40, Notice = 50, Debug = 60 };
    Q_ENUM(ErrorSeverity)

    struct ErrorEntry {
        ErrorSeverity severity = Debug;
        // The main text of the box. Its first paragraph is the box's headline; what follows
        // the first blank line is shown under it.
        QString message;
        QString details;  // the box's detailed text; may be empty
        // The widget the box is to be parented to; null when none was given or when it was
        // destroyed before the entry's turn came.
        QPointer<QWidget> parent;
        // Where the error comes from, as the reporter names it (a log source name such as
        // "Camera"); may be empty.
        QString source;
    };

    // The one queue of the process. It lives in the application's thread, whichever thread
    // asks first.
    static AsyncErrorQueue* instance();

    // Adds an entry and schedules one delivery of it on the GUI thread. Any thread; always
    // true.
    bool post(ErrorSeverity severity, const QString& message, const QString& details, QWidget* parent,
              const QString& source = QString());
    int pendingCount() const;
    // Drops every entry still waiting; their scheduled deliveries then emit nothing.
    void clear();

signals:
    void displayError(AsyncErrorQueue::ErrorSeverity severity, QString message, QString details, QWidget* parent,
                      QString source);

public slots:
    // Emits `displayError` for the entry posted last among those waiting, so entries that
    // wait together arrive newest first. Each post schedules exactly one call.
    void asyncSignaler();

private:
    AsyncErrorQueue();
    ~AsyncErrorQueue() override;

    mutable std::mutex mutex_;
    std::vector<ErrorEntry> pending_;  // oldest first
};
