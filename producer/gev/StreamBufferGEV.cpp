/*
 * Turns what the stream grabber left in a buffer into its GenTL information. SetGrabResult parses
 * the big-endian GVSP leader and trailer copied into the buffer's areas, keeps the raw result and
 * any file name under resultMutex, and writes frame id, sizes, payload type, timestamp and image
 * geometry into the base's fill state through WriteFill. The constructor and ResetState set sizes,
 * geometry and payload type to an all-ones marker, which GetInfo reports as GC_ERR_NOT_AVAILABLE.
 * GetChunkData walks chunk tags backwards from the end of the filled payload.
 */
#include "gev/StreamBufferGEV.h"

#include "api/GenTLTrace.h"
#include "framework/InfoCopy.h"
#include "gev/BigEndian.h"
#include "gev/StatusText.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// GVSP payload types of a leader.
constexpr uint16_t kGvspImage = 0x0001;
constexpr uint16_t kGvspRawData = 0x0002;
constexpr uint16_t kGvspFile = 0x0003;
constexpr uint16_t kGvspChunkData = 0x0004;
constexpr uint16_t kGvspImageExtendedChunk = 0x4001;

// GenTL payload types beside those of the GenTL header.
constexpr uint64_t kPayloadTypeRawData = 2;
constexpr uint64_t kPayloadTypeFile = 3;
constexpr uint64_t kPayloadTypeChunkData = 4;

// Leader fields (offsets in the leader packet's payload).
constexpr size_t kLeaderPayloadType = 2;
constexpr size_t kLeaderTimestampHigh = 4;
constexpr size_t kLeaderTimestampLow = 8;
constexpr size_t kLeaderPixelFormat = 12;
constexpr size_t kLeaderWidth = 16;
constexpr size_t kLeaderHeight = 20;
// The file name shares offset 20 with the height; SetGrabResult reads only one of them, chosen by
// the GVSP payload type.
constexpr size_t kLeaderFileName = 20;
constexpr size_t kLeaderXOffset = 24;
constexpr size_t kLeaderYOffset = 28;
constexpr size_t kLeaderXPadding = 32;
constexpr size_t kLeaderYPadding = 34;
// A leader carries at least the payload type and the timestamp.
constexpr uint64_t kMinimumLeaderBytes = 12;
// An image trailer: reserved, payload type, then the delivered height.
constexpr size_t kTrailerDeliveredHeight = 4;
constexpr uint64_t kMinimumTrailerBytes = 4;
constexpr uint64_t kImageTrailerBytes = 8;

// A chunk tag follows its data: chunk id, then the data length, both big-endian.
constexpr uint64_t kChunkTagBytes = 8;

// All ones marks a value that no fill has set; GetInfo compares the returned size_t against it.
constexpr uint64_t kNotAvailable = std::numeric_limits<uint64_t>::max();

// memcpy reads the value from a caller's buffer of any alignment.
uint64_t ReadSizeT(const void* buffer) {
    size_t value = 0;
    std::memcpy(&value, buffer, sizeof(value));
    return value;
}

}  // namespace

CStreamBufferGEV::CStreamBufferGEV(uint64_t index, GenTLHandle parentHandle)
    : CDefaultStreamBuffer(index, parentHandle) {
    // Until the first fill, every size and geometry query reports not available.
    MarkValuesNotAvailable();
}

CStreamBufferGEV::~CStreamBufferGEV() { ReleaseMemory(); }

void CStreamBufferGEV::MarkValuesNotAvailable() {
    WriteFill([](BufferFillState& state) {
        state.imagePresent = false;
        state.filledSize = kNotAvailable;
        state.width = kNotAvailable;
        state.height = kNotAvailable;
        state.xOffset = kNotAvailable;
        state.yOffset = kNotAvailable;
        state.xPadding = kNotAvailable;
        state.yPadding = kNotAvailable;
        state.payloadType = kNotAvailable;
    });
}

void CStreamBufferGEV::ResetState() {
    // The areas must be zeroed before the next fill because SetGrabResult reads the timestamp and
    // geometry at fixed offsets, whatever number of leader bytes arrived.
    leader.fill(0);
    trailer.fill(0);
    {
        std::lock_guard<std::mutex> guard(resultMutex);
        grabResult = GxGrabResult{};
        fileName.clear();
    }
    // The markers are written after the base reset, so they are the values left in place.
    CDefaultStreamBuffer::ResetState();
    MarkValuesNotAvailable();
}

