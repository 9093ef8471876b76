// The camera's frame intake without a producer: crafted buffers go to the grab callback of a
// camera prepared on a node map built in code, and the log rows, the frames emitted and
// the callback's answer are compared with what each buffer must give.
#include "CameraTestAccess.h"
#include "DepthCameraMap.h"
#include "GrabFrameParts.h"
#include "LogRowCapture.h"
#include "Host/GUI/VeldoQtApps/VeldoQtWidgets/QStringPrinter.h"
#include "support/QtMessageCapture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>

#include <functional>
#include <memory>

namespace {

using data_layer_tests::completeBuffer;
using data_layer_tests::DepthCameraMap;
using data_layer_tests::GrabResult;
using data_layer_tests::LogRowCapture;
using data_layer_tests::PartInfo;
using data_layer_tests::partsOf;
using synthetic_frames::ConfidencePart;
using synthetic_frames::FrameSpec;
using synthetic_frames::SyntheticFrame;
using testing_support::QtMessageCapture;

// The log prints these format codes in decimal. For example, kMono8 appears as 17301505 and
// kCoord3D_C16 as 17825976 in the expected rows below.
constexpr uint64_t kMono8 = 0x01080001;
constexpr uint64_t kMono12 = 0x01100005;
constexpr uint64_t kConfidence8 = 0x010800C6;
constexpr uint64_t kCoord3D_C16 = 0x011000B8;
constexpr float kCameraInvalidValue = -1.5f;  // the map's value on CoordinateC

// Every rejected multi-part frame adds this row after the row that names the specific fault.
const QString kConsistency = QStringLiteral("Error Camera: Consistency check of multi part image failed.");

// A wall at 1500 mm with every seventh pixel unmeasured, carrying the camera's invalid value.
FrameSpec wallSpec(ConfidencePart confidence)
{
    FrameSpec spec = FrameSpec::wall(1500);
    // Every seventh pixel is unmeasured and carries the invalid value, so the camera must leave
    // those points out. That is why the point count is compared with measuredPixels() rather than
    // with 640 * 480.
    spec.scene.invalidEvery = 7;
    spec.withInvalidValue(kCameraInvalidValue);
    spec.confidence = confidence;
    return spec;
}

class FrameIntake : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The camera's features are prepared from the node map built in code, with no device
        // behind it. The log is then cleared so that rows written during preparation do not count
        // towards any case.
        camera_.prepareFeatures(map_.map(), nullptr, nullptr);
        log_.clear();
    }

    // The frames the call emitted.
    QList<DepthDataSetPtr> grab(const GrabResult& result, const std::vector<PartInfo>& parts, bool& answer)
    {
        // The spy is attached before the call so that it records the frames emitted while the
        // callback runs. The list is read as soon as the call returns.
        QSignalSpy frames(&camera_, &Camera::depthDataAvailable);
        answer = CameraTestAccess::onImageGrabbed(camera_, result, parts);
        QList<DepthDataSetPtr> emitted;
        for (const QList<QVariant>& arguments : frames) {
            emitted << arguments.at(0).value<DepthDataSetPtr>();
        }
        return emitted;
    }

    DepthCameraMap map_;
    Camera camera_{"device"};
    LogRowCapture log_;
};

// Each case starts from a clean, complete buffer and the parts of its frame. craft then alters
// them before the call, and rows lists the exact log rows expected, in order.
struct IntakeCase {
    const char* name;
    const SyntheticFrame* frame;
    std::function<void(GrabResult&, std::vector<PartInfo>&)> craft;
    QStringList rows;
    // Whether a frame is emitted, and with a confidence image or without.
    enum Frame { None, WithoutConfidence, WithConfidence } emitted;
};

