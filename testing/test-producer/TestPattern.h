// The image the test producer's engine writes into every buffer, and its check. Shared by
// the engine and by consumers (gentl-grab, tests) that verify what they received.
//
// Layout: bytes 0-7 the frame ID (little endian), then byte i holds (frameId * 131 +
// i * 7) mod 256. A buffer shorter than 8 bytes holds only the pattern bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace test_pattern {

constexpr size_t kFrameIdBytes = 8;

inline uint8_t ByteAt(uint64_t frameId, size_t offset) {
    return static_cast<uint8_t>(frameId * 131u + offset * 7u);
}

inline void Write(uint8_t* data, size_t size, uint64_t frameId) {
    size_t offset = 0;
    if (size >= kFrameIdBytes) {
        for (; offset < kFrameIdBytes; ++offset)
            data[offset] = static_cast<uint8_t>(frameId >> (8 * offset));
    }
    for (; offset < size; ++offset)
        data[offset] = ByteAt(frameId, offset);
}

// True when `data` holds exactly what Write leaves for this frame.
inline bool Check(const uint8_t* data, size_t size, uint64_t frameId) {
    size_t offset = 0;
    if (size >= kFrameIdBytes) {
        for (; offset < kFrameIdBytes; ++offset)
            if (data[offset] != static_cast<uint8_t>(frameId >> (8 * offset)))
                return false;
    }
    for (; offset < size; ++offset)
        if (data[offset] != ByteAt(frameId, offset))
            return false;
    return true;
}

}  // namespace test_pattern
