// The 2-D view of each frame's intensity image (16-bit, shown through its high byte).
#pragma once

#include "ImageView2D.h"

class IntensityImageView : public ImageView2D {
    Q_OBJECT

public:
    explicit IntensityImageView(QWidget* parent = nullptr);
    ~IntensityImageView() override;

    void prepareUpdate(DepthDataSetPtr data) override;
};
