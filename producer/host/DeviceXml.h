// Fetching the camera's own GenApi document through a read of its register space.
//
// The camera names the document by a "local:" URL in its Second URL register (0x400) or,
// when that is empty, its First URL register (0x200). The document is read with one call
// of the read function; a zipped document is inflated from its first ZIP entry.
#pragma once

#include <xmlbounds/DocumentBounds.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ProducerHost {

// Reads `*size` bytes at a register address into the buffer and reports back in `*size`
// how many it read; returns a GenTL status (0 success).
using PortReadFunction = std::function<int32_t(uint64_t address, void* buffer, size_t* size)>;

constexpr uint64_t kFirstUrlAddress = 0x200;
constexpr uint64_t kSecondUrlAddress = 0x400;
constexpr size_t kUrlRegisterSize = 512;

// The largest document length accepted from a URL (the bound every GenApi reader shares);
// checked before anything is allocated.
constexpr uint64_t kMaxDeviceXmlSize = xmlbounds::kMaxDocumentBytes;

// All 512 bytes of the URL register in use, zero bytes included.
// Throws std::runtime_error when the register read fails.
std::string readDeviceUrl(const PortReadFunction& read);

// The camera's document: the plain text (with the zero padding of the read rounded up to
// 4 bytes), or the inflated entry followed by at least one zero byte; never empty. Throws
// std::runtime_error, with a text that names the fault, when a read fails, the URL is not
// a local URL, the document is empty or longer than kMaxDeviceXmlSize, or a zipped one
// declares more than kMaxZipEntrySize, is no readable ZIP entry or cannot be inflated.
std::string readDeviceXml(PortReadFunction read);

}  // namespace ProducerHost
