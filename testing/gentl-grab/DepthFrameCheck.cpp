/*
 * Checks each part of a depth frame pixel by pixel against the values a DepthScene predicts, and
 * reads single points out of a point-cloud part. CheckDepthFrame first requires every requested
 * purpose, one width and height of at most 65535, a format that fits each part's purpose and
 * enough bytes for all its pixels. Only after every part passes does a PartChecker walk each part
 * in line order, so the pixel readers stay inside each part's size. The checker writes into the
 * caller's verdict: it keeps the text of the first fault and counts every wrong pixel across all
 * parts.
 */
#include "DepthFrameCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace gentl_grab {

namespace {

// Pixel `index` of a 16-bit part, low byte first: bytes 2*index and 2*index+1.
uint16_t U16At(const uint8_t* data, size_t index) {
    return static_cast<uint16_t>(data[2 * index] | (data[2 * index + 1] << 8));
}

// Float number `index` of the data; memcpy allows an unaligned address and reads in host byte
// order.
float F32At(const uint8_t* data, size_t index) {
    float value = 0.0f;
    std::memcpy(&value, data + 4 * index, sizeof value);
    return value;
}

// Invalid values may be NaN: a NaN coordinate matches a NaN invalid value.
bool SameCoordinate(float value, float expected) {
    return (std::isnan(value) && std::isnan(expected)) || value == expected;
}

// Names the column first, e.g. ("range", 2, 5) gives "range pixel (5, 2)".
std::string Where(const char* part, uint32_t line, uint32_t column) {
    return std::string(part) + " pixel (" + std::to_string(column) + ", " + std::to_string(line) + ")";
}

// Only the point cloud has three 32-bit floats per pixel; every other format FormatFits accepts is
// 16-bit.
size_t BytesPerPixel(uint64_t format) { return format == PartFormat::Coord3D_ABC32f ? 12 : 2; }

class PartChecker {
public:
    // Keeps references to the scene and the verdict, so both must outlive the checker; width and
    // height are those CheckDepthFrame has already checked.
    PartChecker(const DepthScene& scene, uint32_t width, uint32_t height, DepthFrameVerdict& verdict)
        : scene_(scene), width_(width), height_(height), verdict_(verdict) {}

    void Range(const PartView& part) {
        if (part.pixelFormat == PartFormat::Coord3D_ABC32f)
            return PointCloud(part);
        // The scene gives range 0 for a pixel without a measurement, and the part must then hold
        // the invalid value; e.g. with invalidEvery 7, pixels 0, 7, 14 and so on must equal
        // Invalid16().
        const uint16_t invalid = Invalid16();
        ForEachPixel([&](uint32_t line, uint32_t column, size_t index) {
            const uint16_t expected = scene_.RangeAt(width_, line, column);
            const uint16_t value = U16At(part.data, index);
            if (value != (expected == 0 ? invalid : expected))
                Fault([&] { return Where("range", line, column) + " is " + std::to_string(value) + ", expected " +
                      std::to_string(expected == 0 ? invalid : expected); });
        });
    }

    void Intensity(const PartView& part) {
        ForEachPixel([&](uint32_t line, uint32_t column, size_t index) {
            const uint16_t light = DepthScene::IntensityAt(line, column);
            const uint16_t expected = scene_.gammaCorrection ? DepthScene::Gamma(light) : light;
            const uint16_t value = U16At(part.data, index);
            if (value != expected)
                Fault([&] { return Where("intensity", line, column) + " is " + std::to_string(value) + ", expected " +
                      std::to_string(expected); });
        });
    }

