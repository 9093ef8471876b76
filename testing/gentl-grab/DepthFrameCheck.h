// Checks the parts of one depth frame against the scene the camera looks at: the range
// (16-bit values or a point cloud whose z is the scene's distance within the 16-bit
// range resolution and whose x and y lie on the pixel's ray), the intensity and the
// confidence computed from it.
#pragma once

#include "DepthScene.h"
#include "FrameParts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gentl_grab {

// Millimetres per unit of a 16-bit range value (the float nearest 10000 / 65535).
constexpr float kMillimetresPerRangeUnit = 0.15259022f;

struct Point3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct DepthFrameVerdict {
    // Empty when every part holds what the scene makes; else the first fault found.
    std::string fault;
    uint64_t wrongPixels = 0;
    bool ok() const { return fault.empty(); }
};

// Every part must be one of the producer's (range, intensity, confidence) with a format
// it writes, all of one width and height, and at least `requiredPurposes` of them present
// (purpose IDs).
DepthFrameVerdict CheckDepthFrame(const std::vector<PartView>& parts, const DepthScene& scene,
                                  const std::vector<uint64_t>& requiredPurposes);

// The point-cloud point of a pixel, false when the frame has no point cloud or the pixel
// is outside it.
bool PointAt(const std::vector<PartView>& parts, uint32_t line, uint32_t column, Point3& point);

}  // namespace gentl_grab
