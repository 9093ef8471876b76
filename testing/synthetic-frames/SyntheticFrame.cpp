/*
 * Builds every part of a depth frame from a FrameSpec in one pass in the constructor. rangeAt
 * decides each pixel's 16-bit range, checking the pattern first, then the box face, then the
 * scene. That range becomes a point on the pixel's ray, or the invalid point, while lightAt gives
 * the intensity that also drives the confidence. The buffers never change afterwards: the
 * accessors read them, dataSet and parts hand out pointers into them, and hasMeasurement
 * recomputes from the spec.
 */
#include "SyntheticFrame.h"

#include "DepthFrameCheck.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace synthetic_frames {

namespace {

// A well-mixed 64-bit hash (splitmix64's finaliser): the random pattern is the same on
// every run and machine.
uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Random hashes the pixel index with the seed in the upper 32 bits and leaves the pixel out when
// the hash modulo 100 is below percent, so percent 0 leaves none out and 100 or more leaves all
// out. Checkerboard keeps (0,0) and drops (1,0).
bool patternLeavesOut(const InvalidPattern& pattern, uint32_t col, uint32_t row, uint64_t pixel) {
    switch (pattern.kind) {
    case InvalidPattern::All:
        return true;
    case InvalidPattern::Checkerboard:
        return (col + row) % 2 == 1;
    case InvalidPattern::Random:
        return mix(pixel ^ (pattern.seed << 32)) % 100 < pattern.percent;
    case InvalidPattern::None:
        break;
    }
    return false;
}

// The producer's ray factor of a column or line: (index - principal point) x (1 / f),
// in single precision.
float rayFactor(uint32_t index, float principalPoint, float focalLength) {
    // Multiplying by the reciprocal and dividing can differ in the last bit of a float. For
    // example, index 320, principal point 319.5 and focal length 500 give 0.5 x 0.002 = 0.001.
    return (static_cast<float>(index) - principalPoint) * (1.0f / focalLength);
}

bool inside(const BoxFace& box, uint32_t col, uint32_t row) {
    // Subtracting only after the lower bound holds keeps the unsigned arithmetic from wrapping:
    // with left 160 and width 320, column 479 is inside and 480 is not.
    return col >= box.left && col - box.left < box.width && row >= box.top && row - box.top < box.height;
}

}  // namespace

FrameSpec FrameSpec::wall(double millimetres) {
    FrameSpec spec;
    spec.scene.kind = gentl_grab::DepthScene::Kind::Wall;
    spec.scene.nearMillimetres = millimetres;
    spec.scene.farMillimetres = millimetres;
    return spec;
}

FrameSpec FrameSpec::tiltedPlane(double leftMillimetres, double rightMillimetres) {
    FrameSpec spec;
    spec.scene.kind = gentl_grab::DepthScene::Kind::Tilted;
    spec.scene.nearMillimetres = leftMillimetres;
    spec.scene.farMillimetres = rightMillimetres;
    return spec;
}

FrameSpec FrameSpec::boxInFrontOfWall(double boxMillimetres, double wallMillimetres) {
    FrameSpec spec = wall(wallMillimetres);
    // With the default 640 x 480 this is a 320 x 240 rectangle at 160,120. It uses the size at
    // this point, so changing width or height later does not move the box.
    spec.box = BoxFace{spec.width / 4, spec.height / 4, spec.width / 2, spec.height / 2, boxMillimetres};
    return spec;
}

FrameSpec& FrameSpec::withInvalidValue(float value) {
    std::fill(std::begin(scene.invalidValue), std::end(scene.invalidValue), value);
    return *this;
}

SyntheticFrame::SyntheticFrame(const FrameSpec& spec) : spec_(spec) {
    // Widened to size_t before multiplying, so the count cannot overflow 32 bits.
    const size_t pixels = size_t{spec.width} * spec.height;
    const gentl_grab::DepthScene& scene = spec.scene;
    points_.resize(3 * pixels);
    if (spec.intensity)
        intensity_.resize(pixels);
    const bool eightBit = spec.confidence == ConfidencePart::Confidence8 || spec.confidence == ConfidencePart::Mono8;
    if (spec.confidence != ConfidencePart::None)
        confidence_.resize(eightBit ? pixels : 2 * pixels);
    // An intensity scaling of 16 gives a factor of 1, so confidence equals the light; a scaling of
    // 32 turns light 1000 into 500.
    const double confidenceFactor = 16.0 / static_cast<double>(scene.IntensityScalingInUse());

    for (uint32_t row = 0; row < spec.height; ++row) {
        const float rayY = rayFactor(row, scene.principalPointV, scene.focalLength);
        for (uint32_t col = 0; col < spec.width; ++col) {
            const size_t pixel = size_t{row} * spec.width + col;
            const uint16_t range = rangeAt(col, row);
            float* point = &points_[3 * pixel];
            // A pixel without a measurement takes the scene's invalid point and is not counted in
            // measured_.
            if (range == 0) {
                std::copy(std::begin(scene.invalidValue), std::end(scene.invalidValue), point);
            } else {
                // z comes from the quantised range rather than the scene's millimetres, so depths
                // fall on whole range units; x and y follow that z along the column and row rays.
                const float z = static_cast<float>(range) * gentl_grab::kMillimetresPerRangeUnit;
                point[0] = rayFactor(col, scene.principalPointU, scene.focalLength) * z;
                point[1] = rayY * z;
                point[2] = z;
                ++measured_;
            }
            const uint16_t light = lightAt(col, row);
            if (spec.intensity)
                intensity_[pixel] = scene.gammaCorrection ? gentl_grab::DepthScene::Gamma(light) : light;
            if (spec.confidence == ConfidencePart::None)
                continue;
            // The producer's confidence: the light scaled by 16 / intensity scaling,
            // rounded half up and saturated; 0 where nothing was measured.
            const uint16_t confidence =
                range == 0 ? 0
                           : static_cast<uint16_t>(
                                 std::min(65535.0, std::floor(confidenceFactor * light + 0.49999999999999994)));
            // The 8-bit parts keep the high byte, so 0x1234 becomes 0x12; the 16-bit part is
            // stored in host byte order.
            if (eightBit)
                confidence_[pixel] = static_cast<uint8_t>(confidence >> 8);
            else
                std::memcpy(&confidence_[2 * pixel], &confidence, sizeof confidence);
        }
    }
}

