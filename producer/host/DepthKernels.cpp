#include "host/DepthKernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// A coordinate holds the invalid value when it equals it, or when both are NaN. (Counting any
// comparison with NaN as equal would make every point invalid once the invalid value is NaN.)
bool SameAs(float value, float invalid) {
    return value == invalid || (std::isnan(value) && std::isnan(invalid));
}

}  // namespace

float RangeScale() { return FloatFromBits(0x3E1C409Cu); }

RayTables BuildRayTables(uint32_t width, uint32_t height, float principalPointU, float principalPointV,
                         float focalLength) {
    RayTables rays;
    rays.width = width;
    rays.height = height;
    rays.x.resize(width);
    rays.y.resize(height);
    const float r = 1.0f / focalLength;
    for (uint32_t j = 0; j < width; ++j)
        rays.x[j] = (static_cast<float>(j) - principalPointU) * r;
    for (uint32_t i = 0; i < height; ++i)
        rays.y[i] = (static_cast<float>(i) - principalPointV) * r;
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

namespace {

std::atomic<bool> baselineOnly{false};

#if defined(__SSE2__)
// Four points from three vectors of x, y and z: x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3.
inline void StoreInterleaved(__m128 x, __m128 y, __m128 z, float* out) {
    const __m128 xy01 = _mm_unpacklo_ps(x, y);                         // x0 y0 x1 y1
    const __m128 xy23 = _mm_unpackhi_ps(x, y);                         // x2 y2 x3 y3
    const __m128 z0x1 = _mm_shuffle_ps(z, x, _MM_SHUFFLE(1, 1, 0, 0));  // z0 z0 x1 x1
    const __m128 y1z1 = _mm_shuffle_ps(y, z, _MM_SHUFFLE(1, 1, 1, 1));  // y1 y1 z1 z1
    const __m128 z2x3 = _mm_shuffle_ps(z, x, _MM_SHUFFLE(3, 3, 2, 2));  // z2 z2 x3 x3
    const __m128 y3z3 = _mm_shuffle_ps(y, z, _MM_SHUFFLE(3, 3, 3, 3));  // y3 y3 z3 z3
    _mm_storeu_ps(out, _mm_shuffle_ps(xy01, z0x1, _MM_SHUFFLE(2, 0, 1, 0)));
    _mm_storeu_ps(out + 4, _mm_shuffle_ps(y1z1, xy23, _MM_SHUFFLE(1, 0, 2, 0)));
    _mm_storeu_ps(out + 8, _mm_shuffle_ps(z2x3, y3z3, _MM_SHUFFLE(2, 0, 2, 0)));
}

// The reverse: three vectors of x, y and z from four stored points.
inline void LoadInterleaved(const float* in, __m128& x, __m128& y, __m128& z) {
    const __m128 p0 = _mm_loadu_ps(in);      // x0 y0 z0 x1
    const __m128 p1 = _mm_loadu_ps(in + 4);  // y1 z1 x2 y2
    const __m128 p2 = _mm_loadu_ps(in + 8);  // z2 x3 y3 z3
    x = _mm_shuffle_ps(p0, _mm_shuffle_ps(p1, p2, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
    y = _mm_shuffle_ps(_mm_shuffle_ps(p0, p1, _MM_SHUFFLE(0, 0, 1, 1)), _mm_shuffle_ps(p1, p2, _MM_SHUFFLE(2, 2, 3, 3)),
                       _MM_SHUFFLE(2, 0, 2, 0));
    z = _mm_shuffle_ps(_mm_shuffle_ps(p0, p1, _MM_SHUFFLE(1, 1, 2, 2)), _mm_shuffle_ps(p2, p2, _MM_SHUFFLE(3, 3, 0, 0)),
                       _MM_SHUFFLE(2, 0, 2, 0));
}
#endif

#if defined(__x86_64__)
bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has && !baselineOnly.load(std::memory_order_relaxed);
}
#endif

void PointLineTail(const uint16_t* line, const float* rayX, float rayY, uint32_t j, uint32_t width, float* out,
                   float scale, InvalidPoint invalid) {
    for (; j < width; ++j) {
        const bool valid = line[j] != 0;
        const float z = static_cast<float>(line[j]) * scale;
        out[3 * j] = valid ? rayX[j] * z : invalid.x;
        out[3 * j + 1] = valid ? rayY * z : invalid.y;
        out[3 * j + 2] = valid ? z : invalid.z;
    }
}

#if defined(__x86_64__)
// Eight pixels at a time where the processor has AVX2: the shuffles of the four-pixel form
// below work within each 128-bit half, and three lane permutes put the halves in order.
__attribute__((target("avx2"))) void PointLineAvx2(const uint16_t* line, const float* rayX, float rayY,
                                                   uint32_t width, float* out, float scale, InvalidPoint invalid) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256 vScale = _mm256_set1_ps(scale);
    const __m256 vRayY = _mm256_set1_ps(rayY);
    const __m256 invalidX = _mm256_set1_ps(invalid.x), invalidY = _mm256_set1_ps(invalid.y),
                 invalidZ = _mm256_set1_ps(invalid.z);
    uint32_t j = 0;
    for (; j + 8 <= width; j += 8) {
        const __m256i raw = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + j)));
        const __m256 valid = _mm256_castsi256_ps(_mm256_cmpgt_epi32(raw, zero));
        const __m256 z = _mm256_mul_ps(_mm256_cvtepi32_ps(raw), vScale);
        const __m256 px = _mm256_blendv_ps(invalidX, _mm256_mul_ps(_mm256_loadu_ps(rayX + j), z), valid);
        const __m256 py = _mm256_blendv_ps(invalidY, _mm256_mul_ps(vRayY, z), valid);
        const __m256 pz = _mm256_blendv_ps(invalidZ, z, valid);
        const __m256 xy01 = _mm256_unpacklo_ps(px, py);
        const __m256 xy23 = _mm256_unpackhi_ps(px, py);
        const __m256 z0x1 = _mm256_shuffle_ps(pz, px, _MM_SHUFFLE(1, 1, 0, 0));
        const __m256 y1z1 = _mm256_shuffle_ps(py, pz, _MM_SHUFFLE(1, 1, 1, 1));
        const __m256 z2x3 = _mm256_shuffle_ps(pz, px, _MM_SHUFFLE(3, 3, 2, 2));
        const __m256 y3z3 = _mm256_shuffle_ps(py, pz, _MM_SHUFFLE(3, 3, 3, 3));
        // Per half: a = pixels 0-3 (or 4-7) first 16 bytes, b the next, c the last.
        const __m256 a = _mm256_shuffle_ps(xy01, z0x1, _MM_SHUFFLE(2, 0, 1, 0));
        const __m256 b = _mm256_shuffle_ps(y1z1, xy23, _MM_SHUFFLE(1, 0, 2, 0));
        const __m256 c = _mm256_shuffle_ps(z2x3, y3z3, _MM_SHUFFLE(2, 0, 2, 0));
        float* const o = out + 3 * j;
        _mm256_storeu_ps(o, _mm256_permute2f128_ps(a, b, 0x20));
        _mm256_storeu_ps(o + 8, _mm256_permute2f128_ps(c, a, 0x30));
        _mm256_storeu_ps(o + 16, _mm256_permute2f128_ps(b, c, 0x31));
    }
    PointLineTail(line, rayX, rayY, j, width, out, scale, invalid);
}

