// The Nivra camera's frames: the planes that ComponentEnable leaves on, rendered from the
// scene at the size the region registers give. The scene does not move, so a frame is
// rendered again only when the layout changes.
#pragma once

#include "FrameSource.h"

namespace camsim {

class NivraFrameSource : public FrameSource {
public:
    explicit NivraFrameSource(NivraScene scene) : scene_(scene) {}
    FrameImage Render(const CameraModel& model, std::uint64_t blockId) override;

private:
    NivraScene scene_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    bool planes_[2] = {false, false};
    std::shared_ptr<const std::vector<std::uint8_t>> payload_;
};

}  // namespace camsim
