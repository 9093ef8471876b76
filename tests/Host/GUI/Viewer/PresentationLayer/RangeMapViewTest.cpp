// Range-map views show the frame's own maps, and take a new radial setting from the next frame.
#include "RangeMapView.h"
#include "SyntheticFrame.h"

#include "support/QtWait.h"

#include <gtest/gtest.h>

using synthetic_frames::FrameSpec;
using synthetic_frames::SyntheticFrame;
using testing_support::processEventsUntil;

namespace {

DepthDataSetPtr tiltedFrame()
{
    // Each call builds a new data set, so a second frame is a distinct object with its own maps.
    return SyntheticFrame(FrameSpec::tiltedPlane(800, 2400)).dataSet();
}

bool shows(const RangeMapView& view, const Image& map)
{
    // The view takes frames through queued events, so the loop is pumped until its image holds the
    // same data as the map; false if that never happens.
    return processEventsUntil([&] { return view.currentImage().getData() == map.getData(); });
}

TEST(RangeMapView, GreyAndColourViewsShareTheFramesMaps)
{
    // The first argument is the colour mode, as getColorMode returns it: 0 gives the Mono8 map, 1
    // the RGB8 one.
    RangeMapView grey(0, false);
    RangeMapView colour(1, false);
    const DepthDataSetPtr frame = tiltedFrame();
    grey.setDepthData(frame);
    colour.setDepthData(frame);
    // The same buffers that any other user of the frame gets.
    EXPECT_TRUE(shows(grey, frame->getRangeMapGray8(false)));
    EXPECT_TRUE(shows(colour, frame->getRangeMapColor(false)));
    EXPECT_EQ(grey.currentImage().getPixelType(), Image::Mono8);
    EXPECT_EQ(colour.currentImage().getPixelType(), Image::RGB8);
    EXPECT_EQ(colour.getColorMode(), 1);
}

TEST(RangeMapView, RadialDistanceIsMappedFromTheNextFrame)
{
    RangeMapView view(0, false);
    const DepthDataSetPtr first = tiltedFrame();
    view.setDepthData(first);
    ASSERT_TRUE(shows(view, first->getRangeMapGray8(false)));

    view.setUseRadialDistance(true);
    // With events processed, the first frame's non-radial map is still shown: the setting waits
    // for the next setDepthData.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.currentImage().getData(), first->getRangeMapGray8(false).getData());

    const DepthDataSetPtr second = tiltedFrame();
    view.setDepthData(second);
    // The new frame is mapped with radial distance, getRangeMapGray8(true).
    EXPECT_TRUE(shows(view, second->getRangeMapGray8(true)));
}

}  // namespace