    void Confidence(const PartView& part) {
        // Expected confidence is intensity * 16 / scaling, or 0 without range; e.g. with gamma off
        // (scaling 32) intensity 100 gives 50, with gamma on (24) it gives 66.67, so 67.
        const double factor = 16.0 / static_cast<double>(scene_.IntensityScalingInUse());
        ForEachPixel([&](uint32_t line, uint32_t column, size_t index) {
            uint16_t expected = 0;
            if (scene_.RangeAt(width_, line, column) != 0) {
                // Flooring after adding the largest double below one half rounds to the nearest
                // integer; the result is capped at 65535.
                const double scaled = factor * DepthScene::IntensityAt(line, column) + 0.49999999999999994;
                expected = static_cast<uint16_t>(std::min(65535.0, std::floor(scaled)));
            }
            const uint16_t value = U16At(part.data, index);
            if (value != expected)
                Fault([&] { return Where("confidence", line, column) + " is " + std::to_string(value) + ", expected " +
                      std::to_string(expected); });
        });
    }

private:
    // The 16-bit range parts carry the invalid value of coordinate C, rounded and clamped.
    uint16_t Invalid16() const {
        // E.g. 1234.6 gives 1235, NaN or a negative value gives 0, 70000 gives 65535.
        const float value = scene_.invalidValue[2];
        if (std::isnan(value) || value <= 0.0f)
            return 0;
        return value >= 65535.0f ? 65535 : static_cast<uint16_t>(std::lround(value));
    }

    void PointCloud(const PartView& part) {
        // Half a range unit of quantisation, and the single-precision error of z = raw * unit.
        const double zTolerance = kMillimetresPerRangeUnit / 2.0 + 1e-3;
        ForEachPixel([&](uint32_t line, uint32_t column, size_t index) {
            const float x = F32At(part.data, 3 * index);
            const float y = F32At(part.data, 3 * index + 1);
            const float z = F32At(part.data, 3 * index + 2);
            // A pixel without a measurement must carry all three invalid coordinates, with NaN
            // matching NaN; its position is not checked.
            if (scene_.RangeAt(width_, line, column) == 0) {
                if (!SameCoordinate(x, scene_.invalidValue[0]) || !SameCoordinate(y, scene_.invalidValue[1]) ||
                    !SameCoordinate(z, scene_.invalidValue[2]))
                    Fault([&] { return Where("point cloud", line, column) + " has no measurement but is not the invalid point"; });
                return;
            }
            // E.g. a tilted plane with near 1000, far 2000 and width 640 expects z of 2000 mm at
            // column 639, within about 0.077 mm.
            const double distance = scene_.DistanceAt(width_, column);
            // Pinhole ray through the pixel: with u 320 and focal length 500, column 320 gives
            // rayX 0, so x must be near 0, and column 820 gives rayX 1, so x must be near z.
            const double rayX = (static_cast<double>(column) - scene_.principalPointU) / scene_.focalLength;
            const double rayY = (static_cast<double>(line) - scene_.principalPointV) / scene_.focalLength;
            // The rays are single-precision products: allow their relative error on x and y.
            const double rayTolerance = 1e-5 * std::abs(z) + 1e-3;
            // The tests are negated so a NaN coordinate, which fails every <=, is a fault; a pixel
            // counts at most once, and a wrong z is reported before its x and y.
            if (!(std::abs(z - distance) <= zTolerance))
                Fault([&] { return Where("point cloud", line, column) + " z = " + std::to_string(z) + " mm, the scene is at " +
                      std::to_string(distance) + " mm"; });
            else if (!(std::abs(x - rayX * z) <= rayTolerance) || !(std::abs(y - rayY * z) <= rayTolerance))
                Fault([&] { return Where("point cloud", line, column) + " (" + std::to_string(x) + ", " + std::to_string(y) +
                      ") is off its ray (" + std::to_string(rayX * z) + ", " + std::to_string(rayY * z) + ")"; });
        });
    }

    template <typename PerPixel>
    void ForEachPixel(PerPixel&& perPixel) {
        // size_t{line} makes the index product size_t, so the largest frames do not wrap it in 32
        // bits.
        for (uint32_t line = 0; line < height_; ++line)
            for (uint32_t column = 0; column < width_; ++column)
                perPixel(line, column, size_t{line} * width_ + column);
    }

    // The text is only made for the first fault: a wrong frame has many wrong pixels.
    template <typename Text>
    void Fault(Text&& text) {
        if (verdict_.fault.empty())
            verdict_.fault = text();
        // Every wrong pixel counts, across all parts this checker walks.
        ++verdict_.wrongPixels;
    }

