// The automatic configuration: the frame score on its own, and whole runs on a node map
// built in code that records every write, fed scripted frames with chosen timestamps while
// the camera's clock gives chosen latch values.
#include "CameraTestAccess.h"
#include "GrabFrameParts.h"
#include "LogRowCapture.h"
#include "Host/GUI/VeldoQtApps/VeldoQtWidgets/QStringPrinter.h"
#include "support/QtMessageCapture.h"

#include <GenApi/NodeMapBuilder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using data_layer_tests::completeBuffer;
using data_layer_tests::DepthParts;
using testing_support::QtMessageCapture;

// Used both as a depth that is never valid and as the invalid value, for which only NaN depths are
// skipped.
const float kNaN = std::nanf("");

// ---- The score of one frame

int32_t score(const DepthParts& frame, uint32_t width, uint32_t height, float invalidValue, int32_t& minimum,
              int32_t& maximum)
{
    // Puts the arguments in scoreFrame's order; minimum and maximum are read and then widened by
    // the counted depths.
    return CameraTestAccess::scoreFrame(width, height, frame.points(), minimum, maximum, invalidValue);
}

// Every valid point adds 1, and each point inside the centre window adds 2 more. The window covers
// columns 193 to 447 and rows 145 to 335, as the edge cases below show, which is 255 x 191 = 48705
// points. So the score is 307200 + 2 x 48705 = 404610.
TEST(ScoreFrame, AFullFrameScores404610AndWidensTheObservedDepthsToItsOwn)
{
    // z from 1000 at the first column to 1639 at the last.
    const DepthParts frame(640, 480, [](uint32_t col, uint32_t) { return 1000.0f + static_cast<float>(col); });
    int32_t minimum = 10000;
    int32_t maximum = 100;
    EXPECT_EQ(score(frame, 640, 480, 0.0f, minimum, maximum), 404610);
    EXPECT_EQ(minimum, 1000);
    EXPECT_EQ(maximum, 1639);

    // An inverted start widens only where a depth lies beyond it; depths truncate toward zero.
    // In a 2 x 1 frame the window (0.6 to 1.4, -0.2 to 0.2) holds the second pixel.
    const DepthParts fractions(2, 1, [](uint32_t col, uint32_t) { return col == 0 ? 1500.9f : 1200.7f; });
    minimum = 1300;
    maximum = 1400;
    // Column 0 lies outside the window and scores 1, while column 1 lies inside and scores 3. The
    // depths 1500.9 and 1200.7 count as 1500 and 1200.
    EXPECT_EQ(score(fractions, 2, 1, kNaN, minimum, maximum), 1 + 3);
    EXPECT_EQ(minimum, 1200);
    EXPECT_EQ(maximum, 1500);
}

TEST(ScoreFrame, SinglePointsOnTheWindowsEdgesScoreOneOutsideAndThreeInside)
{
    // One valid pixel per case, placed just inside or just outside each edge of the window.
    const struct {
        uint32_t col;
        uint32_t row;
        int32_t score;
    } points[] = {
        {192, 240, 1}, {193, 240, 3}, {447, 240, 3}, {448, 240, 1},  // the columns' edges, on the centre row
        {320, 144, 1}, {320, 145, 3}, {320, 335, 3}, {320, 336, 1},  // the rows' edges, on the centre column
        {193, 145, 3}, {447, 335, 3}, {192, 145, 1}, {193, 144, 1},  // corners of the window
        {0, 0, 1},     {639, 479, 1},
    };
    for (const auto& point : points) {
        SCOPED_TRACE(std::to_string(point.col) + ", " + std::to_string(point.row));
        // Every other pixel holds the invalid value, which is skipped.
        const DepthParts frame(640, 480, [&](uint32_t col, uint32_t row) {
            return col == point.col && row == point.row ? 1234.0f : -1.0f;
        });
        int32_t minimum = 10000;
        int32_t maximum = 100;
        EXPECT_EQ(score(frame, 640, 480, -1.0f, minimum, maximum), point.score);
        EXPECT_EQ(minimum, 1234);
        EXPECT_EQ(maximum, 100);
    }
}

