/*
 * Builds the log source names through Qt translation, in the struct's field order, so the
 * installed translator decides each text.
 */
#include "LogSourceNames.h"

#include <QObject>

namespace VeldoViewer {

LogSourceNames LogSourceNames::translated()
{
    return {QObject::tr("Application"), QObject::tr("Device Enumerator"), QObject::tr("Camera"),
            QObject::tr("3D View"),     QObject::tr("2D View"),           QObject::tr("OpenGL"),
            QObject::tr("File IO")};
}

}  // namespace VeldoViewer
