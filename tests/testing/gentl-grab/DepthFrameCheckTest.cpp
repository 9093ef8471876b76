/*
 * Tests CheckDepthFrame by building frames that match a DepthScene exactly, confirming they pass,
 * then spoiling one value, size or format at a time and confirming the verdict's fault text names
 * it. SyntheticFrame fills three byte planes (range, intensity, confidence) from the scene's own
 * RangeAt and IntensityAt, and Parts() wraps them as PartViews that point into those vectors, so a
 * frame must outlive its views. The last test runs the same planes through the producer's
 * PayloadBuilder as a GenDC container and reads them back with PartsFromGenDC before checking
 * them.
 */
#include "DepthFrameCheck.h"
#include "FrameParts.h"

#include "host/PayloadBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using gentl_grab::DepthScene;
namespace PartFormat = gentl_grab::PartFormat;
namespace PartPurpose = gentl_grab::PartPurpose;
using gentl_grab::PartView;

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;
const std::vector<uint64_t> kAllPurposes = {PartPurpose::Range, PartPurpose::Intensity, PartPurpose::Confidence};

DepthScene TestScene() {
    DepthScene scene;
    // Near and far are set equal, so the scene has a single distance; AWallAtAnotherDistanceIsSeen
    // relies on that 1234 mm when it builds its wall at 1233.
    scene.nearMillimetres = scene.farMillimetres = 1234.0;
    // Gives the scene pixels without a measurement; EachFaultIsFound spoils pixel index 70 as one
    // of them.
    scene.invalidEvery = 7;
    scene.principalPointU = 31.5f;
    scene.principalPointV = 24.0f;
    scene.focalLength = 55.0f;
    return scene;
}

// Little-endian: the low byte goes first, at byte 2 * index.
void StoreU16(std::vector<uint8_t>& bytes, size_t index, uint16_t value) {
    bytes[2 * index] = static_cast<uint8_t>(value);
    bytes[2 * index + 1] = static_cast<uint8_t>(value >> 8);
}

// The float is copied in host byte order at byte 4 * index, so a Coord3D_ABC32f point uses float
// indices 3 * pixel, 3 * pixel + 1 and 3 * pixel + 2.
void StoreF32(std::vector<uint8_t>& bytes, size_t index, float value) {
    std::memcpy(bytes.data() + 4 * index, &value, sizeof value);
}

// A frame made the way the producer processes the camera's planes: z = raw * unit,
// x and y along single-precision rays, confidence = intensity * 16 / scaling.
struct SyntheticFrame {
    std::vector<uint8_t> range, intensity, confidence;
    uint64_t rangeFormat = PartFormat::Coord3D_ABC32f;

    SyntheticFrame(const DepthScene& scene, uint64_t format) : rangeFormat(format) {
        const size_t pixels = size_t{kWidth} * kHeight;
        // Coord3D_ABC32f holds three floats (12 bytes) per pixel; the other formats hold the raw
        // 16-bit range value (2 bytes).
        range.assign(pixels * (format == PartFormat::Coord3D_ABC32f ? 12 : 2), 0);
        intensity.assign(pixels * 2, 0);
        confidence.assign(pixels * 2, 0);
        // The reciprocal is taken once in float, so x and y are computed in single precision like
        // the producer's rays.
        const float r = 1.0f / scene.focalLength;
        for (uint32_t i = 0; i < kHeight; ++i) {
            for (uint32_t j = 0; j < kWidth; ++j) {
                const size_t index = size_t{i} * kWidth + j;
                const uint16_t raw = scene.RangeAt(kWidth, i, j);
                const uint16_t light = DepthScene::IntensityAt(i, j);
                StoreU16(intensity, index, light);
                // Half the intensity, rounded; for example light 1001 gives 501.0 and stores 501.
                // Where raw is 0 there is no measurement and the confidence is 0.
                StoreU16(confidence, index, raw == 0 ? 0 : static_cast<uint16_t>(light / 2.0 + 0.5));
                if (format != PartFormat::Coord3D_ABC32f) {
                    StoreU16(range, index, raw);
                    continue;
                }
                // Raw 0 marks a pixel without a measurement; that pixel gets 0 for x, y and z.
                const float z = raw == 0 ? 0.0f : static_cast<float>(raw) * gentl_grab::kMillimetresPerRangeUnit;
                // x = (j - u0) / f * z; for column 40 with u0 31.5 and f 55 that is 8.5 / 55 of z.
                StoreF32(range, 3 * index, raw == 0 ? 0.0f : (static_cast<float>(j) - scene.principalPointU) * r * z);
                StoreF32(range, 3 * index + 1, raw == 0 ? 0.0f : (static_cast<float>(i) - scene.principalPointV) * r * z);
                StoreF32(range, 3 * index + 2, z);
            }
        }
    }

