// The road of a frame from the simulated Nivra camera through the shipped producer to the
// consumer helper: features read and written, the camera started and stopped through its
// acquisition commands, a hundred frames of range, intensity and confidence grabbed.
#include "NivraCameraLab.h"
#include "nivra/NivraCamera.h"

#include <GenApi/Pointer.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>

using namespace consumer_tests;
using namespace GenTLConsumerImplHelper;

namespace {

constexpr size_t kFrames = 100;
constexpr size_t kPlaneWidth = 640;
constexpr size_t kPlaneHeight = 480;

using NivraCameraGrab = NivraCameraLab;

template <class Pointer>
Pointer Feature(CNivraCameraT& camera, const char* name) {
    Pointer feature(camera.GetNode(name));
    if (!feature)
        ADD_FAILURE() << "the camera has no feature " << name;
    return feature;
}

TEST_F(NivraCameraGrab, OpensReadsWritesAndGrabsAHundredFramesOfThreeParts) {
    CNivraCameraT camera;
    OpenFirstCamera(camera);
    ASSERT_TRUE(camera.IsOpen());
    const int opened = CameraIndexOf(camera);

    // The temperature the camera serves, through the host's feature and its forwarding.
    const uint32_t servedBits = camsim::NivraDefault("DeviceTemperature_pValue");
    float served = 0.0f;
    std::memcpy(&served, &servedBits, sizeof served);
    auto temperature = Feature<GenApi::CFloatPtr>(camera, "DeviceTemperature");
    ASSERT_TRUE(temperature);
    EXPECT_FLOAT_EQ(static_cast<float>(temperature->GetValue()), served);

    // Locked transport parameters keep the frame layout from changing.
    auto locked = Feature<GenApi::CIntegerPtr>(camera, "TLParamsLocked");
    auto width = Feature<GenApi::CIntegerPtr>(camera, "Width");
    ASSERT_TRUE(locked && width);
    EXPECT_TRUE(GenApi::IsWritable(width->GetAccessMode()));
    locked->SetValue(1);
    EXPECT_EQ(locked->GetValue(), 1);
    EXPECT_FALSE(GenApi::IsWritable(width->GetAccessMode()));
    locked->SetValue(0);
    EXPECT_TRUE(GenApi::IsWritable(width->GetAccessMode()));

    const int64_t payloadSize = Feature<GenApi::CIntegerPtr>(camera, "PayloadSize")->GetValue();
    // The range component leaves the camera as a point cloud unless told otherwise.
    const struct {
        int32_t type;
        uint64_t purpose;
        uint64_t format;
        size_t bytesPerPixel;
    } expected[] = {
        {Range, 4, 0x026000C0, 12},     // Coord3D_ABC32f
        {Intensity, 1, 0x01100007, 2},  // Mono16
        {Confidence, 6, 0x011000C7, 2}, // Confidence16
    };

    std::vector<uint64_t> frameIds;
    int64_t lockedWhileGrabbing = -1;
    camera.GrabContinuous(kGrabBufferCount, kGrabTimeoutMs, [&](GrabResult result, std::vector<PartInfo> parts) {
        EXPECT_EQ(result.status, Ok) << "after " << frameIds.size() << " frames";
        if (result.status != Ok)
            return false;
        frameIds.push_back(result.frameId);
        if (lockedWhileGrabbing < 0)
            lockedWhileGrabbing = locked->GetValue();
        EXPECT_EQ(result.payloadType, static_cast<size_t>(PAYLOAD_TYPE_MULTI_PART));
        EXPECT_LE(result.sizeFilled, static_cast<size_t>(payloadSize));
        const auto* bufferEnd = static_cast<const uint8_t*>(result.base) + payloadSize;
        const auto* previousEnd = static_cast<const uint8_t*>(result.base);
        EXPECT_EQ(parts.size(), std::size(expected));
        for (size_t index = 0; index < std::min(parts.size(), std::size(expected)); ++index) {
            SCOPED_TRACE("part " + std::to_string(index));
            const PartInfo& part = parts[index];
            EXPECT_EQ(part.partType, expected[index].type);
            EXPECT_EQ(part.dataPurposeId, expected[index].purpose);
            EXPECT_EQ(part.dataFormat, expected[index].format);
            EXPECT_EQ(part.width, kPlaneWidth);
            EXPECT_EQ(part.height, kPlaneHeight);
            EXPECT_EQ(part.offsetX, 0u);
            EXPECT_EQ(part.offsetY, 0u);
            EXPECT_EQ(part.dataSize, kPlaneWidth * kPlaneHeight * expected[index].bytesPerPixel);
            // Parts follow each other inside the buffer without overlapping.
            const auto* begin = static_cast<const uint8_t*>(part.base);
            EXPECT_GE(begin, previousEnd);
            EXPECT_LE(begin + part.dataSize, bufferEnd);
            previousEnd = begin + part.dataSize;
        }
        return frameIds.size() < kFrames;
    });

    ASSERT_EQ(frameIds.size(), kFrames);
    EXPECT_TRUE(std::adjacent_find(frameIds.begin(), frameIds.end(), std::greater_equal<uint64_t>()) ==
                frameIds.end())
        << "frame IDs not increasing";
    EXPECT_EQ(lockedWhileGrabbing, 1);
    EXPECT_EQ(locked->GetValue(), 0);
    // The camera was started and stopped through its own commands, once each.
    const auto starts = CameraWritesOf(opened, "AcquisitionStart_pValue");
    const auto stops = CameraWritesOf(opened, "AcquisitionStop_pValue");
    EXPECT_EQ(starts.size(), 1u);
    EXPECT_EQ(stops.size(), 1u);
    EXPECT_TRUE(AllSucceeded(starts) && AllSucceeded(stops));

    camera.Close();
    EXPECT_FALSE(camera.IsOpen());
}

}  // namespace
