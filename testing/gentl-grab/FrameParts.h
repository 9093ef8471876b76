// The parts of one delivered buffer as a consumer finds them: through the C API's part
// information for a multi-part payload, or by reading the GenDC container at the start of
// the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gentl_grab {

// Data purpose IDs of the producer's parts.
namespace PartPurpose {
constexpr uint64_t Intensity = 1;
constexpr uint64_t Range = 4;
constexpr uint64_t Confidence = 6;
}  // namespace PartPurpose

// PFNC codes of the part formats.
namespace PartFormat {
constexpr uint64_t Mono16 = 0x01100007;
constexpr uint64_t Coord3D_C16 = 0x011000B8;
constexpr uint64_t Confidence16 = 0x011000C7;
constexpr uint64_t Coord3D_ABC32f = 0x026000C0;
}  // namespace PartFormat

struct PartView {
    uint64_t purposeId = 0;
    uint64_t pixelFormat = 0;
    uint64_t width = 0;
    uint64_t height = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Reads the GenDC container at the start of the `size` bytes at `data`: one part per
// component (its type ID as the purpose). Every part's data must lie inside the bytes.
// Returns an empty text on success, else what is wrong.
std::string PartsFromGenDC(const uint8_t* data, size_t size, std::vector<PartView>& parts);

}  // namespace gentl_grab
