/*
 * Fills one buffer with one test frame: first the pattern bytes, then the fill state that the
 * consumer reads.
 */
#include "TestStreamBuffer.h"

#include "TestPattern.h"

#include <chrono>

void CTestStreamBuffer::Fill(uint64_t frameId, uint64_t payloadSize, uint64_t width, bool spoiled) {
    // The write is clamped to the buffer: a 1000-byte payload in a 600-byte buffer writes 600
    // bytes and marks the frame incomplete.
    const uint64_t written = payloadSize < GetSize() ? payloadSize : GetSize();
    test_pattern::Write(static_cast<uint8_t*>(GetMemory()), static_cast<size_t>(written), frameId);
    const uint64_t timestamp = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    // The consumer may be reading this buffer's information right now.
    WriteFill([&](BufferFillState& state) {
        state.newData = true;
        state.incomplete = spoiled || written < payloadSize;
        state.frameId = frameId;
        state.timestamp = timestamp;
        state.payloadType = PAYLOAD_TYPE_IMAGE;
        state.pixelFormat = kPixelFormatMono8;
        state.width = width;
        // Height is that of the whole payload; delivered height is that of the bytes written.
        // Width 100 with 1000 payload and 600 written gives 10 and 6. Width 0 gives 0 for both,
        // with no division.
        state.height = width ? payloadSize / width : 0;
        state.deliveredImageHeight = width ? written / width : 0;
        state.filledSize = written;
        state.dataSize = written;
    });
}
