// The log file: every Qt message of the process (qDebug to qFatal, Qt's own warnings
// included) as one time-stamped line in "<temporary folder>/<organisation><application>.log",
// emptied at each start. Messages still go on to the handler installed before. Without an
// application name the program's file name stands in; the file may be opened before the
// application object exists, so that the warnings Qt gives while making it are written too.
//
// Line: "yyyy-MM-dd hh:mm:ss.zzz <message>", then " [<category>]" when the message has a
// category, then a line end. The previous handler gets the line without category and end.
//
// The temporary folder is shared with other users, so the file is opened without following
// a symbolic link, created private to the user (0600), and used only when it is the user's
// own regular file with no other name; otherwise no file is written, and messages still go
// on. Lines from several threads are written whole, one after another.
#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <mutex>

class QMessageLogContext;

class LogFile {
public:
    // The one log file of the process; the first call opens (and empties) it.
    static LogFile& instance();

    // Makes messageHandler Qt's message handler, keeping the one it replaces.
    void install();
    // Puts the replaced handler back.
    void uninstall();

    void write(QtMsgType type, const QMessageLogContext& context, const QString& message);
    static void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

    const QString& fileName() const { return fileName_; }
    // False when the file could not be used from the start or a write failed since.
    bool isWriting() const;

    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

private:
    LogFile();
    ~LogFile();

    QString fileName_;
    std::atomic<QtMessageHandler> previousHandler_{nullptr};
    mutable std::mutex mutex_;
    int descriptor_ = -1;  // guarded by mutex_; -1 when no line is to be written
};