void CStreamBufferGEV::SetTimestampFrequency(uint64_t ticksPerSecond) { timestampFrequency = ticksPerSecond; }

uint64_t CStreamBufferGEV::GetTimestampFrequency() const { return timestampFrequency; }

GxGrabResult CStreamBufferGEV::GetGrabResult() const {
    std::lock_guard<std::mutex> guard(resultMutex);
    return grabResult;
}

void CStreamBufferGEV::SetGrabResult(const GxGrabResult& result) {
    // The grabber reports how many bytes it received; never read past what the area holds.
    const size_t leaderBytes = static_cast<size_t>(std::min<uint64_t>(result.leaderBytes, leader.size()));

    // A leader shorter than 12 bytes has no payload type or timestamp to read; the buffer then
    // goes out incomplete, with payload type unknown.
    const bool leaderUsable = result.leaderBytes >= kMinimumLeaderBytes;
    const bool trailerUsable = result.trailerBytes >= kMinimumTrailerBytes;
    const uint16_t gvspType = leaderUsable ? Gev::LoadBigEndian16(&leader[kLeaderPayloadType]) : 0;
    const bool imageLeader = leaderUsable && (gvspType == kGvspImage || gvspType == kGvspImageExtendedChunk);
    // The delivered height lies in trailer bytes 4 to 7, so all 8 bytes must have arrived.
    const bool deliveredHeightKnown = imageLeader && result.trailerBytes >= kImageTrailerBytes;
    const bool failed = Gev::IsErrorStatus(result.status);

    std::string name;
    // The name starts at leader byte 20 and ends at the first zero or at the last received byte;
    // for example, 40 received bytes allow at most 20 characters.
    if (leaderUsable && gvspType == kGvspFile && leaderBytes > kLeaderFileName) {
        const char* start = reinterpret_cast<const char*>(&leader[kLeaderFileName]);
        name.assign(start, strnlen(start, leaderBytes - kLeaderFileName));
    }
    const std::string statusText = failed ? GxStatusText(result.status) : std::string();
    {
        std::lock_guard<std::mutex> guard(resultMutex);
        grabResult = result;
        fileName = name;
    }

    // These are read before the usability test but used only for a usable leader: the fill returns
    // early otherwise and the trace is skipped.
    const uint32_t timestampHigh = Gev::LoadBigEndian32(&leader[kLeaderTimestampHigh]);
    const uint32_t timestampLow = Gev::LoadBigEndian32(&leader[kLeaderTimestampLow]);
    WriteFill([&](BufferFillState& state) {
        state.frameId = result.blockId;
        state.filledSize = result.payloadBytes;
        state.dataSize = result.payloadBytes;
        state.newData = true;
        state.payloadType = PAYLOAD_TYPE_UNKNOWN;
        // For example, a 12-byte leader with no trailer bytes marks the buffer incomplete even
        // though the status is not an error.
        state.incomplete = !leaderUsable || !trailerUsable || failed;
        if (failed) {
            // Only a failing status replaces the stored library error and text.
            libraryStatus = result.status;
            libraryText = statusText;
        }
        if (!leaderUsable)
            return;

        switch (gvspType) {
        case kGvspImage:
            state.payloadType = PAYLOAD_TYPE_IMAGE;
            state.imagePresent = true;
            break;
        case kGvspRawData:
            state.payloadType = kPayloadTypeRawData;
            break;
        case kGvspFile:
            state.payloadType = kPayloadTypeFile;
            break;
        case kGvspChunkData:
            state.payloadType = kPayloadTypeChunkData;
            state.containsChunkData = true;
            break;
        case kGvspImageExtendedChunk:
            state.payloadType = kPayloadTypeChunkData;
            state.imagePresent = true;
            state.containsChunkData = true;
            break;
        default:
            break;
        }
        // The two halves are combined; for example, high 0x1 and low 0x2 give 0x100000002 ticks.
        state.timestamp = (static_cast<uint64_t>(timestampHigh) << 32) | timestampLow;

        if (!state.imagePresent)
            return;
        // Only image payloads reach this point; the others keep the not-available markers that the
        // reset left for their geometry.
        state.pixelFormatNamespace = PIXELFORMAT_NAMESPACE_GEV;
        state.pixelEndianness = PIXELENDIANNESS_LITTLE;
        // Fields behind the received leader bytes read as zero: the area is cleared on reset.
        state.pixelFormat = Gev::LoadBigEndian32(&leader[kLeaderPixelFormat]);
        state.width = Gev::LoadBigEndian32(&leader[kLeaderWidth]);
        state.height = Gev::LoadBigEndian32(&leader[kLeaderHeight]);
        state.xOffset = Gev::LoadBigEndian32(&leader[kLeaderXOffset]);
        state.yOffset = Gev::LoadBigEndian32(&leader[kLeaderYOffset]);
        state.xPadding = Gev::LoadBigEndian16(&leader[kLeaderXPadding]);
        state.yPadding = Gev::LoadBigEndian16(&leader[kLeaderYPadding]);
        if (deliveredHeightKnown)
            state.deliveredImageHeight = Gev::LoadBigEndian32(&trailer[kTrailerDeliveredHeight]);
        // For a chunk payload the whole payload counts as chunk payload; other payloads give zero.
        state.deliveredChunkPayloadSize = state.containsChunkData ? result.payloadBytes : 0;
    });

    if (leaderUsable)
        GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_STREAM, "Acquired #%llu timestamp %u : %u",
                    static_cast<unsigned long long>(result.blockId), timestampHigh, timestampLow);
    // A compressed payload was received into the staging bytes; they hold what arrived.
    if (leaderUsable && HasCompressedPayload())
        ResizeStaging(result.payloadBytes);
}