    // The order is Range, Intensity, Confidence; EachFaultIsFound uses it when it spoils parts[1]
    // (intensity), parts[2] and pop_back (confidence).
    std::vector<PartView> Parts() const {
        return {View(PartPurpose::Range, rangeFormat, range), View(PartPurpose::Intensity, PartFormat::Mono16, intensity),
                View(PartPurpose::Confidence, PartFormat::Confidence16, confidence)};
    }

    static PartView View(uint64_t purpose, uint64_t format, const std::vector<uint8_t>& bytes) {
        return {purpose, format, kWidth, kHeight, bytes.data(), bytes.size()};
    }
};

TEST(DepthFrameCheck, FramesOfTheSceneMeetIt) {
    // Coord3D_C16 and Mono16 take the branch that stores raw range values, so the checker must
    // accept all three layouts of the range part.
    for (const uint64_t format : {PartFormat::Coord3D_ABC32f, PartFormat::Coord3D_C16, PartFormat::Mono16}) {
        const SyntheticFrame frame(TestScene(), format);
        const gentl_grab::DepthFrameVerdict verdict = gentl_grab::CheckDepthFrame(frame.Parts(), TestScene(), kAllPurposes);
        EXPECT_TRUE(verdict.ok()) << std::hex << format << ": " << verdict.fault;
    }
    // Only the float layout is built for the tilted scene.
    DepthScene tilted = TestScene();
    tilted.kind = DepthScene::Kind::Tilted;
    tilted.farMillimetres = 4321.0;
    EXPECT_TRUE(gentl_grab::CheckDepthFrame(SyntheticFrame(tilted, PartFormat::Coord3D_ABC32f).Parts(), tilted,
                                            kAllPurposes)
                    .ok());
}

TEST(DepthFrameCheck, EachFaultIsFound) {
    // Index 5 * 64 + 40 is column 40 of row 5, the "(40, 5)" in the intensity case's expected
    // fault.
    const size_t pixel = 5 * kWidth + 40;  // a pixel with a measurement, off the principal point
    // 70 = 1 * 64 + 6, so this is column 6 of row 1, matching the expected "confidence pixel (6,
    // 1)".
    const size_t invalidPixel = 7 * 10;
    struct Case {
        const char* name;
        std::function<void(SyntheticFrame&, std::vector<PartView>&)> spoil;
        const char* fault;
    };
    const Case cases[] = {
        {"z a millimetre off", [&](SyntheticFrame& f, std::vector<PartView>&) {
             float z = 0;
             // Byte 12 * pixel + 8 is the third float of the pixel's triple, the same z that float
             // index 3 * pixel + 2 overwrites.
             std::memcpy(&z, f.range.data() + 12 * pixel + 8, 4);
             StoreF32(f.range, 3 * pixel + 2, z + 1.0f);
         }, "z = "},
         {"x off its ray", [&](SyntheticFrame& f, std::vector<PartView>&) { StoreF32(f.range, 3 * pixel, 0.5f); },
          "off its ray"},
         {"y off its ray", [&](SyntheticFrame& f, std::vector<PartView>&) { StoreF32(f.range, 3 * pixel + 1, 100.0f); },
          "off its ray"},
         {"a pixel without a measurement given one", [&](SyntheticFrame& f, std::vector<PartView>&) {
              // Puts a z on a pixel whose x, y and z were all 0 because it has no measurement.
              StoreF32(f.range, 3 * invalidPixel + 2, 1234.0f);
          }, "not the invalid point"},
         {"intensity", [&](SyntheticFrame& f, std::vector<PartView>&) { StoreU16(f.intensity, pixel, 7); },
          "intensity pixel (40, 5)"},
         {"confidence of a pixel without a measurement",
          [&](SyntheticFrame& f, std::vector<PartView>&) { StoreU16(f.confidence, invalidPixel, 1); },
          "confidence pixel (6, 1)"},
         {"no confidence part", [](SyntheticFrame&, std::vector<PartView>& parts) { parts.pop_back(); },
          "no part of purpose 6"},
         {"a short part", [](SyntheticFrame&, std::vector<PartView>& parts) { parts[1].size -= 1; }, "fewer than"},
         {"parts of two sizes", [](SyntheticFrame&, std::vector<PartView>& parts) { parts[2].height -= 1; },
          "another 64 x 48"},
         {"a format the producer does not write",
          [](SyntheticFrame&, std::vector<PartView>& parts) { parts[1].pixelFormat = PartFormat::Coord3D_C16; },
          "has format 0x11000b8"},
    };
    // Each case starts from a fresh frame and a fresh copy of the views, so one spoil never
    // carries into the next case.
    for (const Case& c : cases) {
        SyntheticFrame frame(TestScene(), PartFormat::Coord3D_ABC32f);
        std::vector<PartView> parts = frame.Parts();
        c.spoil(frame, parts);
        const gentl_grab::DepthFrameVerdict verdict = gentl_grab::CheckDepthFrame(parts, TestScene(), kAllPurposes);
        EXPECT_NE(verdict.fault.find(c.fault), std::string::npos) << c.name << ": " << verdict.fault;
    }
}

