// The viewer's message log: rows the user reads in the "Message Log" dock. Any thread may
// log at any time; the call returns at once and the row appears when the GUI thread next
// runs its event loop. Separate from Qt's message log and the log file.
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

namespace VeldoViewer {

enum LogLevel : int { Debug = 16, Info = 32, Notice = 64, Warning = 128, Error = 256, Critical = 512 };

}  // namespace VeldoViewer

Q_DECLARE_METATYPE(VeldoViewer::LogLevel)

// Adds a row with the time `timestamp` (null: now). Returns the row's message ID (1 for the
// first message of the process, then counting up), or 0 when no log window exists: the
// message is then dropped and uses no ID.
int postLogMessage(VeldoViewer::LogLevel level, const QString& source, const QString& message,
                   const QDateTime* timestamp = nullptr);

// As postLogMessage, but the row that carries `existingID` is replaced in place (and keeps
// that ID); when no row carries it, a new row is added.
int postLogMessageUpdate(VeldoViewer::LogLevel level, const QString& source, const QString& message,
                         int existingID, const QDateTime* timestamp = nullptr);
