/*
 * Carries a buffer object through its life: Announce attaches memory, the engine sizes the staging
 * area and sets a decompressor, PrepareDelivery turns a completed compressed fill into the plain
 * image, and Revoke or the destructor give everything back through Release. Announce itself starts
 * with Release, so an object the stream reuses from its free pool begins without the previous
 * announcement's memory, handle or staging. ResetState clears the fill state and marks the staging
 * tail for the filler. The port and event operations all answer GC_ERR_NOT_IMPLEMENTED.
 */
#include "framework/DefaultStreamBuffer.h"

#include "api/GenTLTrace.h"
#include "api/HandleRegistry.h"
#include "compression/CompressionExceptions.h"

#include <cstring>
#include <exception>

namespace {

// The last staging bytes are set to this on a reset, so a filler can tell a payload
// that never arrived from one that did.
constexpr uint8_t kUnfilledMarker = 0xFF;
constexpr size_t kUnfilledMarkerBytes = 8;

}  // namespace

// The handle stays 0 until the stream sets it after a successful announcement.
CDefaultStreamBuffer::CDefaultStreamBuffer(uint64_t bufferIndex, GenTLHandle parent)
    : index(bufferIndex), parentHandle(parent) {}

// Release also removes a registry entry the object made for itself.
CDefaultStreamBuffer::~CDefaultStreamBuffer() { Release(); }

GC_ERROR CDefaultStreamBuffer::GetNumPortURLs(uint32_t*) { return GC_ERR_NOT_IMPLEMENTED; }
GC_ERROR CDefaultStreamBuffer::GetPortInfo(PORT_INFO_CMD, INFO_DATATYPE*, void*, size_t*) {
    return GC_ERR_NOT_IMPLEMENTED;
}
GC_ERROR CDefaultStreamBuffer::GetPortURL(char*, size_t*) { return GC_ERR_NOT_IMPLEMENTED; }
GC_ERROR CDefaultStreamBuffer::GetPortURLInfo(uint32_t, URL_INFO_CMD, INFO_DATATYPE*, void*, size_t*) {
    return GC_ERR_NOT_IMPLEMENTED;
}
GC_ERROR CDefaultStreamBuffer::WritePort(uint64_t, const void*, size_t*) { return GC_ERR_NOT_IMPLEMENTED; }
GC_ERROR CDefaultStreamBuffer::ReadPort(uint64_t, void*, size_t*) { return GC_ERR_NOT_IMPLEMENTED; }
GC_ERROR CDefaultStreamBuffer::RegisterEvent(EVENT_TYPE, EVENT_HANDLE*) { return GC_ERR_NOT_IMPLEMENTED; }
GC_ERROR CDefaultStreamBuffer::UnregisterEvent(EVENT_TYPE) { return GC_ERR_NOT_IMPLEMENTED; }

// Frees only memory the producer allocated; a consumer's memory and private pointer are just
// forgotten.
void CDefaultStreamBuffer::Release() {
    producerMemory.reset();
    memory = nullptr;
    userPointer = nullptr;
    // Buffer handles are computed, not registered; only a buffer that registered itself
    // as a module has an entry to remove.
    if (handle != 0 && !IsBufferHandle(handle))
        HandleRegistry::Instance().Remove(handle);
    handle = 0;
    decompressor.reset();
    // Swapping with an empty vector gives back the capacity, which clear would keep.
    std::vector<uint8_t>().swap(staging);
    // Staging is already empty here, so no marker is written.
    ResetState();
}

void CDefaultStreamBuffer::ReleaseMemory() { Release(); }

void CDefaultStreamBuffer::Revoke() { Release(); }

GC_ERROR CDefaultStreamBuffer::Announce(size_t iSize, void* pBuffer, void* pPrivate) {
    Release();
    userPointer = pPrivate;
    size = iSize;
    if (pBuffer) {
        memory = pBuffer;
    } else {
        // The allocated bytes are value-initialized, so a fresh producer buffer starts zeroed.
        producerMemory = std::make_unique<uint8_t[]>(iSize);
        memory = producerMemory.get();
    }
    return GC_ERR_SUCCESS;
}

bool CDefaultStreamBuffer::IsIncomplete() const {
    std::lock_guard<std::mutex> guard(fillMutex);
    return fill.incomplete;
}