TEST(DepthFrameCheck, GammaCorrectedIntensityFollowsTheHostsTable) {
    const struct {
        uint16_t in, out;
    } table[] = {{0, 0}, {1, 776}, {2, 1024}, {1000, 12299}, {32768, 49666}, {65534, 65534}, {65535, 65534}};
    for (const auto& entry : table)
        EXPECT_EQ(DepthScene::Gamma(entry.in), entry.out) << entry.in;
}

TEST(DepthFrameCheck, AWallAtAnotherDistanceIsSeen) {
    DepthScene nearer = TestScene();
    // One millimetre nearer than the scene the check is given; more than half of the 64 x 48
    // pixels, that is over 1536, must count as wrong.
    nearer.nearMillimetres = nearer.farMillimetres = 1233.0;
    const SyntheticFrame frame(nearer, PartFormat::Coord3D_ABC32f);
    const gentl_grab::DepthFrameVerdict verdict = gentl_grab::CheckDepthFrame(frame.Parts(), TestScene(), kAllPurposes);
    EXPECT_NE(verdict.fault.find("the scene is at 1234"), std::string::npos) << verdict.fault;
    EXPECT_GT(verdict.wrongPixels, kWidth * kHeight / 2);
}

// The producer's own payload builder lays the frame out as a GenDC container; the parts
// read back from it must meet the scene, and a cut container must be refused.
TEST(DepthFrameCheck, PartsOfTheProducersGenDCContainer) {
    using ProducerHost::PartDescriptor;
    const SyntheticFrame frame(TestScene(), PartFormat::Coord3D_ABC32f);
    ProducerHost::PayloadBuilder builder;
    builder.setParts({PartDescriptor{PartPurpose::Range, PartFormat::Coord3D_ABC32f, kWidth, kHeight, 0, 0, 0},
                      PartDescriptor{PartPurpose::Intensity, PartFormat::Mono16, kWidth, kHeight, 0, 0, 0},
                      PartDescriptor{PartPurpose::Confidence, PartFormat::Confidence16, kWidth, kHeight, 0, 0, 0}},
                     ProducerHost::PayloadFormat::GenDC);
    // Filled with 0xEE rather than zeros, so bytes the builder leaves unwritten are not zero.
    std::vector<uint8_t> buffer(builder.requiredSize(), 0xEE);
    builder.begin(buffer.size(), buffer.data());
    for (const std::vector<uint8_t>* plane : {&frame.range, &frame.intensity, &frame.confidence}) {
        // nextPart gives the slots in the order setParts listed them; each must be exactly as
        // large as the plane copied into it.
        const gsl::span<uint8_t> place = builder.nextPart();
        ASSERT_EQ(place.size(), plane->size());
        std::memcpy(place.data(), plane->data(), plane->size());
    }
    builder.finish(77, 1234, nullptr, nullptr, false);

    std::vector<PartView> parts;
    ASSERT_EQ(gentl_grab::PartsFromGenDC(buffer.data(), buffer.size(), parts), "");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].purposeId, PartPurpose::Range);
    // The first part's data points into the buffer itself, just past the container descriptor.
    EXPECT_EQ(parts[0].data, buffer.data() + builder.descriptorSize());
    const gentl_grab::DepthFrameVerdict verdict = gentl_grab::CheckDepthFrame(parts, TestScene(), kAllPurposes);
    EXPECT_TRUE(verdict.ok()) << verdict.fault;

    // A container one byte short must be refused; so must one cut inside its descriptor, and one
    // whose first byte is overwritten.
    EXPECT_NE(gentl_grab::PartsFromGenDC(buffer.data(), buffer.size() - 1, parts).find("outside the buffer"),
              std::string::npos);
    EXPECT_NE(gentl_grab::PartsFromGenDC(buffer.data(), builder.descriptorSize() - 1, parts), "");
    buffer[0] = 'X';
    EXPECT_NE(gentl_grab::PartsFromGenDC(buffer.data(), buffer.size(), parts), "");
}

}  // namespace
