/*
 * Writes one report line through the caller's logger; any type other than QtWarningMsg goes out as
 * critical.
 */
#include "ReportLine.h"

#include <QDebug>
#include <QObject>

namespace VeldoViewer {

void writeReportLine(const QMessageLogger& logger, QtMsgType type, const QString& message, const QString& source)
{
    QDebug stream = type == QtWarningMsg ? logger.warning() : logger.critical();
    stream.nospace().noquote() << (type == QtWarningMsg ? QObject::tr(" Warning") : QObject::tr(" Critical"))
                               << QStringLiteral(": ");
    // quote() holds only for the message; noquote() after it leaves the label and source bare.
    stream.quote() << message;
    stream.noquote() << QObject::tr(" Source: ") << source;
}

}  // namespace VeldoViewer