TEST_F(FrameIntake, EachBufferGivesItsLogRowsInOrderAndAFrameOnlyWhenItIsTheExpectedMultiPartFrame)
{
    const SyntheticFrame confidence16(wallSpec(ConfidencePart::Confidence16));
    const SyntheticFrame confidence8(wallSpec(ConfidencePart::Confidence8));
    const SyntheticFrame mono8(wallSpec(ConfidencePart::Mono8));
    const SyntheticFrame twoParts(wallSpec(ConfidencePart::None));
    const auto noChange = [](GrabResult&, std::vector<PartInfo>&) {};
    // partChange builds a crafter that touches only the part at the given index. format uses it to
    // change just the pixel format, leaving that part's size as it was.
    const auto partChange = [](size_t index, std::function<void(PartInfo&)> change) {
        return [index, change](GrabResult&, std::vector<PartInfo>& parts) { change(parts.at(index)); };
    };
    const auto format = [&](size_t index, uint64_t code) {
        return partChange(index, [code](PartInfo& part) { part.dataFormat = code; });
    };

    const std::vector<IntakeCase> cases{
        {"three parts", &confidence16, noChange, {}, IntakeCase::WithConfidence},
        {"two parts", &twoParts, noChange, {}, IntakeCase::WithoutConfidence},
        {"failed or incomplete buffer",
         &confidence16,
         [](GrabResult& result, std::vector<PartInfo>& parts) {
             // A failed status with no parts gives one row only, with no consistency row after it.
             result.status = GenTLConsumerImplHelper::Failed;
             parts.clear();
         },
         {"Error Camera: Incomplete image or grab error."},
         IntakeCase::None},
        {"a range part alone",
         &confidence16,
         [](GrabResult&, std::vector<PartInfo>& parts) { parts.resize(1); },
         {"Error Camera: Not enough components in multi-part image. At least range and intensity parts must be "
          "enabled.",
          kConsistency},
         IntakeCase::None},
        {"range part in another format",
         &confidence16,
         format(0, kCoord3D_C16),
         {"Error Camera: Unexpected format for image part 0. Expected: Coord3D_ABC32f (39846080), received: "
          "17825976.",
          kConsistency},
         IntakeCase::None},
        {"range part one byte long",
         &confidence16,
         partChange(0, [](PartInfo& part) { ++part.dataSize; }),
         {"Error Camera: Image part 0: Mismatch between width, height, and size. Width = 640, height = 480, size = "
          "3686401",
          kConsistency},
         IntakeCase::None},
        {"range part one byte short",
         &confidence16,
         partChange(0, [](PartInfo& part) { --part.dataSize; }),
         {"Error Camera: Image part 0: Mismatch between width, height, and size. Width = 640, height = 480, size = "
          "3686399",
          kConsistency},
         IntakeCase::None},
        {"intensity part in Mono8",
         &confidence16,
         format(1, kMono8),
         {"Error Camera: Unexpected format for image part 1. Expected: 17825799, received: 17301505.", kConsistency},
         IntakeCase::None},
        {"intensity part of another height",
         &confidence16,
         partChange(1,
                    [](PartInfo& part) {
                        // The size 613120 is 640 * 479 * 2, consistent with the new height. The
                        // part is still rejected because its height differs from the range part's.
                        part.height = 479;
                        part.dataSize = 640 * 479 * 2;
                    }),
         {"Error Camera: Inconsistent width, height, or size for part 1. width = 640, height = 479, size = 613120.",
          kConsistency},
         IntakeCase::None},
        {"intensity part one byte long",
         &confidence16,
         partChange(1, [](PartInfo& part) { ++part.dataSize; }),
         {"Error Camera: Inconsistent width, height, or size for part 1. width = 640, height = 480, size = 614401.",
          kConsistency},
         IntakeCase::None},
        {"third part in Mono16 (tried after three misses)", &confidence16, format(2, 0x01100007), {},
         IntakeCase::WithConfidence},
        {"third part in Mono12",
         &confidence16,
         format(2, kMono12),
         {"Error Camera: Unexpected format for image part 2. Expected: 17301702 or 17825991, received: 17825797.",
          kConsistency},
         IntakeCase::None},
        {"third part in Confidence8, widened", &confidence8, noChange, {}, IntakeCase::WithConfidence},
        {"third part in Mono8, widened", &mono8, noChange, {}, IntakeCase::WithConfidence},
        {"8-bit third part of two bytes per pixel",
         &confidence16,
         format(2, kConfidence8),
         {"Error Camera: Inconsistent width, height, or size for part 2. width = 640, height = 480, size = 614400.",
          kConsistency},
         IntakeCase::None},
        {"third part of another width",
         &confidence16,
         partChange(2,
                    [](PartInfo& part) {
                        part.width = 320;
                        // The size 307200 is 320 * 480 * 2, matching the new width. The part is
                        // still rejected because its width differs from the range part's.
                        part.dataSize = 320 * 480 * 2;
                    }),
         {"Error Camera: Inconsistent width, height, or size for part 2. width = 320, height = 480, size = 307200.",
          kConsistency},
         IntakeCase::None},
        {"four parts: built from the first two",
         &confidence16,
         [](GrabResult&, std::vector<PartInfo>& parts) {
             // The added fourth part has only its format set, with Mono12. The frame is then built
             // from the range and intensity parts alone, without confidence, even though a valid
             // Confidence16 third part is present.
             PartInfo unknown;
             unknown.dataFormat = kMono12;
             parts.push_back(unknown);
         },
         {},
         IntakeCase::WithoutConfidence},
    };

    for (const IntakeCase& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh buffer is built for each case because craft modifies the one it is given.
        GrabResult result = completeBuffer();
        std::vector<PartInfo> parts = partsOf(*row.frame);
        row.craft(result, parts);
        bool answer = false;
        const QList<DepthDataSetPtr> frames = grab(result, parts, answer);
        // A rejected buffer still returns true, so on every case a bad frame skips only itself and
        // the grab loop keeps going.
        EXPECT_TRUE(answer) << "grabbing goes on";
        EXPECT_EQ(log_.rows(), row.rows);
        // The log is cleared after each case so that the next case's rows are compared from empty.
        log_.clear();
        ASSERT_EQ(frames.size(), row.emitted == IntakeCase::None ? 0 : 1);
        if (row.emitted == IntakeCase::None) {
            continue;
        }
        const DepthDataSet& frame = *frames.front();
        const SyntheticFrame& source = *row.frame;
        ASSERT_EQ(frame.getWidth(), 640u);
        ASSERT_EQ(frame.getHeight(), 480u);
        // These are the depth range and invalid value the camera reads from the node map when the
        // frame arrives.
        EXPECT_EQ(frame.getDepthMin(), 100.0f);
        EXPECT_EQ(frame.getDepthMax(), 10000.0f);
        EXPECT_EQ(frame.getInvalidValue(), kCameraInvalidValue);
        EXPECT_EQ(frame.getPoints()->size(), source.measuredPixels());
        // Checking the last pixel at (639, 479) catches an intensity image that is shifted or read
        // with the wrong stride.
        EXPECT_EQ(frame.getIntensity(639, 479), source.intensityAt(639, 479));
        if (row.emitted == IntakeCase::WithoutConfidence) {
            EXPECT_EQ(frame.getConfidenceImage().getData(), nullptr);
            continue;
        }
        // Mismatches are counted rather than asserted per pixel, so a bad confidence image gives
        // one failure instead of up to 307200.
        uint64_t mismatches = 0;
        for (uint32_t r = 0; r < 480; ++r) {
            for (uint32_t c = 0; c < 640; ++c) {
                mismatches += frame.getConfidence(c, r) != source.confidenceAt(c, r);
            }
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST_F(FrameIntake, ATimeOutGoesOnOnlyWhileTheDeviceAnswersAndAStopRequestEndsTheLoop)
{
    GrabResult timeout;
    // The time-out is delivered with no parts at all.
    timeout.status = GenTLConsumerImplHelper::Timeout;
    bool answer = true;
    // Never connected: the loop ends without asking.
    EXPECT_TRUE(grab(timeout, {}, answer).isEmpty());
    EXPECT_FALSE(answer);
    // Counted as connected, but without a device object nothing answers.
    CameraTestAccess::setConnected(camera_, true);
    grab(timeout, {}, answer);
    EXPECT_FALSE(answer);
    // A time-out with no device to answer it ends the loop and marks the camera disconnected,
    // without writing any log row.
    EXPECT_FALSE(CameraTestAccess::connected(camera_));
    EXPECT_TRUE(log_.rows().isEmpty());

    // On a thread whose interruption was requested even a good buffer ends the loop.
    const SyntheticFrame frame(wallSpec(ConfidencePart::Confidence16));
    int emitted = 0;
    QObject::connect(&camera_, &Camera::depthDataAvailable, [&emitted](DepthDataSetPtr) { ++emitted; });
    answer = true;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        // Interruption is requested on the grab thread itself before the call, so the callback
        // already sees the request when it runs.
        QThread::currentThread()->requestInterruption();
        answer = CameraTestAccess::onImageGrabbed(camera_, completeBuffer(), partsOf(frame));
    }));
    thread->start();
    // The wait is bounded at 10 seconds so that a hanging callback fails the test instead of
    // blocking it.
    ASSERT_TRUE(thread->wait(10000));
    EXPECT_FALSE(answer);
    EXPECT_EQ(emitted, 0);
}

