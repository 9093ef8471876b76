// Buffers for the camera's grab callback made in the test: the parts of a synthetic frame
// as the consumer helper describes them, and small range parts of chosen depths.
#pragma once

#include "SyntheticFrame.h"

#include <GrabResources.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace data_layer_tests {

using GenTLConsumerImplHelper::GrabResult;
using GenTLConsumerImplHelper::PartInfo;

inline PartInfo partInfoOf(const gentl_grab::PartView& view)
{
    PartInfo part;
    part.base = const_cast<uint8_t*>(view.data);
    part.dataSize = view.size;
    part.width = view.width;
    part.height = view.height;
    part.dataFormat = view.pixelFormat;
    part.dataPurposeId = view.purposeId;
    return part;
}

inline std::vector<PartInfo> partsOf(const synthetic_frames::SyntheticFrame& frame)
{
    std::vector<PartInfo> parts;
    for (const gentl_grab::PartView& view : frame.parts()) {
        parts.push_back(partInfoOf(view));
    }
    return parts;
}

inline GrabResult completeBuffer(uint64_t timestamp = 0)
{
    GrabResult result;
    result.status = GenTLConsumerImplHelper::Ok;
    result.timestamp = timestamp;
    return result;
}

// A range part and a Mono16 intensity part of width x height pixels whose points have the
// z that `depthAt(col, row)` gives (x and y 1 and 2); the parts point into this object.
class DepthParts {
public:
    DepthParts(uint32_t width, uint32_t height, const std::function<float(uint32_t, uint32_t)>& depthAt)
        : width_(width), height_(height), points_(size_t{3} * width * height), intensity_(size_t{width} * height)
    {
        for (uint32_t row = 0; row < height; ++row) {
            for (uint32_t col = 0; col < width; ++col) {
                float* point = &points_[3 * (size_t{row} * width + col)];
                point[0] = 1.0f;
                point[1] = 2.0f;
                point[2] = depthAt(col, row);
            }
        }
    }

    std::vector<PartInfo> parts() const
    {
        PartInfo range;
        range.base = const_cast<float*>(points_.data());
        range.dataSize = points_.size() * sizeof(float);
        range.width = width_;
        range.height = height_;
        range.dataFormat = gentl_grab::PartFormat::Coord3D_ABC32f;
        PartInfo intensity = range;
        intensity.base = const_cast<uint16_t*>(intensity_.data());
        intensity.dataSize = intensity_.size() * sizeof(uint16_t);
        intensity.dataFormat = gentl_grab::PartFormat::Mono16;
        return {range, intensity};
    }
    const float* points() const { return points_.data(); }

private:
    uint32_t width_;
    uint32_t height_;
    std::vector<float> points_;
    std::vector<uint16_t> intensity_;
};

}  // namespace data_layer_tests
