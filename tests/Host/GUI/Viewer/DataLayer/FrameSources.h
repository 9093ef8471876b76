// Small hand-made frames for the frame model's tests: a point part whose z values a test
// chooses pixel by pixel, and a frame built from it.
#pragma once

#include "DepthDataSet.h"

#include <boost/make_shared.hpp>

#include <cmath>
#include <cstdint>
#include <vector>

namespace frame_sources {

// x = 1, y = 2 and the given z per pixel, in pixel order.
inline std::vector<float> pointsWithZ(const std::vector<float>& z) {
    std::vector<float> points;
    for (const float value : z)
        points.insert(points.end(), {1.0f, 2.0f, value});
    return points;
}

struct Range {
    float depthMin = 0.0f;
    float depthMax = 13325.0f;
    float invalidValue = 0.0f;
};

// A frame of the given z values, without intensity and confidence.
inline DepthDataSetPtr frameOfZ(uint64_t width, uint64_t height, const std::vector<float>& z, Range range = {}) {
    const std::vector<float> points = pointsWithZ(z);
    return boost::make_shared<DepthDataSet>(width, height, nullptr, DepthDataSet::ConfidenceSource{}, points.data(),
                                            range.depthMin, range.depthMax, range.invalidValue);
}

inline const float kNaN = std::nanf("");
inline const float kInfinity = INFINITY;

}  // namespace frame_sources
