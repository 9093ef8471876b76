// What one part of a delivered frame is: which host component it carries, its pixel
// format and its region. The payload controller fills one per enabled component.
#pragma once

#include <cstdint>

namespace ProducerHost {

// Host component identifiers; a part's data purpose ID is its component's.
namespace ComponentId {
constexpr uint64_t Intensity = 1;
constexpr uint64_t Range = 4;
constexpr uint64_t Confidence = 6;
}  // namespace ComponentId

struct PartDescriptor {
    uint64_t componentId = 0;
    uint32_t pixelFormat = 0;  // PFNC
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t offsetX = 0;
    uint32_t offsetY = 0;
    uint16_t paddingX = 0;  // bytes appended to every line
};

// The values are those of the GenDC streaming and test-payload features.
enum class PayloadFormat : uint32_t { MultiPart = 0, GenDC = 1 };

}  // namespace ProducerHost
