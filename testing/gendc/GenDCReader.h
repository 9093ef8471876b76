// A reader of GenDC containers for tests and test tools, written from the container
// layout (GenDC 1.1: container header 0x1000, component headers 0x2000, 2D part headers
// 0x4200, all little-endian), independently of the producer's writer. Every field is read
// through a bounded cursor, and every header must lie inside the descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_gendc {

struct Part2DHeader {
    uint64_t at = 0;  // offset of the header from the container start
    uint16_t headerType = 0;
    uint16_t flags = 0;
    uint32_t headerSize = 0;
    uint32_t format = 0;
    uint16_t reserved12 = 0;
    uint16_t flowId = 0;
    uint64_t flowOffset = 0;
    uint64_t dataSize = 0;
    uint64_t dataOffset = 0;
    uint32_t sizeX = 0;
    uint32_t sizeY = 0;
    uint16_t paddingX = 0;
    uint16_t paddingY = 0;
    uint32_t reserved52 = 0;
};

struct ComponentHeader {
    uint64_t at = 0;
    uint16_t headerType = 0;
    uint16_t flags = 0;
    uint32_t headerSize = 0;
    uint16_t reserved8 = 0;
    uint16_t groupId = 0;
    uint16_t sourceId = 0;
    uint16_t regionId = 0;
    uint32_t regionOffsetX = 0;
    uint32_t regionOffsetY = 0;
    uint64_t timestamp = 0;
    uint64_t typeId = 0;
    uint32_t format = 0;
    uint16_t reserved44 = 0;
    uint16_t partCount = 0;
    std::vector<uint64_t> partOffsets;
    std::vector<Part2DHeader> parts;
};

struct Container {
    std::string signature;
    uint8_t versionMajor = 0;
    uint8_t versionMinor = 0;
    uint8_t versionSubMinor = 0;
    uint8_t reserved7 = 0;
    uint16_t headerType = 0;
    uint16_t flags = 0;
    uint32_t headerSize = 0;
    uint64_t id = 0;
    uint64_t variableFields = 0;
    uint64_t dataSize = 0;
    uint64_t dataOffset = 0;
    uint32_t descriptorSize = 0;
    uint32_t componentCount = 0;
    // One slot per component, and one slot even when there are none.
    std::vector<uint64_t> componentOffsets;
    std::vector<ComponentHeader> components;
};

// Reads the container at the start of `data`. Returns an empty text on success, else
// what is wrong; nothing outside [data, data + size) is read.
std::string readContainer(const uint8_t* data, size_t size, Container& container);

}  // namespace testing_gendc
