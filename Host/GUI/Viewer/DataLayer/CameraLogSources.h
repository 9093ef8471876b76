// The log source names as the camera's files report them, translated once.
#pragma once

#include "LogSourceNames.h"

inline const VeldoViewer::LogSourceNames& cameraLogSources()
{
    static const VeldoViewer::LogSourceNames sources = VeldoViewer::LogSourceNames::translated();
    return sources;
}