TEST(ScoreFrame, NaNPointsAndTheInvalidValueAreSkipped)
{
    // Column 0 NaN, column 1 the invalid value 0, columns 2 and 3 valid. The window (1.2 to
    // 2.8, 0.4 to 1.6) holds pixel 2, 1 alone.
    const DepthParts frame(4, 3, [](uint32_t col, uint32_t) { return col == 0 ? kNaN : col == 1 ? 0.0f : 800.0f; });
    int32_t minimum = 10000;
    int32_t maximum = 100;
    // Six valid points, with the pixel at (2, 1) inside the window: 5 x 1 + 3 = 8.
    EXPECT_EQ(score(frame, 4, 3, 0.0f, minimum, maximum), 5 + 3);
    EXPECT_EQ(minimum, 800);
    EXPECT_EQ(maximum, 800);
    // With a NaN invalid value only NaN is skipped: the zeros count.
    minimum = 10000;
    maximum = 100;
    // The zeros of column 1 now count too: nine points give 8 x 1 + 3 = 11, and the minimum falls
    // to 0.
    EXPECT_EQ(score(frame, 4, 3, kNaN, minimum, maximum), 8 + 3);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 800);
    // Nothing valid, or nothing at all: 0, and the observed depths stay.
    const DepthParts empty(4, 3, [](uint32_t, uint32_t) { return kNaN; });
    EXPECT_EQ(score(empty, 4, 3, 0.0f, minimum, maximum), 0);
    EXPECT_EQ(score(empty, 0, 0, 0.0f, minimum, maximum), 0);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 800);
}

TEST(ScoreFrame, DepthsBeyondThe32BitRangeAreHeldToIt)
{
    // Minus infinity and 1e20 are held to INT32_MIN and INT32_MAX.
    const DepthParts frame(2, 1, [](uint32_t col, uint32_t) { return col == 0 ? -INFINITY : 1e20f; });
    int32_t minimum = 0;
    int32_t maximum = 0;
    EXPECT_EQ(score(frame, 2, 1, kNaN, minimum, maximum), 1 + 3);
    EXPECT_EQ(minimum, INT32_MIN);
    EXPECT_EQ(maximum, INT32_MAX);
}

// ---- Whole runs

// The features a run uses, each write noted in order as "Name=value" ("TimestampLatch"
// for the latch). Exposure 100 to 10000, depths 100 to 10000.
class RecordingCamera {
public:
    // The features a camera offers; without latch the map has no TimestampLatch command.
    struct Limits {
        double exposureMin = 100;
        double exposureMax = 10000;
        bool latch = true;
    };

    explicit RecordingCamera(const Limits& limits)
    {
        using namespace GenApi;
        CNodeMapBuilder b;
        CFloatNode& exposureTime = b.Float("ExposureTime");
        exposureTime.SetLimits(limits.exposureMin, limits.exposureMax);
        // Each setter stores the value and notes the write, so the test sees the order of writes,
        // not just the final state.
        exposureTime.SetSource({[this] { return exposure; }, [this](double value) {
                                    exposure = value;
                                    note("ExposureTime", value);
                                }});
        integer(b, "DepthMin", depthMin);
        integer(b, "DepthMax", depthMax);
        b.Boolean("TemporalFilter").SetSource({[this] { return filter; }, [this](bool value) {
                                                   filter = value;
                                                   note("TemporalFilter", value);
                                               }});
        // The latch command copies clock into latched, which TimestampLatchValue then reads back.
        if (limits.latch) {
            b.Command("TimestampLatch").SetAction([this] {
                latched = clock;
                writes.push_back("TimestampLatch");
            });
        }
        // No setter: the latch value can only be read.
        b.Integer("TimestampLatchValue").SetSource({[this] { return latched; }, nullptr});
        b.Category("Root", {});
        map = b.Build();
    }

    GenApi::CNodeBase* node(const char* name) const { return map->FindNode(name); }

