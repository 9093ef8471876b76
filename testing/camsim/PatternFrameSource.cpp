/*
 * Renders frames whose payload is a buffer of PayloadSize bytes filled with the block's pattern,
 * labelled with the PixelFormat, Width and Height registers. MakeFrameSource chooses the scene
 * source when the model has Nivra settings and this pattern source otherwise.
 */
#include "PatternFrameSource.h"

#include "CameraFeatures.h"
#include "StreamPattern.h"
#include "nivra/NivraFrameSource.h"

namespace camsim {

FrameImage PatternFrameSource::Render(const CameraModel& model, std::uint64_t blockId) {
    FrameImage image;
    image.pixelFormat = model.Peek(device_register::kPixelFormat);
    image.width = model.Peek(device_register::kWidth);
    image.height = model.Peek(device_register::kHeight);
    const std::size_t size = std::size_t{model.Peek(device_register::kPayloadSize)};

    std::shared_ptr<std::vector<std::uint8_t>> buffer;
    // A buffer held only by buffers_ (use_count 1) is free; buffers still held by an earlier
    // FrameImage are skipped. A new buffer is added when none is free, so the pool grows to the
    // largest number of frames held at once.
    for (auto& candidate : buffers_) {
        if (candidate.use_count() == 1) {
            buffer = candidate;
            break;
        }
    }
    if (!buffer) {
        buffer = std::make_shared<std::vector<std::uint8_t>>();
        buffers_.push_back(buffer);
    }
    buffer->resize(size);
    pattern::FillPattern(blockId, buffer->data(), buffer->size());
    image.payload = buffer;
    return image;
}

std::unique_ptr<FrameSource> MakeFrameSource(const CameraModel& model) {
    if (model.Nivra() != nullptr) return std::make_unique<NivraFrameSource>(model.Settings().nivra.scene);
    return std::make_unique<PatternFrameSource>();
}

}  // namespace camsim
