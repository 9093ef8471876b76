// How a depth becomes the code of a range map: (d - depthMin) x fullScale / (depthMax -
// depthMin), truncated toward zero, with the scale in single precision and the product in
// double precision. Everything the product can be (negative, beyond full scale, infinite
// or NaN) is decided in double before any conversion to an integer.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

class RangeScale {
public:
    // Codes run from 0 to fullScale (255 or 65535).
    RangeScale(float depthMin, float depthMax, uint32_t fullScale)
        : depthMin(depthMin),
          factor(static_cast<double>(static_cast<float>(fullScale) / (depthMax - depthMin))),
          limit(static_cast<double>(fullScale) + 1.0) {}

    // The code of depth d, or kOutOfRange. A product between -1 and 0 truncates to 0. A
    // depth range of zero width scales every depth to an infinity or, at depthMin itself,
    // to NaN: every depth is then out of range.
    int64_t code(float d) const {
        const double scaled = static_cast<double>(d - depthMin) * factor;
        if (!(scaled > -1.0 && scaled < limit))
            return kOutOfRange;
        return static_cast<int64_t>(scaled);
    }

    static constexpr int64_t kOutOfRange = -1;

private:
    float depthMin;
    double factor;
    double limit;
};

// The background of a grey range map: the invalid-data value rounded half away from zero
// and clamped to 0..maxCode; NaN gives 0.
inline uint32_t rangeMapBackground(float invalidValue, uint32_t maxCode) {
    if (std::isnan(invalidValue))
        return 0;
    const double rounded = std::round(static_cast<double>(invalidValue));
    return static_cast<uint32_t>(std::clamp(rounded, 0.0, static_cast<double>(maxCode)));
}
