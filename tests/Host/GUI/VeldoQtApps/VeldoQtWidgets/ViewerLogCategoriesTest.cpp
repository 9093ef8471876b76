/*
 * Checks that viewerLogCategories() hands out one shared set of log4cpp loggers, one per field,
 * each the category registered under its dotted name. It also checks that logging to one of them
 * with nothing configured does not fail.
 */
#include "ViewerLogCategories.h"

#include <gtest/gtest.h>

#include <log4cpp/Category.hh>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(ViewerLogCategories, EachFieldHoldsTheLoggerOfItsName)
{
    const ViewerLogCategories& loggers = viewerLogCategories();
    const std::vector<std::pair<log4cpp::Category*, std::string>> fields = {
        {loggers.misc, "VeldoViewer.Misc"},
        {loggers.decoupler, "VeldoViewer.Decoupler"},
        {loggers.decouplerBuffers, "VeldoViewer.Decoupler.buffers"},
        {loggers.camera, "VeldoViewer.Camera"},
        {loggers.cameraBuffers, "VeldoViewer.Camera.buffers"},
        {loggers.lurmCamera, "VeldoViewer.LurmCamera"},
        {loggers.imageWindow, "VeldoViewer.ImageWindow"},
        {loggers.imageWindowBuffers, "VeldoViewer.ImageWindow.buffers"},
        {loggers.imageWindowRenderWidget, "VeldoViewer.ImageWindow.RenderWidget"},
        {loggers.streamBuffer, "VeldoViewer.StreamBuffer"},
        {loggers.recordingControllerBuffer, "VeldoViewer.RecordingController.buffer"},
        {loggers.bufferedImageSink, "VeldoViewer.BufferedImageSink"},
        {loggers.sequence, "VeldoViewer.Sequence"},
        {loggers.sequenceRemoveCamera, "VeldoViewer.Sequence.RemoveCamera"},
    };
    // Fails to compile when a field is added without growing this table, since the size must equal
    // 14 pointers.
    static_assert(sizeof(ViewerLogCategories) == 14 * sizeof(log4cpp::Category*), "one field per logger");
    for (const auto& field : fields) {
        ASSERT_NE(field.first, nullptr) << field.second;
        EXPECT_EQ(field.first->getName(), field.second);
        // The field holds the very category log4cpp returns for the name, not a separate logger of
        // the same name.
        EXPECT_EQ(field.first, &log4cpp::Category::getInstance(field.second));
    }
    // A second call returns the same object.
    EXPECT_EQ(&viewerLogCategories(), &loggers);
    // A debug trace with nothing configured goes nowhere and does not fail.
    loggers.sequence->debug("%s", "FeatureTreeView created");
}

}  // namespace
