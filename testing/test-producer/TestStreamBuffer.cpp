#include "TestStreamBuffer.h"

#include "TestPattern.h"

#include <chrono>

void CTestStreamBuffer::Fill(uint64_t frameId, uint64_t payloadSize, uint64_t width, bool spoiled) {
    const uint64_t written = payloadSize < GetSize() ? payloadSize : GetSize();
    test_pattern::Write(static_cast<uint8_t*>(GetMemory()), static_cast<size_t>(written), frameId);
    fill.newData = true;
    fill.incomplete = spoiled || written < payloadSize;
    fill.frameId = frameId;
    fill.timestamp = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                               std::chrono::steady_clock::now().time_since_epoch())
                                               .count());
    fill.payloadType = PAYLOAD_TYPE_IMAGE;
    fill.pixelFormat = kPixelFormatMono8;
    fill.width = width;
    fill.height = width ? payloadSize / width : 0;
    fill.deliveredImageHeight = width ? written / width : 0;
    fill.filledSize = written;
    fill.dataSize = written;
}
