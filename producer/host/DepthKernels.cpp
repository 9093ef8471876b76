#include "host/DepthKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace ProducerHost {
namespace depth {
namespace {

// Adding this and truncating rounds half away from zero without the tie landing one too high.
constexpr double kHalfDown = 0.49999999999999994;
constexpr float kHalfDownFloat = 0.49999997f;
constexpr double kDegreesToRadians = 0.017453292519943295;

float FloatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void Require(size_t needed, size_t capacity, const char* what) {
    if (needed > capacity)
        throw std::length_error(std::string("Depth processing: ") + what + " holds " + std::to_string(capacity) +
                                " values, " + std::to_string(needed) + " needed.");
}

// Unordered comparisons (NaN on either side) count as equal.
bool SameAs(float value, float invalid) { return !(value < invalid || value > invalid); }

}  // namespace

float RangeScale() { return FloatFromBits(0x3E1C409Cu); }

RayTables BuildRayTables(uint32_t width, uint32_t height, float principalPointU, float principalPointV,
                         float focalLength) {
    RayTables rays;
    rays.width = width;
    rays.height = height;
    const size_t count = static_cast<size_t>(width) * height;
    rays.x.resize(count);
    rays.y.resize(count);
    const float r = 1.0f / focalLength;
    for (uint32_t i = 0; i < height; ++i) {
        const float y = (static_cast<float>(i) - principalPointV) * r;
        for (uint32_t j = 0; j < width; ++j) {
            rays.x[static_cast<size_t>(i) * width + j] = (static_cast<float>(j) - principalPointU) * r;
            rays.y[static_cast<size_t>(i) * width + j] = y;
        }
    }
    return rays;
}

std::vector<uint16_t> BuildGammaTable() {
    std::vector<uint16_t> table(65536);
    const float step = FloatFromBits(0x37800080u);
    const double exponent = static_cast<double>(0.4f);
    table[0] = 0;
    for (uint32_t k = 1; k < 65535; ++k) {
        const float x = static_cast<float>(k) * step;
        const double p = std::pow(static_cast<double>(x), exponent);
        const double rounded = std::trunc(65534.0 * p + kHalfDown);
        table[k] = static_cast<uint16_t>(std::clamp(rounded, 0.0, 65535.0));
    }
    table[65535] = 65534;
    return table;
}

void RangeToPointCloud(const RayTables& rays, uint32_t width, uint32_t height, const uint16_t* range,
                       size_t rangeCount, float* points, size_t pointFloats, InvalidPoint invalid) {
    const size_t pixels = static_cast<size_t>(width) * height;
    Require(pixels, rangeCount, "the range plane");
    Require(pixels * 3, pointFloats, "the point cloud part");
    // The rays were computed for the frame size of the acquisition start.
    if (width > rays.width || height > rays.height)
        throw std::length_error("Depth processing: the frame is larger than the ray tables.");
    const float scale = RangeScale();
    for (uint32_t i = 0; i < height; ++i) {
        const float* rayX = rays.x.data() + static_cast<size_t>(i) * rays.width;
        const float* rayY = rays.y.data() + static_cast<size_t>(i) * rays.width;
        const uint16_t* line = range + static_cast<size_t>(i) * width;
        float* out = points + static_cast<size_t>(i) * width * 3;
        // Branch-free, so the compiler can keep whole lines in vector registers.
        for (uint32_t j = 0; j < width; ++j) {
            const bool valid = line[j] != 0;
            const float z = static_cast<float>(line[j]) * scale;
            out[3 * j] = valid ? rayX[j] * z : invalid.x;
            out[3 * j + 1] = valid ? rayY[j] * z : invalid.y;
            out[3 * j + 2] = valid ? z : invalid.z;
        }
    }
}

void TransformPoints(const Transform& t, float* points, size_t pointCount, InvalidPoint invalid) {
    const double cx = std::cos(t.rotationX * kDegreesToRadians), sx = std::sin(t.rotationX * kDegreesToRadians);
    const double cy = std::cos(t.rotationY * kDegreesToRadians), sy = std::sin(t.rotationY * kDegreesToRadians);
    const double cz = std::cos(t.rotationZ * kDegreesToRadians), sz = std::sin(t.rotationZ * kDegreesToRadians);
    // Rz * Ry * Rx, written out; the translation is the last column.
    const double m[3][4] = {
        {cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx, t.translationX},
        {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx, t.translationY},
        {-sy, cy * sx, cy * cx, t.translationZ},
    };
    for (size_t p = 0; p < pointCount; ++p) {
        float* point = points + 3 * p;
        if (SameAs(point[0], invalid.x) && SameAs(point[1], invalid.y) && SameAs(point[2], invalid.z))
            continue;
        const double x = point[0], y = point[1], z = point[2];
        for (int row = 0; row < 3; ++row)
            point[row] = static_cast<float>(m[row][0] * x + m[row][1] * y + m[row][2] * z + m[row][3]);
    }
}

uint16_t RangeInvalidValue(float invalid) {
    if (std::isnan(invalid))
        return 0;
    const float rounded = std::trunc(invalid + (invalid < 0 ? -kHalfDownFloat : kHalfDownFloat));
    if (rounded >= 65535.0f)
        return 65535;
    if (rounded <= 0.0f)
        return 0;
    return static_cast<uint16_t>(rounded);
}

void CopyRange(const uint16_t* range, uint16_t* out, size_t count, size_t outCapacity, uint16_t invalid) {
    Require(count, outCapacity, "the range part");
    for (size_t k = 0; k < count; ++k)
        out[k] = range[k] != 0 ? range[k] : invalid;
}

void ApplyGamma(const std::vector<uint16_t>& table, const uint16_t* intensity, uint16_t* out, size_t count,
                size_t outCapacity) {
    Require(count, outCapacity, "the intensity part");
    if (table.size() != 65536)
        throw std::logic_error("Depth processing: the gamma table is not built.");
    for (size_t k = 0; k < count; ++k)
        out[k] = table[intensity[k]];
}

void ComputeConfidence(uint32_t scale, const uint16_t* intensity, const uint16_t* range, uint16_t* out, size_t count,
                       size_t outCapacity) {
    Require(count, outCapacity, "the confidence part");
    if (scale == 0) {
        for (size_t k = 0; k < count; ++k)
            out[k] = range[k] == 0 || intensity[k] == 0 ? 0 : 65535;
        return;
    }
    const double f = 16.0 / static_cast<double>(scale);
    for (size_t k = 0; k < count; ++k) {
        // Non-negative and at most 65535 after the clamp, so the conversion truncates like
        // std::trunc and vectorises where std::trunc would be a call per pixel.
        const double value = std::min(f * intensity[k] + kHalfDown, 65535.0);
        const int32_t rounded = static_cast<int32_t>(value);
        out[k] = range[k] != 0 ? static_cast<uint16_t>(rounded) : 0;
    }
}

}  // namespace depth
}  // namespace ProducerHost
