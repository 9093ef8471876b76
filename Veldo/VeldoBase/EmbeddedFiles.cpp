/*
 * Looks files up by exact name in the generated table and hands out their bytes, their text length
 * or their SHA-1 digest. All three go through Find's linear search.
 */
#include "EmbeddedFiles.h"

#include "EmbeddedFileTable.h"

#include <cstring>

namespace Veldo {
namespace {

const EmbeddedFileEntry* Find(const char* name) {
    if (!name)
        return nullptr;
    for (size_t i = 0; i < kEmbeddedFileCount; ++i)
        if (std::strcmp(kEmbeddedFiles[i].name, name) == 0)
            return &kEmbeddedFiles[i];
    return nullptr;
}

}  // namespace

const void* GetEmbeddedFile(const char* name, size_t* size) {
    const EmbeddedFileEntry* entry = Find(name);
    if (!entry)
        return nullptr;
    if (size)
        *size = entry->size;
    return entry->bytes;
}

const char* GetEmbeddedText(const char* name, size_t* size) {
    const EmbeddedFileEntry* entry = Find(name);
    if (!entry)
        return nullptr;
    if (size)
        *size = entry->size - 1;
    return reinterpret_cast<const char*>(entry->bytes);
}

GenICam::gcstring GetEmbeddedFileDigest(const char* name) {
    const EmbeddedFileEntry* entry = Find(name);
    return entry ? GenICam::gcstring(entry->sha1) : GenICam::gcstring();
}

}  // namespace Veldo