uint16_t SyntheticFrame::rangeAt(uint32_t col, uint32_t row) const {
    const uint64_t pixel = uint64_t{row} * spec_.width + col;
    if (patternLeavesOut(spec_.invalid, col, row, pixel))
        return 0;
    // The pattern is checked first, so it also removes box pixels; the box face is evaluated as a
    // wall at the box's distance with the scene's intrinsics.
    if (spec_.box && inside(*spec_.box, col, row)) {
        gentl_grab::DepthScene face = spec_.scene;
        face.kind = gentl_grab::DepthScene::Kind::Wall;
        face.nearMillimetres = face.farMillimetres = spec_.box->millimetres;
        return face.RangeAt(spec_.width, row, col);
    }
    return spec_.scene.RangeAt(spec_.width, row, col);
}

uint16_t SyntheticFrame::lightAt(uint32_t col, uint32_t row) const {
    if (spec_.intensityPattern == IntensityPattern::Camera)
        return gentl_grab::DepthScene::IntensityAt(row, col);
    // The span is col + row of the bottom-right pixel. A 640 x 480 frame gives 1118, so (0,0) is 0
    // and (639,479) is 65535. A 1 x 1 frame has span 0 and gets 0.
    const uint64_t span = uint64_t{spec_.width} + spec_.height - 2;
    if (span == 0)
        return 0;
    return static_cast<uint16_t>((uint64_t{col} + row) * 65535 / span);
}

// Recomputed from the spec rather than read from the point part, whose invalid point may hold any
// value.
bool SyntheticFrame::hasMeasurement(uint32_t col, uint32_t row) const { return rangeAt(col, row) != 0; }

Point SyntheticFrame::pointAt(uint32_t col, uint32_t row) const {
    const size_t pixel = size_t{row} * width() + col;
    const float* p = &points_.at(3 * pixel);
    return {p[0], p[1], p[2]};
}

uint16_t SyntheticFrame::confidenceAt(uint32_t col, uint32_t row) const {
    const size_t pixel = size_t{row} * width() + col;
    if (spec_.confidence == ConfidencePart::Confidence8 || spec_.confidence == ConfidencePart::Mono8)
        return static_cast<uint16_t>(confidence_.at(pixel) * 257);
    uint16_t value = 0;
    std::memcpy(&value, &confidence_.at(2 * pixel), sizeof value);
    return value;
}

DepthDataSetPtr SyntheticFrame::dataSet() const {
    DepthDataSet::ConfidenceSource confidence;
    if (!confidence_.empty()) {
        confidence.data = confidence_.data();
        // Mono8 and Confidence8 both count as eight-bit samples; without a confidence part the
        // source keeps its defaults.
        confidence.sampleBits = spec_.confidence == ConfidencePart::Confidence16
                                    ? DepthDataSet::ConfidenceSource::SampleBits::Sixteen
                                    : DepthDataSet::ConfidenceSource::SampleBits::Eight;
    }
    return boost::make_shared<DepthDataSet>(width(), height(), intensity_.empty() ? nullptr : intensity_.data(),
                                            confidence, points_.data(), spec_.depthMin, spec_.depthMax,
                                            spec_.scene.invalidValue[2]);
}

std::vector<gentl_grab::PartView> SyntheticFrame::parts() const {
    std::vector<gentl_grab::PartView> parts;
    const auto part = [&](uint64_t purpose, uint64_t format, const void* data, size_t size) {
        gentl_grab::PartView view;
        view.purposeId = purpose;
        view.pixelFormat = format;
        view.width = width();
        view.height = height();
        view.data = static_cast<const uint8_t*>(data);
        view.size = size;
        parts.push_back(view);
    };
    // Sizes are in bytes; the confidence vector already holds bytes, so its size needs no factor.
    part(gentl_grab::PartPurpose::Range, gentl_grab::PartFormat::Coord3D_ABC32f, points_.data(),
         points_.size() * sizeof(float));
    if (!intensity_.empty())
        part(gentl_grab::PartPurpose::Intensity, gentl_grab::PartFormat::Mono16, intensity_.data(),
             intensity_.size() * sizeof(uint16_t));
    if (spec_.confidence != ConfidencePart::None) {
        const uint64_t format = spec_.confidence == ConfidencePart::Confidence8 ? kConfidence8
                                : spec_.confidence == ConfidencePart::Mono8     ? kMono8
                                                                                : gentl_grab::PartFormat::Confidence16;
        part(gentl_grab::PartPurpose::Confidence, format, confidence_.data(), confidence_.size());
    }
    return parts;
}

}  // namespace synthetic_frames
