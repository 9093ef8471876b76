// Builds the descriptor of a GenDC container (GenDC 1.1): a container header, one
// component header per component and one 2D part header per part, followed in the
// buffer by the parts' data back to back in descriptor order.
//
// Headers are appended in order: beginContainer, then for every component addComponent
// and its addPart calls. When the last part of the last component is added, every
// part's data offset is laid out behind the descriptor. The bytes are built once per
// configuration; write() copies them out per frame and stamps the frame's values into
// the copy only.
#pragma once

#include <gsl/span>

#include <cstdint>
#include <vector>

namespace ProducerHost {

class GenDCDescriptorBuilder {
public:
    void beginContainer(uint32_t componentCount);
    // Throws std::logic_error when every declared component has been added or the
    // previous component still lacks parts.
    void addComponent(uint16_t partCount, uint32_t format, uint64_t typeId, uint32_t regionOffsetX,
                      uint32_t regionOffsetY);
    // Throws std::runtime_error for a height above the signed 32-bit range or a pixel
    // format without a known size (the part's header bytes stay appended), and
    // std::logic_error when the current component has all its parts.
    void addPart(uint32_t pixelFormat, uint32_t width, uint32_t height, uint16_t paddingX, uint16_t paddingY);

    // Bytes of the whole descriptor.
    uint64_t descriptorSize() const { return bytes_.size(); }
    // The container's data size field: the sum of the parts' data sizes.
    uint64_t dataSize() const;
    // Throw std::out_of_range for a part that has not been added.
    uint64_t partDataSize(uint64_t component, uint64_t part) const;
    // From the container start.
    uint64_t partDataOffset(uint64_t component, uint64_t part) const;
    // base + the part's data offset; null for a null base.
    uint8_t* partDataPointer(uint64_t component, uint64_t part, uint8_t* base) const;

    // Copies the descriptor to the start of `destination` and sets, in the copy, the
    // container ID, bit 0 of the flags to `flag` and every component's timestamp.
    // Throws std::out_of_range when there is no descriptor or it does not fit.
    void write(gsl::span<uint8_t> destination, uint64_t containerId, uint64_t timestamp, bool flag) const;

    void reset();

private:
    uint64_t componentOffset(uint64_t component) const;
    uint64_t partOffset(uint64_t component, uint64_t part) const;
    void layOutData();

    uint64_t componentIndex_ = 0;
    uint64_t componentCount_ = 0;
    uint64_t partIndex_ = 0;
    uint64_t partCount_ = 0;
    std::vector<uint8_t> bytes_;
};

}  // namespace ProducerHost