    double exposure = 1000;
    int64_t depthMin = 500;
    int64_t depthMax = 3000;
    bool filter = true;
    // What the next latch reads.
    int64_t clock = 0;
    int64_t latched = 0;
    std::vector<std::string> writes;
    std::unique_ptr<GenApi::CNodeMapImpl> map;

private:
    // The source keeps a reference to the member, so reads and writes go straight to this object's
    // depthMin or depthMax. Both are limited to 100..10000.
    void integer(GenApi::CNodeMapBuilder& b, const char* name, int64_t& value)
    {
        GenApi::CIntegerNode& node = b.Integer(name);
        node.SetLimits(100, 10000);
        node.SetSource({[&value] { return value; }, [this, name, &value](int64_t written) {
                            value = written;
                            note(name, written);
                        }});
    }
    template <class T>
    void note(const char* name, T value)
    {
        // The default stream format writes a bool as 0 or 1 and a whole double without a fraction,
        // as in TemporalFilter=0 and ExposureTime=9800.
        std::ostringstream text;
        text << name << '=' << value;
        writes.push_back(text.str());
    }
};

// 16 x 12 frames.
constexpr uint32_t kWidth = 16;
constexpr uint32_t kHeight = 12;
enum class Scene {
    Plane,    // every point valid, z from 1000 at the first column to 2000 at the last
    Half,     // the plane with every other pixel NaN
    Nothing,  // every point NaN
};

const DepthParts& framesOf(Scene scene)
{
    // Built once and shared by every run. Column 15 gives 1000 + 1000 x 15 / 15 = 2000.
    static const DepthParts plane(kWidth, kHeight, [](uint32_t col, uint32_t) {
        return 1000.0f + 1000.0f * static_cast<float>(col) / (kWidth - 1);
    });
    // Where col + row is odd the point is NaN, so a Half frame holds half the Plane's points and
    // scores less than a Plane frame.
    static const DepthParts half(kWidth, kHeight, [](uint32_t col, uint32_t row) {
        return (col + row) % 2 ? kNaN : 1000.0f + 1000.0f * static_cast<float>(col) / (kWidth - 1);
    });
    static const DepthParts nothing(kWidth, kHeight, [](uint32_t, uint32_t) { return kNaN; });
    return scene == Scene::Plane ? plane : scene == Scene::Half ? half : nothing;
}

struct Event {
    // Arm starts a configuration and Clock sets what the next latch reads. Fail and Heal make a
    // node's access fail or work again. Close and Stop close the camera or stop its continuous
    // grab.
    enum Kind { Arm, Frame, Clock, Fail, Heal, Close, Stop } kind;
    int64_t value = 0;  // the frame's timestamp, or the clock
    Scene scene = Scene::Plane;
    const char* node = nullptr;
};

using Events = std::vector<Event>;
Events arm() { return {{Event::Arm}}; }
Events frame(int64_t timestamp, Scene scene = Scene::Plane) { return {{Event::Frame, timestamp, scene}}; }
// `count` frames from `timestamp` on, one tick apart.
Events frames(int count, int64_t timestamp, Scene scene = Scene::Plane)
{
    Events events;
    for (int index = 0; index < count; ++index) {
        events.push_back({Event::Frame, timestamp + index, scene});
    }
    return events;
}
Events clock(int64_t value) { return {{Event::Clock, value}}; }
Events fail(const char* node) { return {{Event::Fail, 0, Scene::Plane, node}}; }
Events heal(const char* node) { return {{Event::Heal, 0, Scene::Plane, node}}; }
Events closeCamera() { return {{Event::Close}}; }
Events stopGrabbing() { return {{Event::Stop}}; }

