// The table the build generates (EmbedFiles.cmake); read through EmbeddedFiles.h.
#pragma once

#include <cstddef>

namespace Veldo {

struct EmbeddedFileEntry {
    const char* name;
    const unsigned char* bytes;  // size bytes, the last one the added zero
    size_t size;
    const char* sha1;
};

extern const EmbeddedFileEntry kEmbeddedFiles[];
extern const size_t kEmbeddedFileCount;

}  // namespace Veldo
