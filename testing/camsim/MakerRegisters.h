// The maker's register block at 0xE0000000: a directory whose entry 3 points at the
// compression register map, which in turn gives the payload sizes of compressed transfer
// and where the compression descriptor and its identification block lie. Hosts accept the
// directory and the map stored in either byte order, so the camera can store them in
// either; the descriptor and the identification block are byte strings in any order.
//
// Directory (40 bytes at kMakerDirectoryAddress):
//   0 u32 tag kMakerDirectoryTag, 4 u32 entry count (4), 8 4 x u64 entries
//   (entries 0 to 2 are 0, entry 3 is kCompressionMapAddress)
// Compression register map (44 bytes at kCompressionMapAddress):
//   0 u32 version, 4 u32 mode, 8 u32 descriptor length, 12 u64 descriptor address,
//   20 u32 identification length, 24 u64 identification address, 32 u32 payload size,
//   36 u32 decompressed image size, 40 u32 extra chunk data size
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace camsim {

enum class MakerLayout { Absent, BigEndian, LittleEndian };

namespace maker {
constexpr std::uint32_t kMakerDirectoryAddress = 0xE0000000;
constexpr std::uint32_t kMakerDirectoryTag = 0x4B5F2393;
constexpr std::uint32_t kMakerDirectorySize = 40;
constexpr std::uint32_t kMakerDirectoryEntries = 4;
constexpr std::uint32_t kCompressionMapEntry = 3;
constexpr std::uint32_t kCompressionMapAddress = 0xE0000100;
constexpr std::uint32_t kCompressionMapSize = 44;
constexpr std::uint32_t kIdentificationAddress = 0xE0000200;
constexpr std::size_t kMaxIdentificationSize = 255;
constexpr std::uint32_t kDescriptorAddress = 0xE0001000;
constexpr std::size_t kMaxDescriptorSize = 1u << 20;
}  // namespace maker

// What the compression register map says. Sizes left unset follow the camera's
// PayloadSize register, so the map stays true when the image format changes.
struct CompressionSettings {
    MakerLayout layout = MakerLayout::BigEndian;
    std::uint32_t version = 1;
    std::uint32_t mode = 0;
    std::optional<std::uint32_t> payloadSize;
    std::optional<std::uint32_t> decompressedSize;
    std::uint32_t extraChunkSize = 0;
    std::vector<std::uint8_t> identification{'c', 'a', 'm', 's', 'i', 'm', '-', '1'};
    std::vector<std::uint8_t> descriptor;
};

std::vector<std::uint8_t> EncodeMakerDirectory(MakerLayout layout);
// `currentPayloadSize` stands in for the sizes the settings leave unset.
std::vector<std::uint8_t> EncodeCompressionMap(const CompressionSettings& settings, std::uint32_t currentPayloadSize);

// "absent", "big-endian" or "little-endian".
bool ParseMakerLayout(const std::string& text, MakerLayout& layout);
// "mode=1,payload-size=1000,id=0a0b0c": changes the named fields of the map; fields are
// version, mode, payload-size, decompressed-size, extra-chunk-size (numbers; the sizes
// also take "auto") and id (hexadecimal bytes). On failure says why in `error`.
bool ApplyCompressionList(const std::string& list, CompressionSettings& settings, std::string& error);

}  // namespace camsim
