/*
 * Builds a GenDC descriptor as a little-endian byte image in bytes_. Container, component and part
 * headers are appended in call order, and each append patches the parent's offset slot and the
 * container's size fields. componentIndex_ and partIndex_ count what has been added against the
 * declared counts; the logic_error checks and componentOffset's bounds rest on them. When the last
 * part of the last component arrives, layOutData places every part's data behind the descriptor
 * and sums the data size. write copies the finished image per frame and patches ID, flag and
 * timestamps into the copy only.
 */
#include "host/GenDCDescriptorBuilder.h"

#include "host/LittleEndian.h"
#include "host/PartDataSize.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace ProducerHost {

namespace {

// Reserved up front so typical descriptors grow without reallocating.
constexpr size_t kMinimumCapacity = 1024;

// Container header.
constexpr uint16_t kContainerHeaderType = 0x1000;
constexpr uint8_t kSignature[4] = {'G', 'N', 'D', 'C'};
constexpr uint8_t kVersionMajor = 1;
constexpr uint8_t kVersionMinor = 1;
constexpr uint8_t kVersionSubMinor = 0;
constexpr uint16_t kFlagSetByWrite = 0x0001;
// The container header is these 56 fixed bytes followed by one 8-byte offset slot per component,
// so the slots begin at ComponentOffsets.
constexpr size_t kContainerHeaderFixedSize = 56;
namespace Container {
constexpr size_t Signature = 0;
constexpr size_t VersionMajor = 4;
constexpr size_t VersionMinor = 5;
constexpr size_t VersionSubMinor = 6;
constexpr size_t HeaderType = 8;
constexpr size_t Flags = 10;
constexpr size_t HeaderSize = 12;
constexpr size_t Id = 16;
constexpr size_t DataSize = 32;
constexpr size_t DataOffset = 40;
constexpr size_t DescriptorSize = 48;
constexpr size_t ComponentCount = 52;
constexpr size_t ComponentOffsets = 56;
}  // namespace Container

// Component header.
constexpr uint16_t kComponentHeaderType = 0x2000;
// Likewise 48 fixed bytes, then one 8-byte offset slot per part starting at PartOffsets.
constexpr size_t kComponentHeaderFixedSize = 48;
namespace Component {
constexpr size_t HeaderType = 0;
constexpr size_t HeaderSize = 4;
constexpr size_t RegionOffsetX = 16;
constexpr size_t RegionOffsetY = 20;
constexpr size_t Timestamp = 24;
constexpr size_t TypeId = 32;
constexpr size_t Format = 40;
constexpr size_t PartCount = 46;
constexpr size_t PartOffsets = 48;
}  // namespace Component

// 2D part header.
constexpr uint16_t kPart2DHeaderType = 0x4200;
constexpr size_t kPart2DHeaderSize = 56;
namespace Part {
constexpr size_t HeaderType = 0;
constexpr size_t HeaderSize = 4;
constexpr size_t Format = 8;
constexpr size_t FlowOffset = 16;
constexpr size_t DataSize = 24;
constexpr size_t DataOffset = 32;
constexpr size_t SizeX = 40;
constexpr size_t SizeY = 44;
constexpr size_t PaddingX = 48;
constexpr size_t PaddingY = 50;
}  // namespace Part

constexpr size_t kOffsetSlotSize = 8;

// Header size fields hold only the low 16 bits of the size.
uint32_t headerSizeField(uint64_t size) { return static_cast<uint32_t>(size & 0xFFFF); }

}  // namespace

void GenDCDescriptorBuilder::beginContainer(uint32_t componentCount) {
    componentIndex_ = 0;
    componentCount_ = componentCount;
    partIndex_ = 0;
    partCount_ = 0;
    bytes_.clear();
    bytes_.reserve(kMinimumCapacity);

    // An empty container still reserves one offset slot.
    const uint64_t headerSize = kContainerHeaderFixedSize + kOffsetSlotSize * std::max<uint64_t>(componentCount, 1);
    bytes_.resize(headerSize, 0);
    std::memcpy(bytes_.data() + Container::Signature, kSignature, sizeof kSignature);
    bytes_[Container::VersionMajor] = kVersionMajor;
    bytes_[Container::VersionMinor] = kVersionMinor;
    bytes_[Container::VersionSubMinor] = kVersionSubMinor;
    storeLittleEndian<uint16_t>(bytes_, Container::HeaderType, kContainerHeaderType);
    storeLittleEndian<uint32_t>(bytes_, Container::HeaderSize, headerSizeField(headerSize));
    // DescriptorSize is rewritten after every append, so it always equals bytes_.size(), the
    // descriptor as built so far.
    storeLittleEndian<uint32_t>(bytes_, Container::DescriptorSize, static_cast<uint32_t>(bytes_.size()));
    storeLittleEndian<uint32_t>(bytes_, Container::ComponentCount, componentCount);
}