    const DepthScene& scene_;
    uint32_t width_;
    uint32_t height_;
    DepthFrameVerdict& verdict_;
};

// Unknown purposes fit no format, so any part outside the three purposes fails the frame.
bool FormatFits(uint64_t purpose, uint64_t format) {
    switch (purpose) {
    case PartPurpose::Range:
        return format == PartFormat::Coord3D_ABC32f || format == PartFormat::Coord3D_C16 ||
               format == PartFormat::Mono16;
    case PartPurpose::Intensity:
        return format == PartFormat::Mono16;
    case PartPurpose::Confidence:
        return format == PartFormat::Mono16 || format == PartFormat::Confidence16;
    default:
        return false;
    }
}

}  // namespace

DepthFrameVerdict CheckDepthFrame(const std::vector<PartView>& parts, const DepthScene& scene,
                                  const std::vector<uint64_t>& requiredPurposes) {
    DepthFrameVerdict verdict;
    // Required purposes are checked before emptiness, so a missing purpose is named even with no
    // parts; e.g. required {4} with parts of purposes 1 and 6 gives "no part of purpose 4".
    for (const uint64_t purpose : requiredPurposes) {
        if (std::none_of(parts.begin(), parts.end(), [&](const PartView& p) { return p.purposeId == purpose; })) {
            verdict.fault = "no part of purpose " + std::to_string(purpose);
            return verdict;
        }
    }
    if (parts.empty()) {
        verdict.fault = "no parts";
        return verdict;
    }
    const uint64_t width = parts.front().width;
    const uint64_t height = parts.front().height;
    // The 65535 limit lets the sizes be cast to uint32_t for the checker and keeps width * height
    // * 12 far from overflowing.
    if (width == 0 || height == 0 || width > 65535 || height > 65535) {
        verdict.fault = "part size " + std::to_string(width) + " x " + std::to_string(height);
        return verdict;
    }
    for (const PartView& part : parts) {
        const std::string name = "part of purpose " + std::to_string(part.purposeId);
        if (!FormatFits(part.purposeId, part.pixelFormat))
            verdict.fault = name + " has format 0x" + [&] {
                // Twenty characters hold the sixteen hex digits of any 64-bit value and the
                // terminator.
                char text[20];
                std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(part.pixelFormat));
                return std::string(text);
            }();
        else if (part.width != width || part.height != height)
            verdict.fault = name + " is " + std::to_string(part.width) + " x " + std::to_string(part.height) +
                            ", another " + std::to_string(width) + " x " + std::to_string(height);
        else if (part.data == nullptr || part.size < width * height * BytesPerPixel(part.pixelFormat))
            verdict.fault = name + " holds " + std::to_string(part.size) + " bytes, fewer than its pixels need";
        // Stops at the first part that fails, before any pixel is read.
        if (!verdict.ok())
            return verdict;
    }
    PartChecker checker(scene, static_cast<uint32_t>(width), static_cast<uint32_t>(height), verdict);
    // The last branch reaches only confidence parts, since every other purpose was rejected above.
    for (const PartView& part : parts) {
        if (part.purposeId == PartPurpose::Range)
            checker.Range(part);
        else if (part.purposeId == PartPurpose::Intensity)
            checker.Intensity(part);
        else
            checker.Confidence(part);
    }
    return verdict;
}

// Only the first range part in Coord3D_ABC32f is used; if the pixel lies outside it or it holds
// too few bytes, the result is false without looking at later parts, and `point` is then left
// unchanged.
bool PointAt(const std::vector<PartView>& parts, uint32_t line, uint32_t column, Point3& point) {
    for (const PartView& part : parts) {
        if (part.purposeId != PartPurpose::Range || part.pixelFormat != PartFormat::Coord3D_ABC32f)
            continue;
        if (line >= part.height || column >= part.width || part.size < part.width * part.height * 12)
            return false;
        // Line-major pixel index; the floats at 3*index, 3*index+1 and 3*index+2 are A, B and C.
        const size_t index = size_t{line} * part.width + column;
        point = {F32At(part.data, 3 * index), F32At(part.data, 3 * index + 1), F32At(part.data, 3 * index + 2)};
        return true;
    }
    return false;
}

}  // namespace gentl_grab
