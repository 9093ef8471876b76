// The fixed names of the areas that write to the message log. Each module that logs keeps a
// copy, translated once when it is first needed:
//     static const VeldoViewer::LogSourceNames sources = VeldoViewer::LogSourceNames::translated();
//     postLogMessage(VeldoViewer::Info, sources.camera, tr("Camera opened."));
#pragma once

#include <QString>

namespace VeldoViewer {

struct LogSourceNames {
    QString application;       // "Application"
    QString deviceEnumerator;  // "Device Enumerator"
    QString camera;            // "Camera"
    QString view3D;            // "3D View"
    QString view2D;            // "2D View"
    QString openGL;            // "OpenGL"
    QString fileIO;            // "File IO"

    static LogSourceNames translated();
};

}  // namespace VeldoViewer
