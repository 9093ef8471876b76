/*
 * Reads the 44-byte compression register map into its fields in little-endian order. It then tells
 * from the version and the identification length whether the device stored the bytes little- or
 * big-endian, and can swap every field. Callers decode first and then ask
 * CompressionRegisterMapByteOrder or CheckCompressionRegisterMap. They convert only on a +1 result
 * and then test mode through IsCompressedTransferActive.
 */
#include "gx/CompressionRegisterMap.h"

#include "gx/WireCursor.h"

namespace GxImp {
namespace {

constexpr uint32_t kVersionBits = 0xF;
constexpr uint32_t kIdentificationLengthBits = 0xFF;

}  // namespace

CompressionRegisterMap DecodeCompressionRegisterMap(const uint8_t (&bytes)[kCompressionRegisterMapSize]) {
    CompressionRegisterMap map;
    // Offsets follow the packed layout: the 64-bit fields sit at 12 and 24, directly after 32-bit
    // fields, with no padding.
    map.version = LoadLittle32(bytes + 0);
    map.mode = LoadLittle32(bytes + 4);
    map.descriptorLength = LoadLittle32(bytes + 8);
    map.descriptorAddress = LoadLittle64(bytes + 12);
    map.identificationLength = LoadLittle32(bytes + 20);
    map.identificationAddress = LoadLittle64(bytes + 24);
    map.payloadSize = LoadLittle32(bytes + 32);
    map.decompressedImageSize = LoadLittle32(bytes + 36);
    map.extraChunkDataSize = LoadLittle32(bytes + 40);
    return map;
}

int CompressionRegisterMapByteOrder(const CompressionRegisterMap& map) {
    // For example, version 1 stored big-endian reads here as 0x01000000: low nibble zero, higher
    // bits set, so it matches the big-endian test below and not this one.
    const bool hostForm = (map.version & kVersionBits) != 0 && (map.version & ~kVersionBits) == 0 &&
                          (map.identificationLength & kIdentificationLengthBits) != 0 &&
                          (map.identificationLength & ~kIdentificationLengthBits) == 0;
    if (hostForm)
        return -1;
    const bool bigEndianForm = (map.version & kVersionBits) == 0 && (map.version & ~kVersionBits) != 0 &&
                               (map.identificationLength & kIdentificationLengthBits) == 0 &&
                               (map.identificationLength & ~kIdentificationLengthBits) != 0;
    // A zero version or length, or one with bits both inside and outside its low field, fits
    // neither form and gives 0.
    return bigEndianForm ? 1 : 0;
}

bool CheckCompressionRegisterMap(const CompressionRegisterMap& map) {
    return CompressionRegisterMapByteOrder(map) != 0;
}

void ConvertCompressionRegisterMap(CompressionRegisterMap& map) {
    map.version = __builtin_bswap32(map.version);
    map.mode = __builtin_bswap32(map.mode);
    map.descriptorLength = __builtin_bswap32(map.descriptorLength);
    map.descriptorAddress = __builtin_bswap64(map.descriptorAddress);
    map.identificationLength = __builtin_bswap32(map.identificationLength);
    map.identificationAddress = __builtin_bswap64(map.identificationAddress);
    map.payloadSize = __builtin_bswap32(map.payloadSize);
    map.decompressedImageSize = __builtin_bswap32(map.decompressedImageSize);
    map.extraChunkDataSize = __builtin_bswap32(map.extraChunkDataSize);
}

void ResetCompressionRegisterMap(CompressionRegisterMap& map) {
    // The all-zero map fails CheckCompressionRegisterMap, since version 0 fits neither form, so a
    // reset map is never active.
    map = CompressionRegisterMap{};
}

bool IsCompressedTransferActive(const CompressionRegisterMap& map) {
    // Modes 0 and 3 or more count as off, and a map that fails the form check is never active.
    return CheckCompressionRegisterMap(map) && (map.mode == 1 || map.mode == 2);
}

}  // namespace GxImp
