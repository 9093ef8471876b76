// The viewer's named GenICam loggers for debug traces, created once and kept for the
// program's lifetime. Write to them with log4cpp (<log4cpp/Category.hh>).
#pragma once

namespace log4cpp {
class Category;
}

struct ViewerLogCategories {
    log4cpp::Category* misc;                       // "VeldoViewer.Misc"
    log4cpp::Category* decoupler;                  // "VeldoViewer.Decoupler"
    log4cpp::Category* decouplerBuffers;           // "VeldoViewer.Decoupler.buffers"
    log4cpp::Category* camera;                     // "VeldoViewer.Camera"
    log4cpp::Category* cameraBuffers;              // "VeldoViewer.Camera.buffers"
    log4cpp::Category* lurmCamera;                 // "VeldoViewer.LurmCamera"
    log4cpp::Category* imageWindow;                // "VeldoViewer.ImageWindow"
    log4cpp::Category* imageWindowBuffers;         // "VeldoViewer.ImageWindow.buffers"
    log4cpp::Category* imageWindowRenderWidget;    // "VeldoViewer.ImageWindow.RenderWidget"
    log4cpp::Category* streamBuffer;               // "VeldoViewer.StreamBuffer"
    log4cpp::Category* recordingControllerBuffer;  // "VeldoViewer.RecordingController.buffer"
    log4cpp::Category* bufferedImageSink;          // "VeldoViewer.BufferedImageSink"
    log4cpp::Category* sequence;                   // "VeldoViewer.Sequence"
    log4cpp::Category* sequenceRemoveCamera;       // "VeldoViewer.Sequence.RemoveCamera"
};

// Created on first use (thread-safe), never destroyed.
const ViewerLogCategories& viewerLogCategories();
