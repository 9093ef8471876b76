// The per-pixel work of turning the camera's raw 16-bit planes into the parts of a frame:
// range to millimetres and to points along precomputed rays, the rotation and translation
// of a point cloud, the gamma look-up of intensities and the confidence derived from them.
// Every table is computed once per acquisition start; per pixel only a multiplication, a
// look-up or a copy remains, and nothing allocates per frame.
//
// Every kernel takes the pixel count it is to write and the capacity of each array it
// touches; a count above a capacity throws std::length_error before anything is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ProducerHost {
namespace depth {

// Millimetres per raw range step: the single-precision float of bits 0x3E1C409C, so that
// 65535 is 10,000 mm.
float RangeScale();

// Ray factors of a pinhole camera: the factor of pixel (line i, column j) is x[j] = (j - u) / f
// and y[i] = (i - v) / f. The x factor depends on the column alone and the y factor on the line
// alone, so one entry per column and one per line hold the whole width x height table; a
// frame reads 4.5 KB of rays instead of 2.4 MB.
struct RayTables {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<float> x;  // width entries
    std::vector<float> y;  // height entries
};
RayTables BuildRayTables(uint32_t width, uint32_t height, float principalPointU, float principalPointV,
                         float focalLength);

// 65,536 entries: 0 at 0, 65534 at 65535, round(65534 * (k/65535)^0.4) between.
std::vector<uint16_t> BuildGammaTable();

struct InvalidPoint {
    float x;
    float y;
    float z;
};

// Points (x, y, z) in millimetres, three floats per pixel; a range of 0 gives the invalid point.
void RangeToPointCloud(const RayTables& rays, uint32_t width, uint32_t height, const uint16_t* range,
                       size_t rangeCount, float* points, size_t pointFloats, InvalidPoint invalid);

// Rotation about X, then Y, then Z (degrees), then the translation, in double precision.
struct Transform {
    double rotationX = 0;
    double rotationY = 0;
    double rotationZ = 0;
    double translationX = 0;
    double translationY = 0;
    double translationZ = 0;
};
// Leaves alone only the invalid point itself (each coordinate equal to its invalid value, or
// NaN where that is NaN); a valid point that has one coordinate equal to an invalid value, such
// as x = 0 on the principal column, is transformed, and so is every valid point when the
// invalid value is NaN.
void TransformPoints(const Transform& transform, float* points, size_t pointCount, InvalidPoint invalid);

// The 16-bit invalid value: rounded half away from zero and clamped to 0..65535 (NaN gives 0).
uint16_t RangeInvalidValue(float invalid);
// Copies the range plane with every 0 replaced by the invalid value.
void CopyRange(const uint16_t* range, uint16_t* out, size_t count, size_t outCapacity, uint16_t invalid);
void ApplyGamma(const std::vector<uint16_t>& table, const uint16_t* intensity, uint16_t* out, size_t count,
                size_t outCapacity);

// round(16 / scale * intensity), saturated at 65535; 0 where the range is 0. A scale of 0
// saturates every lit pixel instead of converting infinity to an integer. A power-of-two
// scale (the usual case) is computed with integer shifts, which give the same values.
void ComputeConfidence(uint32_t scale, const uint16_t* intensity, const uint16_t* range, uint16_t* out, size_t count,
                       size_t outCapacity);

// Where the processor has AVX2 the point cloud and transform kernels use it, with results
// equal to the baseline's; tests pin the baseline (SSE2 and scalar code) to check both.
void UseBaselineInstructionsOnly(bool only);

}  // namespace depth
}  // namespace ProducerHost