#endif

// One line of points: x = rayX * z, y = rayY * z, z = d * scale, or the invalid point for d = 0.
void PointLine(const uint16_t* line, const float* rayX, float rayY, uint32_t width, float* out, float scale,
               InvalidPoint invalid) {
#if defined(__x86_64__)
    if (HasAvx2())
        return PointLineAvx2(line, rayX, rayY, width, out, scale, invalid);
#endif
    uint32_t j = 0;
#if defined(__SSE2__)
    // Four pixels at a time, stored as whole vectors.
    const __m128i zero = _mm_setzero_si128();
    const __m128 vScale = _mm_set1_ps(scale);
    const __m128 vRayY = _mm_set1_ps(rayY);
    const __m128 invalidX = _mm_set1_ps(invalid.x), invalidY = _mm_set1_ps(invalid.y),
                 invalidZ = _mm_set1_ps(invalid.z);
    for (; j + 4 <= width; j += 4) {
        const __m128i raw = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + j)), zero);
        const __m128 valid = _mm_castsi128_ps(_mm_cmpgt_epi32(raw, zero));
        const __m128 z = _mm_mul_ps(_mm_cvtepi32_ps(raw), vScale);
        const __m128 x = _mm_mul_ps(_mm_loadu_ps(rayX + j), z);
        const __m128 y = _mm_mul_ps(vRayY, z);
        StoreInterleaved(_mm_or_ps(_mm_and_ps(valid, x), _mm_andnot_ps(valid, invalidX)),
                         _mm_or_ps(_mm_and_ps(valid, y), _mm_andnot_ps(valid, invalidY)),
                         _mm_or_ps(_mm_and_ps(valid, z), _mm_andnot_ps(valid, invalidZ)), out + 3 * j);
    }
