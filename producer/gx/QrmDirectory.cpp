/*
 * Turns the 40-byte directory record into host form, telling the device's byte order from the tag,
 * and looks up its entries.
 */
#include "gx/QrmDirectory.h"

#include "gx/WireCursor.h"

#include <algorithm>

namespace GxImp {
namespace {

constexpr uint32_t kSwappedTag = __builtin_bswap32(kQrmDirectoryTag);

}  // namespace

QrmDirectory DecodeQrmDirectory(const uint8_t (&bytes)[kQrmDirectorySize]) {
    QrmDirectory directory;
    directory.tag = LoadLittle32(bytes);
    const bool bigEndian = directory.tag == kSwappedTag;
    directory.count = bigEndian ? LoadBig32(bytes + 4) : LoadLittle32(bytes + 4);
    for (unsigned i = 0; i < kQrmDirectoryEntries; ++i)
        directory.entries[i] = LoadLittle64(bytes + 8 + 8 * i);
    if (bigEndian) {
        directory.tag = kQrmDirectoryTag;
        // Only the first count entries, at most four, are read again big-endian; the rest keep
        // their little-endian reading, which QrmEntry never returns.
        const unsigned used = std::min(directory.count, kQrmDirectoryEntries);
        for (unsigned i = 0; i < used; ++i)
            directory.entries[i] = LoadBig64(bytes + 8 + 8 * i);
    }
    return directory;
}

bool IsValid(const QrmDirectory& directory) {
    return directory.tag == kQrmDirectoryTag;
}

uint64_t QrmEntry(const QrmDirectory& directory, unsigned index) {
    // An index at or past count gives 0: with count 2, entry 3 is 0.
    if (!IsValid(directory) || index >= std::min(directory.count, kQrmDirectoryEntries))
        return 0;
    return directory.entries[index];
}

}  // namespace GxImp
