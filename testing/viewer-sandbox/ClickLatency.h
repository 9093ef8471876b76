// How long a click on a point-cloud view takes on the GUI thread: a left press and release
// without movement at the place where the centre pixel of the frame shown appears, delivered
// as the window system delivers them; the pick (intersection over the whole cloud, nearest
// point, pixel) runs inside the release.
#pragma once

#include <QWidget>

#include <cstdint>
#include <vector>

struct ClickTimes {
    std::vector<double> milliseconds;  // press and release, each click
    uint64_t picks = 0;                // clicks that picked a pixel
};

// Empty when the view holds no point-cloud widget or it shows no frame yet.
ClickTimes measureClicks(QWidget& view, int clicks);