#endif
    PointLineTail(line, rayX, rayY, j, width, out, scale, invalid);
}

}  // namespace

void RangeToPointCloud(const RayTables& rays, uint32_t width, uint32_t height, const uint16_t* range,
                       size_t rangeCount, float* points, size_t pointFloats, InvalidPoint invalid) {
    const size_t pixels = static_cast<size_t>(width) * height;
    Require(pixels, rangeCount, "the range plane");
    Require(pixels * 3, pointFloats, "the point cloud part");
    // The rays were computed for the frame size of the acquisition start.
    if (width > rays.width || height > rays.height || rays.x.size() < width || rays.y.size() < height)
        throw std::length_error("Depth processing: the frame is larger than the ray tables.");
    const float scale = RangeScale();
    for (uint32_t i = 0; i < height; ++i)
        PointLine(range + static_cast<size_t>(i) * width, rays.x.data(), rays.y[i], width,
                  points + static_cast<size_t>(i) * width * 3, scale, invalid);
}

namespace {

// Rows of the 3 x 4 matrix applied to one point: each coordinate is
// m[row][0] * x + m[row][1] * y + m[row][2] * z + m[row][3], summed left to right in double.
using Matrix = double[3][4];

void TransformTail(const Matrix& m, float* points, size_t from, size_t pointCount, InvalidPoint invalid) {
    for (size_t p = from; p < pointCount; ++p) {
        float* point = points + 3 * p;
        if (SameAs(point[0], invalid.x) && SameAs(point[1], invalid.y) && SameAs(point[2], invalid.z))
            continue;
        const double x = point[0], y = point[1], z = point[2];
        for (int row = 0; row < 3; ++row)
            point[row] = static_cast<float>(m[row][0] * x + m[row][1] * y + m[row][2] * z + m[row][3]);
    }
}

#if defined(__x86_64__)
// SameAs for four lanes: equal, or both NaN.
inline __m128 Same(__m128 value, __m128 invalid) {
    return _mm_or_ps(_mm_cmpeq_ps(value, invalid),
                     _mm_and_ps(_mm_cmpunord_ps(value, value), _mm_cmpunord_ps(invalid, invalid)));
}

// Four points at a time in four-lane doubles, with the same operations in the same order as
// the scalar rule (no fused multiply-add), so the results are identical.
__attribute__((target("avx2"))) void TransformAvx2(const Matrix& m, float* points, size_t pointCount,
                                                   InvalidPoint invalid) {
    __m256d c[3][4];
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            c[row][col] = _mm256_set1_pd(m[row][col]);
    const __m128 invalidX = _mm_set1_ps(invalid.x), invalidY = _mm_set1_ps(invalid.y),
                 invalidZ = _mm_set1_ps(invalid.z);
    size_t p = 0;
    for (; p + 4 <= pointCount; p += 4) {
        float* const at = points + 3 * p;
        __m128 x, y, z;
        LoadInterleaved(at, x, y, z);
        const __m128 invalidPoint = _mm_and_ps(_mm_and_ps(Same(x, invalidX), Same(y, invalidY)), Same(z, invalidZ));
        const __m256d dx = _mm256_cvtps_pd(x), dy = _mm256_cvtps_pd(y), dz = _mm256_cvtps_pd(z);
        __m128 moved[3];
        for (int row = 0; row < 3; ++row) {
            const __m256d sum = _mm256_add_pd(
                _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(c[row][0], dx), _mm256_mul_pd(c[row][1], dy)),
                              _mm256_mul_pd(c[row][2], dz)),
                c[row][3]);
            moved[row] = _mm256_cvtpd_ps(sum);
        }
        StoreInterleaved(_mm_blendv_ps(moved[0], x, invalidPoint), _mm_blendv_ps(moved[1], y, invalidPoint),
                         _mm_blendv_ps(moved[2], z, invalidPoint), at);
    }
    TransformTail(m, points, p, pointCount, invalid);
}
#endif

}  // namespace

