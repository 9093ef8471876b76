#include "CompressedFrameSource.h"

#include <algorithm>
#include <exception>

#include "CompressionEncoder.h"

namespace camsim {
namespace {

namespace E = CompressionEncoder;

// Coder regions (2 x 2) to coding tables.
const std::vector<std::uint8_t> kMapping{0, 1, 1, 0};

E::Descriptor OwnDescriptor() {
    E::Descriptor descriptor;  // 8-bit symbols, 10-bit range, 2 x 2 regions of 4 states
    descriptor.tables = {E::UniformTable(descriptor.shape), E::UniformTable(descriptor.shape)};
    return descriptor;
}

const E::Descriptor& CameraDescriptor() {
    static const E::Descriptor descriptor = OwnDescriptor();
    return descriptor;
}

// Pixel formats whose samples are whole bytes the coder takes as they are.
bool HasEightBitSamples(std::uint32_t pixelFormat) {
    switch (pixelFormat) {
    case 0x01080001:  // Mono8
    case 0x01080008:  // BayerGR8
    case 0x01080009:  // BayerRG8
    case 0x0108000A:  // BayerGB8
    case 0x0108000B:  // BayerBG8
    case 0x0210003B:  // YCbCr422_8
    case 0x02100043:  // YCbCr422_8_CbYCrY
    case 0x02180014:  // RGB8
    case 0x02180015:  // BGR8
        return true;
    default:
        return false;
    }
}

}  // namespace

bool CompressedTransferOn(const CompressionSettings& settings) {
    return settings.layout != MakerLayout::Absent && (settings.mode == 1 || settings.mode == 2);
}

const std::vector<std::uint8_t>& OwnCompressionDescriptor() {
    static const std::vector<std::uint8_t> bytes = CameraDescriptor().Serialize();
    return bytes;
}

CompressionSettings EffectiveCompression(const CompressionSettings& settings, std::uint32_t imageSize) {
    CompressionSettings effective = settings;
    if (!CompressedTransferOn(settings)) return effective;
    if (effective.descriptor.empty()) effective.descriptor = OwnCompressionDescriptor();
    if (!effective.payloadSize) {
        // Uniform 8-bit tables code a sample in 8 bits; beside the samples a payload holds
        // the coder states, the last lines, word padding per line group, the info record
        // and the chunk tag. An eighth more and 4 KiB hold all of it.
        const std::uint64_t bound = std::uint64_t{imageSize} + imageSize / 8 + 4096;
        effective.payloadSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(bound, 0xFFFFFFFFu));
    }
    return effective;
}

CompressedFrameSource::CompressedFrameSource(std::unique_ptr<FrameSource> plain) : plain_(std::move(plain)) {}

FrameImage CompressedFrameSource::Render(const CameraModel& model, std::uint64_t blockId) {
    FrameImage image = plain_->Render(model, blockId);
    if (!CompressedTransferOn(model.Settings().compression) || !image.payload ||
        !HasEightBitSamples(image.pixelFormat))
        return image;

    E::Image plain;
    plain.pixelFormat = image.pixelFormat;
    plain.width = image.width;
    plain.height = image.height;
    plain.offsetX = image.offsetX;
    plain.offsetY = image.offsetY;
    if (std::uint64_t{plain.LineLength()} * plain.height != image.payload->size()) return image;
    plain.bytes = *image.payload;
    try {
        const E::CompressedChunk chunk = E::EncodeImage(CameraDescriptor(), kMapping, plain);
        image.payload = std::make_shared<const std::vector<std::uint8_t>>(
            E::BuildChunkPayload({E::Chunk{E::CompressedChunkId, chunk.Serialize()}}, false));
        image.payloadType = kPayloadTypeImageExtendedChunk;
    } catch (const std::exception&) {
        // Too few lines for the coder: the frame goes out plain.
    }
    return image;
}

}  // namespace camsim
