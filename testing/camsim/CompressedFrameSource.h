// Compressed transfer: with the compression register map's mode at 1 or 2 the camera sends
// each frame of its plain source as a chunk payload whose one chunk is the frame coded by
// the test encoder with the camera's own descriptor. A camera switched on without a
// descriptor of the tester's advertises its own; a tester's descriptor is advertised as
// given while frames stay coded with the camera's own (a mismatch a host must notice).
// Frames the coder cannot take (samples wider than 8 bits, fewer lines than the coder's
// rows) go out plain.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "FrameSource.h"
#include "MakerRegisters.h"

namespace camsim {

// GVSP payload type of a compressed frame: an image in extended chunk mode.
constexpr std::uint16_t kPayloadTypeImageExtendedChunk = 0x4001;

bool CompressedTransferOn(const CompressionSettings& settings);

// The camera's own descriptor: 8-bit symbols, two uniform coding tables.
const std::vector<std::uint8_t>& OwnCompressionDescriptor();

// The map as the camera shows it: its own descriptor when switched on without one, and a
// compressed payload size (unless set) that holds any coded frame of `imageSize` bytes.
CompressionSettings EffectiveCompression(const CompressionSettings& settings, std::uint32_t imageSize);

class CompressedFrameSource : public FrameSource {
public:
    explicit CompressedFrameSource(std::unique_ptr<FrameSource> plain);
    FrameImage Render(const CameraModel& model, std::uint64_t blockId) override;

private:
    std::unique_ptr<FrameSource> plain_;
};

}  // namespace camsim