TEST_F(FrameIntake, ADepthRangeThatFailsOnceGivesOneCriticalLineAndOneLogRowAndTheDefaultRangeFromThenOn)
{
    const SyntheticFrame source(wallSpec(ConfidencePart::Confidence16));
    QtMessageCapture capture;
    bool answer = false;
    // DepthMin fails only during the first grab and works again for the three grabs after it.
    map_.node("DepthMin")->SetFailing(true);
    QList<DepthDataSetPtr> frames = grab(completeBuffer(), partsOf(source), answer);
    map_.node("DepthMin")->SetFailing(false);
    for (int later = 0; later < 3; ++later) {
        frames << grab(completeBuffer(), partsOf(source), answer);
    }
    ASSERT_EQ(frames.size(), 4);
    // All four frames, including the three taken after the node works again, carry 0 to 13325 mm.
    // The fallback range stays in use and the node is not read again.
    for (const DepthDataSetPtr& frame : frames) {
        EXPECT_EQ(frame->getDepthMin(), 0.0f);
        EXPECT_EQ(frame->getDepthMax(), 13325.0f);
    }
    const auto messages = capture.messages();
    // Over the four grabs exactly one critical message appears, coming from the first failure.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, QtCriticalMsg);
    EXPECT_EQ(messages[0].function, "onImageGrabbed");
    EXPECT_EQ(messages[0].category, "default");
    EXPECT_EQ(messages[0].text,
              " Critical: \"Camera::onImageGrabbed: Failed to access DepthMin or DepthMax.\" Source: Camera");
    // The user sees why the depth colours changed, once, with the reason.
    const QStringList rows = log_.rows();
    ASSERT_EQ(rows.size(), 1) << rows.join('\n').toStdString();
    EXPECT_TRUE(rows[0].startsWith("Error Camera: Failed to access DepthMin or DepthMax: ")) << rows[0].toStdString();
    EXPECT_TRUE(rows[0].endsWith(". The depth range 0 to 13325 mm is used until the camera is opened again."))
        << rows[0].toStdString();
    // The row must be longer than its text with an empty reason, which proves the failure's reason
    // was inserted between the colon and the full stop.
    EXPECT_GT(rows[0].size(), QStringLiteral("Error Camera: Failed to access DepthMin or DepthMax: . The depth range 0 "
                                             "to 13325 mm is used until the camera is opened again.")
                                  .size())
        << "with the reason";
}

TEST_F(FrameIntake, TheDepthRangeOfEachFrameIsTheCamerasAtItsArrival)
{
    const SyntheticFrame source(wallSpec(ConfidencePart::Confidence16));
    bool answer = false;
    // These values are set before the grab, and the frame must carry them instead of the 100 to
    // 10000 range the other tests see.
    map_.get<GenApi::CIntegerPtr>("DepthMin")->SetValue(700);
    map_.get<GenApi::CIntegerPtr>("DepthMax")->SetValue(2500);
    const QList<DepthDataSetPtr> frames = grab(completeBuffer(), partsOf(source), answer);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0]->getDepthMin(), 700.0f);
    EXPECT_EQ(frames[0]->getDepthMax(), 2500.0f);
}

}  // namespace
