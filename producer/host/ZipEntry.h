// The first entry of a ZIP archive, as a camera delivers its zipped GenApi document: one
// local file header, the entry name, the extra field and raw deflate data.
//
// A header is accepted when it is complete, carries the local-header signature, needs
// version 2.0 or later, uses deflate, sets no flag beyond bits 0 and 1 (so no data
// descriptor), declares an uncompressed size of at most kMaxZipEntrySize, and when its
// entry name, extra field and compressed data all lie within the `size` bytes given.
// The CRC is not checked.
#pragma once

#include <xmlbounds/DocumentBounds.h>

#include <cstddef>
#include <cstdint>

namespace ProducerHost {

// The largest inflated document accepted (the bound every GenApi reader shares); it keeps
// "size plus one" from wrapping and a camera from making the producer allocate what it likes.
constexpr uint32_t kMaxZipEntrySize = static_cast<uint32_t>(xmlbounds::kMaxDocumentBytes);
static_assert(xmlbounds::kMaxDocumentBytes < UINT32_MAX);

// 0 when the header is refused; otherwise the entry name's length plus one. The name is
// copied into `nameBuffer` with a terminating zero when it fits (length < nameCapacity);
// otherwise the buffer is left alone. `requiredSize` (optional) receives the uncompressed
// size plus one: the output capacity that InflateZipEntry needs.
uint32_t GetZipEntryInfo(const uint8_t* data, size_t size, char* nameBuffer, size_t nameCapacity,
                         uint32_t* requiredSize);

// Inflates the entry into `output` and ends it with a zero byte. Returns the number of
// bytes produced plus one; the uncompressed size plus one, without inflating, when
// `output` is null or smaller than the uncompressed size; 0 on any failure, also when the
// inflated data and its zero byte do not fit into `outputCapacity`.
uint32_t InflateZipEntry(const uint8_t* data, size_t size, uint8_t* output, size_t outputCapacity);

// True when GetZipEntryInfo would accept the header.
bool IsZipEntry(const uint8_t* data, size_t size);

// The uncompressed size a local header declares, whatever else is wrong with it; 0 when the
// data holds no local header. Tells a document past the size cap from a broken archive.
uint32_t DeclaredZipEntrySize(const uint8_t* data, size_t size);

}  // namespace ProducerHost
