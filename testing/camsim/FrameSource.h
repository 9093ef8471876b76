// Where the stream's frames come from: a source renders the payload of one block from the
// camera's current settings. The generic camera sends a pattern a receiver can check
// byte for byte, the Nivra camera a scene; a source of compressed payloads (chunk payload
// type, the compression descriptor's layout) fits in beside them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "CameraModel.h"
#include "GvspConstants.h"

namespace camsim {

struct FrameImage {
    std::uint16_t payloadType = gvsp::kPayloadTypeImage;
    std::uint32_t pixelFormat = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t offsetX = 0;
    std::uint32_t offsetY = 0;
    // Shared with the resend history; never changed once rendered.
    std::shared_ptr<const std::vector<std::uint8_t>> payload;
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual FrameImage Render(const CameraModel& model, std::uint64_t blockId) = 0;
};

// The source for the camera the model plays.
std::unique_ptr<FrameSource> MakeFrameSource(const CameraModel& model);

}  // namespace camsim
