// The first file of a ZIP archive, as cameras and producers hand out their zipped GenApi
// documents: stored or deflated, sizes from the local header or, with a data descriptor, up to
// the end of the deflate stream. Every header field is checked against the bytes given.
#pragma once

#include <xmlbounds/DocumentBounds.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace GenApi {
namespace xml {

// Documents larger than this (the bound every GenApi reader shares) are refused before
// anything is allocated.
constexpr size_t kMaxDocumentBytes = xmlbounds::kMaxDocumentBytes;

// Throws RuntimeException when the data is no ZIP archive this reader can take.
std::string UnzipFirstFile(const void* data, size_t size);

}  // namespace xml
}  // namespace GenApi