// Unlike SetGrabResult, this leaves sizes, payload type and geometry as the last reset or fill set
// them; only the incomplete flag and the library error change.
void CStreamBufferGEV::SetFillFailure(GC_ERROR status, const std::string& reason) {
    WriteFill([&](BufferFillState& state) {
        state.incomplete = true;
        libraryStatus = static_cast<uint32_t>(status);
        libraryText = reason;
    });
}

GC_ERROR CStreamBufferGEV::GetInfo(BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    switch (iInfoCmd) {
    case BUFFER_INFO_SIZE_FILLED:
    case BUFFER_INFO_WIDTH:
    case BUFFER_INFO_HEIGHT:
    case BUFFER_INFO_XOFFSET:
    case BUFFER_INFO_YOFFSET:
    case BUFFER_INFO_XPADDING:
    case BUFFER_INFO_YPADDING:
    case BUFFER_INFO_PAYLOADTYPE: {
        // Only a buffer large enough for a size_t holds a value to test against the marker; a size
        // query passes through unchanged.
        const bool withValue = pBuffer && piSize && *piSize >= sizeof(size_t);
        const GC_ERROR status = CDefaultStreamBuffer::GetInfo(iInfoCmd, piType, pBuffer, piSize);
        // For example, a width still at the marker is copied successfully by the base, yet the
        // query reports GC_ERR_NOT_AVAILABLE, and the caller's buffer holds the marker.
        if (status == GC_ERR_SUCCESS && withValue && *piType == INFO_DATATYPE_SIZET &&
            ReadSizeT(pBuffer) == static_cast<size_t>(kNotAvailable))
            return GC_ERR_NOT_AVAILABLE;
        return status;
    }
    case BUFFER_INFO_IMAGEPRESENT: {
        const bool withValue = pBuffer && piSize && *piSize >= 1;
        const GC_ERROR status = CDefaultStreamBuffer::GetInfo(iInfoCmd, piType, pBuffer, piSize);
        // A false image-present flag, as after a reset or for a payload without an image, is
        // reported as not available instead of as false.
        if (status == GC_ERR_SUCCESS && withValue && *piType == INFO_DATATYPE_BOOL8 &&
            *static_cast<const uint8_t*>(pBuffer) == 0)
            return GC_ERR_NOT_AVAILABLE;
        return status;
    }
    case BUFFER_INFO_FILENAME: {
        if (ReadFill([](const BufferFillState& state) { return state.payloadType; }) != kPayloadTypeFile)
            return CDefaultStreamBuffer::GetInfo(iInfoCmd, piType, pBuffer, piSize);
        // The lock is held during the copy, so a concurrent SetGrabResult cannot change the name
        // while it is being copied.
        std::lock_guard<std::mutex> guard(resultMutex);
        return CopyInfoString(piType, pBuffer, piSize, fileName.c_str(), "BUFFER_INFO_FILENAME");
    }
    case BUFFER_INFO_TIMESTAMP_NS: {
        uint64_t ticks = 0;
        size_t ticksSize = sizeof(ticks);
        // The raw tick count goes into a local, never into the caller's buffer; a size query
        // passes a local size, so the caller's size is set only by the 64-bit copy below.
        const GC_ERROR status = CDefaultStreamBuffer::GetInfo(BUFFER_INFO_TIMESTAMP, piType,
                                                              pBuffer ? &ticks : nullptr, pBuffer ? piSize : &ticksSize);
        if (status != GC_ERR_SUCCESS)
            return status;
        if (!pBuffer)
            return CopyInfoUInt64(piType, nullptr, piSize, 0, "BUFFER_INFO_TIMESTAMP_NS");
        // Exact in 128 bits: any camera clock, also one of 125 MHz or 1.5 GHz, counts right.
        const uint64_t frequency = timestampFrequency;
        if (frequency == 0)
            return GC_ERR_NOT_AVAILABLE;
        // For example, 250 ticks at 125 MHz give 250 * 1000000000 / 125000000 = 2000 ns; the
        // product needs 128 bits so that large tick counts survive until the division.
        const unsigned __int128 nanoseconds =
            static_cast<unsigned __int128>(ticks) * kNanosecondsPerSecond / frequency;
        if (nanoseconds > std::numeric_limits<uint64_t>::max())
            return GC_ERR_NOT_AVAILABLE;
        return CopyInfoUInt64(piType, pBuffer, piSize, static_cast<uint64_t>(nanoseconds), "BUFFER_INFO_TIMESTAMP_NS");
    }
    default:
        return CDefaultStreamBuffer::GetInfo(iInfoCmd, piType, pBuffer, piSize);
    }
}

