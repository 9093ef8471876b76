/*
 * Parses the headers of a GenDC container held in memory: the container header, the component
 * offset table, and each component header with its 2D part headers, all little-endian.
 * readContainer fills a Container and returns an empty string on success, or a short message,
 * usually with the byte offset involved. A Cursor reads fields in sequence and turns any read past
 * its limit into a lasting failure, so each header is read whole and checked once. After the
 * container header, the limit shrinks to descriptorSize, so offsets pointing outside the
 * descriptor are rejected.
 */
#include "GenDCReader.h"

namespace testing_gendc {

namespace {

// Reads unsigned fields in sequence from `at`. After the first short read, ok_ stays false, and
// every later take returns 0 without moving.
class Cursor {
public:
    Cursor(const uint8_t* data, size_t size, size_t at) : data_(data), size_(size), at_(at) {}

    bool ok() const { return ok_; }

    uint64_t take(size_t width) {
        // at_ > size_ is tested first so that size_ - at_ never wraps. For example, with size 10,
        // at 8 and width 4, the remaining 2 is less than 4 and the read fails.
        if (!ok_ || at_ > size_ || size_ - at_ < width) {
            ok_ = false;
            return 0;
        }
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i)
            value |= uint64_t{data_[at_ + i]} << (8 * i);
        at_ += width;
        return value;
    }
    uint8_t u8() { return static_cast<uint8_t>(take(1)); }
    uint16_t u16() { return static_cast<uint16_t>(take(2)); }
    uint32_t u32() { return static_cast<uint32_t>(take(4)); }
    uint64_t u64() { return take(8); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_;
    bool ok_ = true;
};

// Builds messages such as "part header of another type at 312".
std::string at(const char* what, uint64_t offset) { return std::string(what) + " at " + std::to_string(offset); }

// The fields are read in wire order and span 56 bytes, with the reserved fields at offsets 12 and
// 52. Only the type 0x4200 is accepted, and headerSize is not compared with 56. The offset counts
// from the start of the data.
std::string readPart(const uint8_t* data, size_t limit, uint64_t offset, Part2DHeader& part) {
    Cursor c(data, limit, offset);
    part.at = offset;
    part.headerType = c.u16();
    part.flags = c.u16();
    part.headerSize = c.u32();
    part.format = c.u32();
    part.reserved12 = c.u16();
    part.flowId = c.u16();
    part.flowOffset = c.u64();
    part.dataSize = c.u64();
    part.dataOffset = c.u64();
    part.sizeX = c.u32();
    part.sizeY = c.u32();
    part.paddingX = c.u16();
    part.paddingY = c.u16();
    part.reserved52 = c.u32();
    if (!c.ok())
        return at("part header beyond the descriptor", offset);
    if (part.headerType != 0x4200)
        return at("part header of another type", offset);
    return {};
}

// A fixed part of 48 bytes is followed by partCount 8-byte part offsets. Each part is then read at
// its own offset, and the first error is returned as it is.
std::string readComponent(const uint8_t* data, size_t limit, uint64_t offset, ComponentHeader& component) {
    Cursor c(data, limit, offset);
    component.at = offset;
    component.headerType = c.u16();
    component.flags = c.u16();
    component.headerSize = c.u32();
    component.reserved8 = c.u16();
    component.groupId = c.u16();
    component.sourceId = c.u16();
    component.regionId = c.u16();
    component.regionOffsetX = c.u32();
    component.regionOffsetY = c.u32();
    component.timestamp = c.u64();
    component.typeId = c.u64();
    component.format = c.u32();
    component.reserved44 = c.u16();
    component.partCount = c.u16();
    // The c.ok() test stops the loop at the first short read instead of running through every
    // claimed offset.
    for (uint16_t i = 0; i < component.partCount && c.ok(); ++i)
        component.partOffsets.push_back(c.u64());
    if (!c.ok())
        return at("component header beyond the descriptor", offset);
    if (component.headerType != 0x2000)
        return at("component header of another type", offset);
    for (uint64_t partOffset : component.partOffsets) {
        Part2DHeader part;
        const std::string error = readPart(data, limit, partOffset, part);
        if (!error.empty())
            return error;
        component.parts.push_back(part);
    }
    return {};
}

}  // namespace

std::string readContainer(const uint8_t* data, size_t size, Container& container) {
    // The container is reset first because the lists below are filled by push_back; on error it
    // keeps whatever was read up to that point.
    container = Container{};
    Cursor c(data, size, 0);
    // The container header spans 56 bytes, which is why the offset table starts at 56.
    for (int i = 0; i < 4; ++i)
        container.signature += static_cast<char>(c.u8());
    container.versionMajor = c.u8();
    container.versionMinor = c.u8();
    container.versionSubMinor = c.u8();
    container.reserved7 = c.u8();
    container.headerType = c.u16();
    container.flags = c.u16();
    container.headerSize = c.u32();
    container.id = c.u64();
    container.variableFields = c.u64();
    container.dataSize = c.u64();
    container.dataOffset = c.u64();
    container.descriptorSize = c.u32();
    container.componentCount = c.u32();
    if (!c.ok())
        return "shorter than a container header";
    if (container.signature != "GNDC")
        return "no GNDC signature";
    if (container.headerType != 0x1000)
        return "not a container header";
    // descriptorSize is checked against the bytes given before it becomes the limit for all later
    // reads.
    if (container.descriptorSize > size)
        return "descriptor size beyond the bytes given";

    // From here on nothing may be read beyond the descriptor.
    const size_t limit = container.descriptorSize;
    Cursor slots(data, limit, 56);
    // With componentCount 0, one slot is still read, so the descriptor must reach byte 64; no
    // component is parsed in that case.
    const uint32_t slotCount = container.componentCount == 0 ? 1 : container.componentCount;
    for (uint32_t i = 0; i < slotCount && slots.ok(); ++i)
        container.componentOffsets.push_back(slots.u64());
    if (!slots.ok())
        return "component offset table beyond the descriptor";
    for (uint32_t i = 0; i < container.componentCount; ++i) {
        ComponentHeader component;
        // Component offsets count from the start of the data, like part offsets.
        const std::string error = readComponent(data, limit, container.componentOffsets[i], component);
        if (!error.empty())
            return error;
        container.components.push_back(component);
    }
    return {};
}

}  // namespace testing_gendc
