// The 2-D view of each frame's confidence image (16-bit, shown through its high byte). A
// frame without confidence keeps the last picture on screen and cannot be picked.
#pragma once

#include "ImageView2D.h"

class ConfidenceMapView : public ImageView2D {
    Q_OBJECT

public:
    explicit ConfidenceMapView(QWidget* parent = nullptr);
    ~ConfidenceMapView() override;

    void prepareUpdate(DepthDataSetPtr data) override;
};