GC_ERROR CStreamBufferGEV::GetChunkData(SINGLE_CHUNK_DATA* pChunkData, size_t* piNumChunks) {
    if (!piNumChunks)
        return GC_ERR_INVALID_PARAMETER;
    struct ChunkView {
        uint64_t filled;
        bool incomplete;
        uint64_t payloadType;
        bool containsChunkData;
    };
    // A single ReadFill takes all four values, so they come from the same fill.
    const ChunkView view = ReadFill([](const BufferFillState& state) {
        return ChunkView{state.filledSize, state.incomplete, state.payloadType, state.containsChunkData};
    });
    // A buffer that no fill has reached has no payload to walk.
    if (view.filled == kNotAvailable) {
        *piNumChunks = 0;
        return GC_ERR_NOT_AVAILABLE;
    }
    if (view.filled < kChunkTagBytes)
        return GC_ERR_SUCCESS;
    const uint8_t* memory = static_cast<const uint8_t*>(GetMemory());
    if (view.incomplete || !memory)
        return GC_ERR_INVALID_HANDLE;
    // Image and multi-part payloads without the chunk flag have no trailing tags to read.
    if ((view.payloadType == PAYLOAD_TYPE_IMAGE || view.payloadType == PAYLOAD_TYPE_MULTI_PART) &&
        !view.containsChunkData) {
        *piNumChunks = 0;
        return GC_ERR_NO_DATA;
    }

    // The tags are found from the end: each one follows its data. A payload that claims
    // more bytes than the buffer has is walked only inside the buffer.
    const size_t capacity = pChunkData ? *piNumChunks : 0;
    size_t written = 0;
    size_t found = 0;
    // For example, with 100 bytes filled and a last tag of length 20, the tag lies at bytes 92 to
    // 99 and its data at 72 to 91, and the walk continues from 72.
    uint64_t position = std::min<uint64_t>(view.filled, GetSize());
    while (position > kChunkTagBytes) {
        const uint32_t id = Gev::LoadBigEndian32(memory + position - kChunkTagBytes);
        const uint32_t length = Gev::LoadBigEndian32(memory + position - kChunkTagBytes + 4);
        GENTL_TRACE(TRACE_LEVEL_VERBOSE, TRACE_CAT_STREAM, "Chunk id=%x, %u Bytes", id, length);
        // A length that reaches before the start of the payload ends the walk; the chunks found so
        // far stay valid.
        if (static_cast<uint64_t>(length) + kChunkTagBytes > position)
            break;
        const uint64_t start = position - kChunkTagBytes - length;
        // Tags beyond the capacity are still counted, and the entries are written last chunk
        // first.
        if (written < capacity) {
            pChunkData[written].ChunkID = id;
            pChunkData[written].ChunkOffset = static_cast<ptrdiff_t>(start);
            pChunkData[written].ChunkLength = length;
            ++written;
        }
        position = start;
        ++found;
    }
    if (!pChunkData) {
        *piNumChunks = found;
        return GC_ERR_SUCCESS;
    }
    *piNumChunks = written;
    return written < found ? GC_ERR_BUFFER_TOO_SMALL : GC_ERR_SUCCESS;
}
