// The maker's register directory at 0xE0000000: a tag, an entry count and up to four
// device memory addresses; entry 3 is where the compression description lives. Devices
// store it in either byte order; it is decoded into host form once, when it is read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace GxImp {

constexpr uint32_t kQrmDirectoryTag = 0x4B5F2393;
constexpr size_t kQrmDirectorySize = 40;
constexpr unsigned kQrmDirectoryEntries = 4;
constexpr unsigned kQrmCompressionMapEntry = 3;

struct QrmDirectory {
    uint32_t tag = 0;
    uint32_t count = 0;
    uint64_t entries[kQrmDirectoryEntries] = {};
};

// Reads the record as device memory holds it (READMEM bytes). A record whose tag is in
// neither byte order comes back as it was and is invalid.
QrmDirectory DecodeQrmDirectory(const uint8_t (&bytes)[kQrmDirectorySize]);

bool IsValid(const QrmDirectory& directory);
// The entry's address, or 0 when the directory lacks it.
uint64_t QrmEntry(const QrmDirectory& directory, unsigned index);

}  // namespace GxImp
