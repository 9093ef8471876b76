// The baseline of the point-cloud views: a data view that draws the same arrays in a window of
// the same size with OpenSceneGraph and nothing else. Frames take the same pipeline, colours
// are the shaded range colours of colour mode 4, and the OpenGL widget hosts a plain OSG
// viewer with a fixed camera; no camera manipulator, picking, marker or input forwarding.
#pragma once

#include "BaselineView.h"

#include <osg/Array>
#include <osg/ref_ptr>

#include <mutex>

class BareOsgSurface;

class BareOsgView : public BaselineView {
    Q_OBJECT

public:
    explicit BareOsgView(QWidget* parent = nullptr);
    ~BareOsgView() override;

    void prepareUpdate(DepthDataSetPtr data) override;

protected slots:
    void doUpdate(DepthDataSetPtr data) override;

private:
    BareOsgSurface* surface = nullptr;
    std::mutex lock;
    osg::ref_ptr<osg::Vec4Array> preparedColors;
};