void TransformPoints(const Transform& t, float* points, size_t pointCount, InvalidPoint invalid) {
    const double cx = std::cos(t.rotationX * kDegreesToRadians), sx = std::sin(t.rotationX * kDegreesToRadians);
    const double cy = std::cos(t.rotationY * kDegreesToRadians), sy = std::sin(t.rotationY * kDegreesToRadians);
    const double cz = std::cos(t.rotationZ * kDegreesToRadians), sz = std::sin(t.rotationZ * kDegreesToRadians);
    // Rz * Ry * Rx, written out; the translation is the last column.
    const Matrix m = {
        {cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx, t.translationX},
        {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx, t.translationY},
        {-sy, cy * sx, cy * cx, t.translationZ},
    };
#if defined(__x86_64__)
    if (HasAvx2())
        return TransformAvx2(m, points, pointCount, invalid);
#endif
    TransformTail(m, points, 0, pointCount, invalid);
}

void UseBaselineInstructionsOnly(bool only) { baselineOnly.store(only, std::memory_order_relaxed); }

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
    // The table pointer is taken once: the loop is two loads and a store per pixel.
    const uint16_t* const lookUp = table.data();
    for (size_t k = 0; k < count; ++k)
        out[k] = lookUp[intensity[k]];
}

namespace {

// The exponent n of a scale 2^n, or -1 for any other scale.
int PowerOfTwo(uint32_t scale) {
    if (scale == 0 || (scale & (scale - 1)) != 0)
        return -1;
    int n = 0;
    while ((scale >> n) != 1)
        ++n;
    return n;
}

}  // namespace

void ComputeConfidence(uint32_t scale, const uint16_t* intensity, const uint16_t* range, uint16_t* out, size_t count,
                       size_t outCapacity) {
    Require(count, outCapacity, "the confidence part");
    if (scale == 0) {
        for (size_t k = 0; k < count; ++k)
            out[k] = range[k] == 0 || intensity[k] == 0 ? 0 : 65535;
        return;
    }
    const int n = PowerOfTwo(scale);
    if (n >= 5) {
        // 16 / 2^n * v is v / 2^s exactly (s = n - 4), and rounding it half away from zero is
        // ((v >> (s - 1)) + 1) >> 1; from n = 21 on every value rounds to 0.
        const int shift = std::min(n - 5, 16);
        for (size_t k = 0; k < count; ++k) {
            const uint16_t value = static_cast<uint16_t>(((intensity[k] >> shift) + 1) >> 1);
            out[k] = range[k] != 0 ? value : 0;
        }
        return;
    }
    if (n >= 0) {
        // 16 / 2^n * v is v * 2^(4 - n) exactly: a saturated shift.
        const int shift = 4 - n;
        for (size_t k = 0; k < count; ++k) {
            const uint32_t value = std::min<uint32_t>(static_cast<uint32_t>(intensity[k]) << shift, 65535u);
            out[k] = range[k] != 0 ? static_cast<uint16_t>(value) : 0;
        }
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
