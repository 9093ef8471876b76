// The exposure time as cameras often show it, for the value editors' tests: a float
// ExposureTime = 10 × ExposureTimeRaw, whose limits follow the raw integer's and whose alias
// is that integer (the slider editor's control).
#pragma once

#include <GenApi/NodeMapBuilder.h>

#include <cmath>
#include <cstdint>

inline GenApi::CFloatNode& addAliasedExposure(GenApi::CNodeMapBuilder& b, int64_t rawValue, int64_t rawMin,
                                               int64_t rawMax, int64_t rawInc = 1)
{
    GenApi::CIntegerNode& raw = b.Integer("ExposureTimeRaw", rawValue);
    raw.SetLimits(rawMin, rawMax, rawInc);
    GenApi::CFloatNode& exposure = b.Float("ExposureTime");
    exposure.SetSource({[&raw] { return 10.0 * static_cast<double>(raw.GetValue()); },
                        [&raw](double v) { raw.SetValue(std::llround(v / 10.0)); }});
    exposure.SetMinSource([&raw] { return 10.0 * static_cast<double>(raw.GetMin()); });
    exposure.SetMaxSource([&raw] { return 10.0 * static_cast<double>(raw.GetMax()); });
    b.Alias("ExposureTime", "ExposureTimeRaw");
    return exposure;
}
