// The generic camera's frames: Width x Height pixels of the PixelFormat register, filled
// with the block's pattern (StreamPattern.h).
#pragma once

#include <vector>

#include "FrameSource.h"

namespace camsim {

class PatternFrameSource : public FrameSource {
public:
    FrameImage Render(const CameraModel& model, std::uint64_t blockId) override;

private:
    // Payload buffers, reused once the resend history has let go of them.
    std::vector<std::shared_ptr<std::vector<std::uint8_t>>> buffers_;
};

}  // namespace camsim
