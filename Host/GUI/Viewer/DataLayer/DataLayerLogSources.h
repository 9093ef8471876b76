// The log source names as the data layer reports them, translated once.
#pragma once

#include "LogSourceNames.h"
#include "ReportLine.h"

inline const VeldoViewer::LogSourceNames& dataLayerLogSources()
{
    static const VeldoViewer::LogSourceNames sources = VeldoViewer::LogSourceNames::translated();
    return sources;
}

// A critical line of the camera (the viewer's critical log form) under a function name of
// the caller's choosing: the frame intake's helpers report as the grab callback.
#define CAMERA_CRITICAL_LINE_OF(function, message)                                                                   \
    ::VeldoViewer::writeReportLine(QMessageLogger(__FILE__, __LINE__, (function), "default"), QtCriticalMsg, (message), \
                                   dataLayerLogSources().camera)