bool CDefaultStreamBuffer::HasNewData() const {
    std::lock_guard<std::mutex> guard(fillMutex);
    return fill.newData;
}

void CDefaultStreamBuffer::ResetState() {
    WriteFill([](BufferFillState& state) { state = BufferFillState{}; });
    // With 100 staging bytes, for example, bytes 92 to 99 get the marker. An area shorter than 8
    // bytes gets none.
    if (staging.size() >= kUnfilledMarkerBytes)
        std::memset(staging.data() + staging.size() - kUnfilledMarkerBytes, kUnfilledMarker, kUnfilledMarkerBytes);
}

GC_ERROR CDefaultStreamBuffer::ResizeStaging(uint64_t byteCount) {
    try {
        // When resize throws, std::vector leaves the area as it was.
        staging.resize(static_cast<size_t>(byteCount));
    } catch (const std::exception&) {
        return GC_ERR_RESOURCE_EXHAUSTED;
    }
    return GC_ERR_SUCCESS;
}

void CDefaultStreamBuffer::SetDecompressor(std::shared_ptr<Compression::CDecompressor> value) { decompressor = std::move(value); }

GC_ERROR CDefaultStreamBuffer::Decompress(std::string& failure) {
    if (!decompressor) {
        failure = "No decompressor is set for the compressed payload.";
        return GC_ERR_ERROR;
    }
    // The buffer size goes in as the capacity the decompressor may write into the memory.
    size_t written = static_cast<size_t>(size);
    Compression::CompressedImageInfo result;
    try {
        result = decompressor->Decompress(memory, &written, staging.data(), staging.size());
    } catch (const Compression::Exception& e) {
        failure = e.what();
        return GC_ERR_KORVEL_DECOMPRESSION;
    } catch (const std::exception& e) {
        failure = e.what();
        return GC_ERR_KORVEL_DECOMPRESSION_STD;
    }
    // The sizes are reported to the consumer, who reads that many bytes of the memory.
    if (result.decompressedPayloadSize > size) {
        failure = "Decompressed payload is larger than the buffer.";
        return GC_ERR_ERROR;
    }
    // Clearing keeps the capacity for the next payload, and afterwards HasCompressedPayload is
    // false.
    staging.clear();
    WriteFill([&result](BufferFillState& state) {
        state.height = result.height;
        state.deliveredImageHeight = result.height;
        state.filledSize = result.decompressedPayloadSize;
        state.dataSize = result.decompressedPayloadSize;
        state.width = result.width;
        state.xOffset = result.offsetX;
        state.yOffset = result.offsetY;
        state.xPadding = result.paddingX;
        state.yPadding = result.paddingY;
        state.pixelFormat = result.pixelFormat;
        state.payloadType = PAYLOAD_TYPE_IMAGE;
        state.containsChunkData = true;
    });
    if (result.status != Compression::CompressionStatus::Ok) {
        failure = "Decompression finished with status " + std::to_string(static_cast<uint32_t>(result.status)) + ".";
        return GC_ERR_ERROR;
    }
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultStreamBuffer::DecompressPayload() {
    // The failure text is discarded; only the status reaches the caller.
    std::string failure;
    return Decompress(failure);
}

GC_ERROR CDefaultStreamBuffer::PrepareDelivery() {
    // Only a fill that completed wrote the staging area; an unfilled buffer (one flushed
    // out of the queues, say) holds stale or marker bytes there.
    if (IsIncomplete() || !HasNewData() || !HasCompressedPayload())
        return GC_ERR_SUCCESS;
    std::string failure;
    const GC_ERROR status = Decompress(failure);
    if (status == GC_ERR_SUCCESS)
        return status;
    GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_STREAM, "Decompression of buffer %llu failed (%d): %s",
                static_cast<unsigned long long>(index), static_cast<int>(status), failure.c_str());
    {
        // The fill state is marked under the fill lock because a consumer may be querying the
        // buffer at the same moment.
        std::lock_guard<std::mutex> guard(fillMutex);
        fill.incomplete = true;
        libraryStatus = static_cast<uint32_t>(status);
        libraryText = failure;
    }
    // Dropping the payload means that a second PrepareDelivery finds nothing staged and does not
    // try again.
    staging.clear();
    return status;
}
