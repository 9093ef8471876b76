#include "ValidPoints.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ValidPoints {

namespace {

constexpr size_t kPointBytes = 3 * sizeof(float);

float loadFloat(const uint8_t* bytes) {
    float value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

size_t compactScalar(const uint8_t* source, size_t count, float invalid, int32_t firstIndex, osg::Vec3f* points,
                     int32_t* entries) {
    int32_t found = 0;
    for (size_t i = 0; i < count; ++i, source += kPointBytes) {
        const float z = loadFloat(source + 2 * sizeof(float));
        const int32_t valid = static_cast<int32_t>(z == z) & static_cast<int32_t>(z != invalid);
        entries[i] = (firstIndex + found) | (valid - 1);  // -1 for an invalid pixel
        // An invalid pixel's point goes to the slot the next valid one overwrites.
        points[found].set(loadFloat(source), loadFloat(source + sizeof(float)), z);
        found += valid;
    }
    return static_cast<size_t>(found);
}

#if defined(__SSE2__)
// For each 4-bit validity mask: the position of each of the four pixels' points among the
// valid ones, and -1 for the invalid pixels (ORed into the entries).
struct MaskTables {
    alignas(16) std::array<std::array<int32_t, 4>, 16> positions{};
    alignas(16) std::array<std::array<int32_t, 4>, 16> invalid{};
    MaskTables() {
        for (int mask = 0; mask < 16; ++mask) {
            int32_t before = 0;
            for (int i = 0; i < 4; ++i) {
                const bool valid = (mask >> i) & 1;
                positions[mask][i] = before;
                invalid[mask][i] = valid ? 0 : -1;
                before += valid;
            }
        }
    }
};
const MaskTables kMasks;

inline void store(osg::Vec3f* slot, __m128 xyz) { _mm_storeu_ps(reinterpret_cast<float*>(slot), xyz); }
#endif

}  // namespace

size_t compact(const uint8_t* source, size_t count, float invalidValue, int32_t firstIndex, osg::Vec3f* points,
               int32_t* entries) {
    size_t done = 0;
    size_t found = 0;
#if defined(__SSE2__)
    // Four points are 12 floats in three vectors: x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3.
    const __m128 invalid = _mm_set1_ps(invalidValue);
    for (; done + 4 <= count; done += 4, source += 4 * kPointBytes) {
        const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(source));
        const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(source + 16));
        const __m128 c = _mm_loadu_ps(reinterpret_cast<const float*>(source + 32));
        const __m128 z = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)),
                                        _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
        // Ordered (not NaN) and not equal, where "not equal" holds for a NaN invalid value.
        const int mask = _mm_movemask_ps(_mm_and_ps(_mm_cmpord_ps(z, z), _mm_cmpneq_ps(z, invalid)));
        const __m128i position =
            _mm_add_epi32(_mm_set1_epi32(firstIndex + static_cast<int32_t>(found)),
                          _mm_load_si128(reinterpret_cast<const __m128i*>(kMasks.positions[mask].data())));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(entries + done),
                         _mm_or_si128(position, _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                    kMasks.invalid[mask].data()))));
        // Each point as the first three lanes of a 16-byte store; the fourth lane lands in
        // the next slot, which the next store or the spare slots absorb.
        store(points + found, a);
        found += mask & 1;
        store(points + found, _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 3, 3)), b, _MM_SHUFFLE(2, 1, 2, 0)));
        found += (mask >> 1) & 1;
        store(points + found, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 0, 3, 2)));
        found += (mask >> 2) & 1;
        store(points + found, _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 2, 1)));
        found += (mask >> 3) & 1;
    }
#endif
    return found + compactScalar(source, count - done, invalidValue, firstIndex + static_cast<int32_t>(found),
                                 points + found, entries + done);
}

}  // namespace ValidPoints
