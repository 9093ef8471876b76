#include "ViewerLogCategories.h"

#include <GenICam/CLog.h>

namespace {

log4cpp::Category* logger(const char* name)
{
    return GenICam::CLog::GetLogger(name);
}

ViewerLogCategories createLoggers()
{
    ViewerLogCategories loggers{};
    // The sequence loggers are asked for before the recording and sink ones.
    loggers.misc = logger("VeldoViewer.Misc");
    loggers.decoupler = logger("VeldoViewer.Decoupler");
    loggers.decouplerBuffers = logger("VeldoViewer.Decoupler.buffers");
    loggers.camera = logger("VeldoViewer.Camera");
    loggers.cameraBuffers = logger("VeldoViewer.Camera.buffers");
    loggers.lurmCamera = logger("VeldoViewer.LurmCamera");
    loggers.imageWindow = logger("VeldoViewer.ImageWindow");
    loggers.imageWindowBuffers = logger("VeldoViewer.ImageWindow.buffers");
    loggers.imageWindowRenderWidget = logger("VeldoViewer.ImageWindow.RenderWidget");
    loggers.streamBuffer = logger("VeldoViewer.StreamBuffer");
    loggers.sequence = logger("VeldoViewer.Sequence");
    loggers.sequenceRemoveCamera = logger("VeldoViewer.Sequence.RemoveCamera");
    loggers.recordingControllerBuffer = logger("VeldoViewer.RecordingController.buffer");
    loggers.bufferedImageSink = logger("VeldoViewer.BufferedImageSink");
    return loggers;
}

}  // namespace

const ViewerLogCategories& viewerLogCategories()
{
    // Plain pointers to loggers that log4cpp owns: nothing to tear down at exit, so traces
    // from static destructors still find them.
    static const ViewerLogCategories loggers = createLoggers();
    return loggers;
}
