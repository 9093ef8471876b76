// Files compiled into the program, looked up by their exact name. Each is stored with one
// zero byte after it, so a text file is also a C string.
#pragma once

#include <GenICam/GCString.h>

#include <cstddef>

namespace Veldo {

// The bytes; *size (when given) includes the added zero. Null, size untouched, for a null or
// unknown name.
const void* GetEmbeddedFile(const char* name, size_t* size = nullptr);
// The same, but *size excludes the added zero.
const char* GetEmbeddedText(const char* name, size_t* size = nullptr);
// 40 lower-case hex digits of the file's SHA-1; empty for an unknown name.
GenICam::gcstring GetEmbeddedFileDigest(const char* name);

}  // namespace Veldo
