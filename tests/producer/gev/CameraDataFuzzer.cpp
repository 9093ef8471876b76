// What a camera sends that these modules read: the first URL register's text, and a
// block's leader, trailer and chunk payload as the grabber hands them to a buffer.
#include "gev/DeviceUrl.h"
#include "gev/StreamBufferGEV.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The payload size announced for the buffer, which also caps the payload copy below.
constexpr size_t kPayloadCapacity = 1024;

// Reads up to bytes bytes big-endian, advancing data and shrinking size. It stops early when input
// runs out. Example: 0x01 0x02 with bytes = 2 gives 0x0102, but 0x01 alone gives 0x01.
uint64_t Take(const uint8_t*& data, size_t& size, size_t bytes) {
    uint64_t value = 0;
    for (size_t i = 0; i < bytes && size > 0; ++i, ++data, --size)
        value = value << 8 | *data;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Gev::DeviceUrl url;
    // The whole input is parsed as URL text before any bytes are consumed as fields.
    Gev::ParseDeviceUrl(std::string(reinterpret_cast<const char*>(data), size), url);

    // The fields take up to 2 + 2 + 2 + 4 + 8 = 18 bytes. Whatever remains supplies the leader,
    // trailer and payload contents, each copied from the same start.
    const uint64_t leaderBytes = Take(data, size, 2);
    const uint64_t trailerBytes = Take(data, size, 2);
    const uint64_t payloadBytes = Take(data, size, 2);
    const uint32_t status = static_cast<uint32_t>(Take(data, size, 4));
    const uint64_t frequency = Take(data, size, 8);

    CStreamBufferGEV buffer(0, 0);
    buffer.Announce(kPayloadCapacity, nullptr, nullptr);
    // Each copy is bounded by the remaining input, the area's size and the claimed length. The
    // grab result below still reports the claimed lengths, which can exceed what was copied.
    const size_t leaderCopy = std::min({size, CStreamBufferGEV::kLeaderAreaSize, static_cast<size_t>(leaderBytes)});
    std::memcpy(buffer.LeaderArea(), data, leaderCopy);
    const size_t trailerCopy = std::min({size, CStreamBufferGEV::kTrailerAreaSize, static_cast<size_t>(trailerBytes)});
    std::memcpy(buffer.TrailerArea(), data, trailerCopy);
    std::memcpy(buffer.GetMemory(), data, std::min(size, kPayloadCapacity));
    buffer.SetTimestampFrequency(frequency);
    buffer.SetGrabResult({1, status, leaderBytes, payloadBytes, trailerBytes});

    uint8_t answer[1024];
    // Commands 0 to 30 are each queried with a fresh 1024-byte answer size.
    for (int32_t command = 0; command <= 30; ++command) {
        size_t answerSize = sizeof(answer);
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        buffer.GetInfo(command, &type, answer, &answerSize);
    }
    SINGLE_CHUNK_DATA chunks[8];
    size_t count = 8;
    // Chunk data is asked for twice: into eight entries, then with a null array and a count of
    // zero.
    buffer.GetChunkData(chunks, &count);
    count = 0;
    buffer.GetChunkData(nullptr, &count);
    return 0;
}
