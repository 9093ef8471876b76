/*
 * Converts float RGBA colours into one byte per channel. With SSE2, four points (sixteen channels)
 * are handled per step, and a scalar loop covers what is left or all channels when SSE2 is absent.
 * Both paths clamp to [0, 1], scale by 255 and round half up.
 */
#include "PointColorBytes.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

uint8_t toByte(float channel) {
    // std::max(0.0f, NaN) is 0.
    return static_cast<uint8_t>(std::min(1.0f, std::max(0.0f, channel)) * 255.0f + 0.5f);
}

}  // namespace

void toColorBytes(const osg::Vec4Array& colors, size_t count, osg::Vec4ubArray& bytes) {
    bytes.resize(count);
    if (count == 0) {
        return;
    }
    const float* in = colors.front().ptr();
    uint8_t* out = bytes.front().ptr();
    // Channels are counted, not points: 4 per colour.
    const size_t channels = 4 * count;
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen channels a step: a frame's colours are converted on the GUI thread.
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(255.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const auto scaled = [&](const float* from) {
        // maxps gives its second operand where the first is NaN: 0.
        const __m128 clamped = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(from), zero), one);
        // Truncation after adding 0.5 rounds half up for these non-negative values, as toByte
        // does.
        return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, scale), half));
    };
    for (; i + 16 <= channels; i += 16) {
        // The two packs narrow the results to 16 bits and then to unsigned bytes. The values are
        // already in 0..255, so neither saturation changes them.
        const __m128i low = _mm_packs_epi32(scaled(in + i), scaled(in + i + 4));
        const __m128i high = _mm_packs_epi32(scaled(in + i + 8), scaled(in + i + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
#endif
    // Finishes the channels left over from the vector loop. For example, 5 colours give 20
    // channels: 16 are done by vector and 4 here.
    for (; i < channels; ++i) {
        out[i] = toByte(in[i]);
    }
}