void GenDCDescriptorBuilder::addComponent(uint16_t partCount, uint32_t format, uint64_t typeId, uint32_t regionOffsetX,
                                          uint32_t regionOffsetY) {
    if (componentIndex_ >= componentCount_)
        throw std::logic_error("Every declared GenDC component has been added.");
    // A new component may start only once the previous one has received all its declared parts.
    if (partIndex_ != partCount_)
        throw std::logic_error("The previous GenDC component still lacks parts.");
    partIndex_ = 0;
    partCount_ = partCount;

    // The new header starts at the current end, and that offset goes into the next free slot of
    // the container header.
    const uint64_t offset = bytes_.size();
    storeLittleEndian<uint64_t>(bytes_, Container::ComponentOffsets + kOffsetSlotSize * componentIndex_, offset);
    // Two parts give 48 + 2 * 8 = 64 bytes.
    const uint64_t headerSize = kComponentHeaderFixedSize + kOffsetSlotSize * uint64_t{partCount};
    bytes_.resize(offset + headerSize, 0);
    storeLittleEndian<uint16_t>(bytes_, offset + Component::HeaderType, kComponentHeaderType);
    storeLittleEndian<uint32_t>(bytes_, offset + Component::HeaderSize, headerSizeField(headerSize));
    storeLittleEndian<uint32_t>(bytes_, offset + Component::RegionOffsetX, regionOffsetX);
    storeLittleEndian<uint32_t>(bytes_, offset + Component::RegionOffsetY, regionOffsetY);
    storeLittleEndian<uint64_t>(bytes_, offset + Component::TypeId, typeId);
    storeLittleEndian<uint32_t>(bytes_, offset + Component::Format, format);
    storeLittleEndian<uint16_t>(bytes_, offset + Component::PartCount, partCount);
    storeLittleEndian<uint32_t>(bytes_, Container::DescriptorSize, static_cast<uint32_t>(bytes_.size()));
    // The data start right behind the descriptor, so DataOffset moves with every append and is
    // final after the last header.
    storeLittleEndian<uint64_t>(bytes_, Container::DataOffset, bytes_.size());
    ++componentIndex_;
}

