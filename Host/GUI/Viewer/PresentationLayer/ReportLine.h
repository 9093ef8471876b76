// Critical and warning lines that bypass the message log window and go to Qt's message log
// (and so to the log file) only, with the caller's file, line and function and the category
// "default". The text is " Critical: " (or " Warning: "), the message in double quotes as
// Qt's debug stream writes a string, " Source: " and the log source name, e.g.
//     VIEWER_CRITICAL_LINE(tr("Failed to enumerate cameras."), sources.deviceEnumerator);
//     ->  Critical: "Failed to enumerate cameras." Source: Device Enumerator
// Both texts are arguments of the stream, never a format.
#pragma once

#include <QMessageLogger>
#include <QString>

namespace VeldoViewer {

void writeReportLine(const QMessageLogger& logger, QtMsgType type, const QString& message, const QString& source);

}  // namespace VeldoViewer

#define VIEWER_CRITICAL_LINE(message, source) \
    ::VeldoViewer::writeReportLine(QMessageLogger(__FILE__, __LINE__, __func__, "default"), QtCriticalMsg, message, source)
#define VIEWER_WARNING_LINE(message, source) \
    ::VeldoViewer::writeReportLine(QMessageLogger(__FILE__, __LINE__, __func__, "default"), QtWarningMsg, message, source)
