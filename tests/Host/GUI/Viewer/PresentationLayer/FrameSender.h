// Stands where a camera stands for the views: its signal depthDataAvailable is what a view's
// connectFrameSource and the picking controller's setCamera connect to. Emitted from any thread.
#pragma once

#include "DepthDataSet.h"

#include <QObject>

class FrameSender : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void send(const DepthDataSetPtr& frame) { emit depthDataAvailable(frame); }

signals:
    void depthDataAvailable(DepthDataSetPtr frame);
};