void GenDCDescriptorBuilder::addPart(uint32_t pixelFormat, uint32_t width, uint32_t height, uint16_t paddingX,
                                     uint16_t paddingY) {
    // componentIndex_ == 0 means no component exists yet. Parts always go to the most recently
    // added component.
    if (componentIndex_ == 0 || partIndex_ >= partCount_)
        throw std::logic_error("The current GenDC component has all its parts.");

    const uint64_t component = componentOffset(componentIndex_ - 1);
    const uint64_t offset = bytes_.size();
    // The slot is patched and the header appended before the height and format checks. A throw
    // below therefore leaves both in place while partIndex_ stays unchanged.
    storeLittleEndian<uint64_t>(bytes_, component + Component::PartOffsets + kOffsetSlotSize * partIndex_, offset);
    bytes_.resize(offset + kPart2DHeaderSize, 0);
    storeLittleEndian<uint32_t>(bytes_, Container::DescriptorSize, static_cast<uint32_t>(bytes_.size()));
    storeLittleEndian<uint64_t>(bytes_, Container::DataOffset, bytes_.size());

    if (height > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        throw std::runtime_error(
            "The unsigned height parameter value exceeds the maximum allowed value. Probably a negative value has "
            "been passed.");
    // The free function partDataSize in ProducerHost, not the member of the same name; it may
    // throw for a pixel format without a known size.
    const uint64_t dataSize = ProducerHost::partDataSize(pixelFormat, width, height, paddingX, paddingY);

    storeLittleEndian<uint16_t>(bytes_, offset + Part::HeaderType, kPart2DHeaderType);
    storeLittleEndian<uint32_t>(bytes_, offset + Part::HeaderSize, static_cast<uint32_t>(kPart2DHeaderSize));
    storeLittleEndian<uint32_t>(bytes_, offset + Part::Format, pixelFormat);
    storeLittleEndian<uint64_t>(bytes_, offset + Part::DataSize, dataSize);
    storeLittleEndian<uint32_t>(bytes_, offset + Part::SizeX, width);
    storeLittleEndian<uint32_t>(bytes_, offset + Part::SizeY, height);
    storeLittleEndian<uint16_t>(bytes_, offset + Part::PaddingX, paddingX);
    storeLittleEndian<uint16_t>(bytes_, offset + Part::PaddingY, paddingY);

    ++partIndex_;
    // Layout runs only when both declared counts are met. With zero declared components addPart
    // always throws, so the data size stays 0.
    if (componentIndex_ == componentCount_ && partIndex_ == partCount_)
        layOutData();
}

// The parts' data follow the descriptor back to back, in descriptor order.
void GenDCDescriptorBuilder::layOutData() {
    uint64_t total = 0;
    // Offsets count from the container start. A 200-byte descriptor with parts of 1000 and 500
    // bytes gives data offsets 200 and 1200 and a total of 1500.
    uint64_t running = bytes_.size();
    for (uint64_t c = 0; c < componentCount_; ++c) {
        const uint64_t component = componentOffset(c);
        const uint16_t parts = loadLittleEndian<uint16_t>(bytes_, component + Component::PartCount);
        for (uint64_t p = 0; p < parts; ++p) {
            const uint64_t part = partOffset(c, p);
            const uint64_t size = loadLittleEndian<uint64_t>(bytes_, part + Part::DataSize);
            storeLittleEndian<uint64_t>(bytes_, part + Part::DataOffset, running);
            // The flow offset gets the same value as the data offset.
            storeLittleEndian<uint64_t>(bytes_, part + Part::FlowOffset, running);
            // Sizes near the 64-bit range must not wrap into a small payload.
            if (__builtin_add_overflow(total, size, &total) || __builtin_add_overflow(running, size, &running))
                throw std::runtime_error("Payload size exceeds the 64-bit range.");
        }
    }
    storeLittleEndian<uint64_t>(bytes_, Container::DataSize, total);
}

uint64_t GenDCDescriptorBuilder::dataSize() const {
    // Gives 0 before beginContainer or after reset, and stays 0 until layOutData has run.
    return bytes_.empty() ? 0 : loadLittleEndian<uint64_t>(bytes_, Container::DataSize);
}

uint64_t GenDCDescriptorBuilder::componentOffset(uint64_t component) const {
    // Only components already added have a filled slot; the slots after them are still zero.
    if (component >= componentIndex_)
        throw std::out_of_range("No such GenDC component.");
    return loadLittleEndian<uint64_t>(bytes_, Container::ComponentOffsets + kOffsetSlotSize * component);
}

uint64_t GenDCDescriptorBuilder::partOffset(uint64_t component, uint64_t part) const {
    const uint64_t header = componentOffset(component);
    if (part >= loadLittleEndian<uint16_t>(bytes_, header + Component::PartCount))
        throw std::out_of_range("No such GenDC part.");
    const uint64_t offset = loadLittleEndian<uint64_t>(bytes_, header + Component::PartOffsets + kOffsetSlotSize * part);
    // Offset 0 is the container header: the slot of a part not added yet.
    if (offset == 0)
        throw std::out_of_range("No such GenDC part.");
    return offset;
}

uint64_t GenDCDescriptorBuilder::partDataSize(uint64_t component, uint64_t part) const {
    return loadLittleEndian<uint64_t>(bytes_, partOffset(component, part) + Part::DataSize);
}

uint64_t GenDCDescriptorBuilder::partDataOffset(uint64_t component, uint64_t part) const {
    return loadLittleEndian<uint64_t>(bytes_, partOffset(component, part) + Part::DataOffset);
}

uint8_t* GenDCDescriptorBuilder::partDataPointer(uint64_t component, uint64_t part, uint8_t* base) const {
    const uint64_t offset = partDataOffset(component, part);
    return base ? base + offset : nullptr;
}

void GenDCDescriptorBuilder::write(gsl::span<uint8_t> destination, uint64_t containerId, uint64_t timestamp,
                                   bool flag) const {
    if (bytes_.empty())
        throw std::out_of_range("There is no GenDC descriptor to write.");
    if (destination.size() < bytes_.size())
        throw std::out_of_range("The GenDC descriptor does not fit its destination.");
    // Only the descriptor bytes are copied; the rest of the destination keeps its contents.
    std::memcpy(destination.data(), bytes_.data(), bytes_.size());

    storeLittleEndian<uint64_t>(destination, Container::Id, containerId);
    uint16_t flags = loadLittleEndian<uint16_t>(bytes_, Container::Flags);
    // Only bit 0 follows `flag`; the other bits keep their built values.
    flags = flag ? (flags | kFlagSetByWrite) : (flags & ~kFlagSetByWrite);
    storeLittleEndian<uint16_t>(destination, Container::Flags, flags);
    // The declared count is used, so slots of components never added are read as well and skipped
    // below.
    const uint32_t components = loadLittleEndian<uint32_t>(bytes_, Container::ComponentCount);
    for (uint64_t c = 0; c < components; ++c) {
        const uint64_t header = loadLittleEndian<uint64_t>(bytes_, Container::ComponentOffsets + kOffsetSlotSize * c);
        // A configuration that failed part-way has slots of components never added.
        if (header != 0)
            storeLittleEndian<uint64_t>(destination, header + Component::Timestamp, timestamp);
    }
}

void GenDCDescriptorBuilder::reset() {
    // Unlike beginContainer, nothing is reserved here. With bytes_ empty, dataSize gives 0 and
    // write throws.
    componentIndex_ = 0;
    componentCount_ = 0;
    partIndex_ = 0;
    partCount_ = 0;
    bytes_.clear();
}

}  // namespace ProducerHost
