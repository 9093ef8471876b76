// Compressed transfer: the decompressor that matches the camera's compression
// descriptor, and the payload sizes on both sides of it.
#include "gev/StreamGEV.h"

#include "api/LastError.h"
#include "compression/Decompressor.h"
#include "framework/RegisterMap.h"

namespace {

// Fetches the camera's compression register map and, when the map names a descriptor, reads that
// block from device memory and builds a decompressor from it. The map is cached in compressionMap
// and the identification block in descriptorFingerprint. GetCompressedPayloadSize reads only that
// cached map, so it reports 0 unless the map passes CheckCompressionRegisterMap and has a nonzero
// mode.
constexpr uint32_t kWordBytes = 4;

// Rounds up to a multiple of 4: 5 gives (5 + 3) & ~3 = 8, and 8 stays 8.
uint32_t RoundUpToWord(uint32_t length) { return (length + (kWordBytes - 1)) & ~(kWordBytes - 1); }

}  // namespace

GxStatus CStreamGEV::ReadDeviceBlock(uint64_t address, uint32_t length, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (length == 0)
        return GX_S_OK;
    if (!controlChannel)
        return GX_E_STREAM_NOT_CONNECTED;
    // Memory reads move whole words; the block may end inside one.
    std::vector<uint8_t> words(RoundUpToWord(length));
    const GxStatus status = controlChannel->ReadMemory(static_cast<uint32_t>(address), words.data(), words.size());
    if (status != GX_S_OK)
        return status;
    // Drops the padding, so a 6-byte block read as 8 bytes is cut back to 6.
    words.resize(length);
    bytes.swap(words);
    return GX_S_OK;
}

// GC_ERR_NOT_IMPLEMENTED means the camera offers no usable compression, and PrepareChannel accepts
// that. GC_ERR_NOT_AVAILABLE means a device read failed.
GC_ERROR CStreamGEV::UpdateDecompressor() {
    if (!controlChannel)
        return GC_ERR_NOT_IMPLEMENTED;
    CompressionRegisterMap map{};
    if (controlChannel->GetProperty(Gx::kPropertyCompressionMap, &map, sizeof map) != GX_S_OK ||
        !GxImp::CheckCompressionRegisterMap(map))
        return GC_ERR_NOT_IMPLEMENTED;
    compressionMap = map;

    const uint32_t identificationLength = map.identificationLength;
    const uint64_t identificationAddress = map.identificationAddress;
    std::vector<uint8_t> fingerprint;
    const GxStatus idStatus = ReadDeviceBlock(identificationAddress, identificationLength, fingerprint);
    if (GxIsError(idStatus))
        return GC_ERR_NOT_AVAILABLE;
    // The identification block is compared with the one saved when the current decompressor was
    // built. A match keeps the existing state without reading the descriptor again, provided a
    // decompressor is in place or there is no descriptor to build one from.
    if (idStatus == GX_S_OK && fingerprint == descriptorFingerprint && (decompressor || map.descriptorLength == 0))
        return GC_ERR_SUCCESS;

    const uint32_t descriptorLength = map.descriptorLength;
    if (descriptorLength != 0) {
        // A camera cannot make the producer allocate what it likes.
        if (descriptorLength > kMaxCompressionDescriptorBytes) {
            SetLastErrorText(GC_ERR_INVALID_PARAMETER,
                             CRegisterMap::FormatMessage(
                                 "The camera's compression descriptor of %u bytes is longer than %u bytes.",
                                 descriptorLength, kMaxCompressionDescriptorBytes)
                                 .c_str());
            return GC_ERR_LAST_ERROR_STORED;
        }
        std::vector<uint8_t> descriptor;
        if (ReadDeviceBlock(map.descriptorAddress, descriptorLength, descriptor) != GX_S_OK)
            return GC_ERR_NOT_AVAILABLE;
        decompressor = std::make_shared<Compression::CDecompressor>(descriptor.data(), descriptor.size());
        descriptorFingerprint = std::move(fingerprint);
        return GC_ERR_SUCCESS;
    }
    // Without a descriptor only mode 0 is accepted. Mode 0 means no decompression, so any old
    // decompressor is dropped.
    if (map.mode != 0)
        return GC_ERR_NOT_IMPLEMENTED;
    decompressor.reset();
    return GC_ERR_SUCCESS;
}

uint64_t CStreamGEV::GetDecompressedPayloadSize() {
    uint64_t size = 0;
    if (!controlChannel ||
        controlChannel->GetProperty(Gx::kPropertyDecompressedPayloadSize, &size, sizeof size) != GX_S_OK)
        return 0;
    return size;
}

uint64_t CStreamGEV::GetCompressedPayloadSize() {
    if (!GxImp::CheckCompressionRegisterMap(compressionMap) || compressionMap.mode == 0)
        return 0;
    return compressionMap.payloadSize;
}
