// A buffer of the test producer's stream: what its engine writes for one frame.
#pragma once

#include "framework/DefaultStreamBuffer.h"

#include <cstdint>

class CTestStreamBuffer : public CDefaultStreamBuffer {
public:
    static constexpr uint64_t kPixelFormatMono8 = 0x01080001;

    using CDefaultStreamBuffer::CDefaultStreamBuffer;

    // Writes the test pattern of `frameId` and the fill state of one Mono8 image of
    // `payloadSize` bytes, `width` pixels wide. A buffer too small for the payload is
    // filled as far as it goes and marked incomplete, as is a frame the engine was told
    // to spoil. The timestamp is the steady clock (ns) when the frame was complete, so
    // that a consumer in the same process can measure how long the delivery took.
    void Fill(uint64_t frameId, uint64_t payloadSize, uint64_t width, bool spoiled);
};