using Writes = std::vector<std::string>;
// Concatenation, so a script or an expected list can be written as a sum of pieces.
Writes operator+(Writes first, const Writes& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}
Events operator+(Events first, const Events& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

Writes setUpWrites(int exposureMax = 10000)
{
    // The expected set-up: the exposure goes to its maximum, the depth range to the features' full
    // 100..10000, and the temporal filter off, followed by the latch.
    return {"ExposureTime=" + std::to_string(exposureMax), "DepthMin=100", "DepthMax=10000", "TemporalFilter=0",
            "TimestampLatch"};
}
// The exposure lowered by 50 for each of `count` scored frames, never below the minimum.
Writes exposureSteps(int from, int count, int minimum = 100)
{
    Writes writes;
    for (int step = 1; step <= count; ++step) {
        // For 10000 and 20 frames the steps are 9950, 9900, ..., 9000. From 600 they reach 100 at
        // the tenth step and stay there.
        writes.push_back("ExposureTime=" + std::to_string(std::max(from - 50 * step, minimum)));
    }
    return writes;
}
Writes finalWrites(int exposure, bool depths = true)
{
    // The best exposure comes first, then the depth range observed in the frames (1000..2000 for a
    // Plane), then the filter back on. Depths are left out when no valid point was observed.
    Writes writes{"ExposureTime=" + std::to_string(exposure)};
    if (depths) {
        writes.insert(writes.end(), {"DepthMin=1000", "DepthMax=2000"});
    }
    writes.push_back("TemporalFilter=1");
    return writes;
}

struct RunCase {
    const char* name;
    RecordingCamera::Limits limits;
    Events events;
    Writes writes;
    int failures;  // lines "Failed to configure camera."
};

TEST(AutoConfigurationRun, EveryScriptedRunWritesWhatItMustAndLeavesTheCameraSane)
{
    // shortExposure lets the steps reach the minimum, longExposure refuses the final 1000, and
    // withoutLatch lacks the latch command.
    const RecordingCamera::Limits standard;
    RecordingCamera::Limits shortExposure;
    shortExposure.exposureMax = 600;
    RecordingCamera::Limits longExposure;
    longExposure.exposureMin = 2000;
    RecordingCamera::Limits withoutLatch;
    withoutLatch.latch = false;

    // Best in the middle: the fifth scored frame is the only full one.
    const Events bestFifth = frames(4, 101, Scene::Half) + frame(105) + frames(15, 106, Scene::Half);

    // Frames with a timestamp up to the latched clock are skipped, so frame(100) after clock(100)
    // is not scored. A second arm during a run changes nothing, and frames after the twentieth
    // write nothing. Each scored frame lowers the exposure by 50. The best score keeps the
    // exposure its frame was taken with, and the earlier frame wins a tie. So equal frames keep
    // 10000, and bestFifth's full fifth frame keeps 10000 - 4 x 50 = 9800.
    const std::vector<RunCase> cases{
        {"a run over a plane: set-up, frames up to the latch skipped, 20 scored frames, final writes",
         standard,
         arm() + clock(100) + frame(40) + frame(60) + frame(100) + frames(10, 101) + arm() + frames(10, 111) +
             frame(200),
         setUpWrites() + exposureSteps(10000, 20) + finalWrites(10000),
         0},
        {"the best frame's exposure wins", standard, arm() + clock(100) + frame(40) + bestFifth,
         setUpWrites() + exposureSteps(10000, 20) + finalWrites(9800), 0},
        {"the exposure at its minimum stays there", shortExposure, arm() + clock(0) + frame(0) + frames(20, 1),
         setUpWrites(600) + exposureSteps(600, 20) + finalWrites(600), 0},
        {"no valid point: exposure 1000 and the set-up's depth range stays", standard,
         arm() + clock(0) + frame(0, Scene::Nothing) + frames(20, 1, Scene::Nothing),
         setUpWrites() + exposureSteps(10000, 20) + finalWrites(1000, false), 0},
        {"a missing latch ends the set-up with the filter back on", withoutLatch, arm() + frame(0) + frames(3, 1),
         Writes{"ExposureTime=10000", "DepthMin=100", "DepthMax=10000", "TemporalFilter=0", "TemporalFilter=1"}, 1},
        {"a close during a run, then a new arm, gives a fresh set-up",
         standard,
         arm() + clock(100) + frame(90) + frames(3, 101) + closeCamera() + frames(2, 104) + arm() + clock(500) +
             frame(495) + frames(20, 501),
         setUpWrites() + exposureSteps(10000, 3) + Writes{"TemporalFilter=1"} + setUpWrites() +
             exposureSteps(10000, 20) + finalWrites(10000),
         0},
        {"a stop during a run disarms it likewise",
         standard,
         arm() + clock(100) + frame(90) + frames(3, 101) + stopGrabbing() + frames(2, 104),
         setUpWrites() + exposureSteps(10000, 3) + Writes{"TemporalFilter=1"},
         0},
        {"after a failed step, a clock restarted below the old latch still ends the next run",
         standard,
         arm() + clock(1000000) + frame(999990) + frames(2, 1000001) + fail("ExposureTime") + frame(1000003) +
             heal("ExposureTime") + frames(2, 1000004) + arm() + clock(5) + frame(3) + frames(20, 10),
         setUpWrites() + exposureSteps(10000, 2) + Writes{"TemporalFilter=1"} + setUpWrites() +
             exposureSteps(10000, 20) + finalWrites(10000),
         1},
        {"a camera refusing the final exposure of 1000 still gets its filter back", longExposure,
         arm() + clock(0) + frame(0, Scene::Nothing) + frames(20, 1, Scene::Nothing),
         setUpWrites() + exposureSteps(10000, 20, 2000) + Writes{"TemporalFilter=1"}, 1},
    };

    for (const RunCase& run : cases) {
        SCOPED_TRACE(run.name);
        // A fresh device and camera per case, so the notes of one run do not leak into the next.
        RecordingCamera device(run.limits);
        Camera camera("device");
        {
            // A map without the invalid-data features: NaN, with a warning.
            QtMessageCapture preparation;
            // The warning is captured here so it stays out of the count below.
            camera.prepareFeatures(device.map.get(), nullptr, nullptr);
        }
        QtMessageCapture capture;
        for (const Event& event : run.events) {
            switch (event.kind) {
            case Event::Arm: camera.startAutoConfiguration(); break;
            // Only the next latch reads this. After the failed run the new arm latches 5, so
            // frames from 10 on are scored even though the old latch was 1000000.
            case Event::Clock: device.clock = event.value; break;
            case Event::Fail: device.node(event.node)->SetFailing(true); break;
            case Event::Heal: device.node(event.node)->SetFailing(false); break;
            case Event::Close: camera.close(); break;
            case Event::Stop: camera.stopContinuousGrab(); break;
            case Event::Frame:
                // completeBuffer carries the frame's timestamp; the grab itself must succeed even
                // when configuration fails.
                ASSERT_TRUE(CameraTestAccess::onImageGrabbed(camera, completeBuffer(event.value),
                                                             framesOf(event.scene).parts()));
                break;
            }
        }
        EXPECT_EQ(device.writes, run.writes);
        // Every case ends with the filter on, whether the run finished, broke off or was
        // cancelled.
        EXPECT_TRUE(device.filter) << "TemporalFilter as before the run";
        // Each run ends disarmed with its state cleared, ready for a fresh set-up.
        const auto state = CameraTestAccess::autoConfiguration(camera);
        EXPECT_FALSE(state.armed);
        EXPECT_EQ(state.frames, 0);
        EXPECT_EQ(state.latch, 0);
        EXPECT_EQ(state.bestExposure, 1000);
        EXPECT_EQ(state.bestScore, 0);
        EXPECT_EQ(state.observedMinDepth, -1);
        EXPECT_EQ(state.observedMaxDepth, -1);
        int failures = 0;
        // Every message must be the critical failure from onImageGrabbed; any other message fails
        // here.
        for (const auto& message : capture.messages()) {
            EXPECT_EQ(message.type, QtCriticalMsg);
            EXPECT_EQ(message.function, "onImageGrabbed");
            EXPECT_EQ(message.text, " Critical: \"Failed to configure camera.\" Source: Camera");
            ++failures;
        }
        // One failure line for each run that broke off: the missing latch, the exposure step that
        // could not be written, or the refused final exposure. In each of these, TemporalFilter=1
        // is still written.
        EXPECT_EQ(failures, run.failures);
    }
}

}  // namespace
