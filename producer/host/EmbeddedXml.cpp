/*
 * Finds an embedded document by exact name with a linear scan of the table, which both lookups
 * share through FindEntry. The first matching entry wins, and a null name matches nothing.
 */
#include "host/EmbeddedXml.h"

#include <cstring>

namespace {

const EmbeddedXmlEntry* FindEntry(const char* name) noexcept {
    if (name == nullptr) {
        return nullptr;
    }
    for (size_t i = 0; i < kEmbeddedXmlTableSize; ++i) {
        if (std::strcmp(kEmbeddedXmlTable[i].name, name) == 0) {
            return &kEmbeddedXmlTable[i];
        }
    }
    return nullptr;
}

}  // namespace

const char* getEmbeddedXml(const char* name, uint64_t* size) noexcept {
    const EmbeddedXmlEntry* entry = FindEntry(name);
    if (entry == nullptr) {
        return nullptr;
    }
    if (size != nullptr) {
        *size = entry->size;
    }
    // Points into the shared storage at the entry's offset; nothing is copied.
    return reinterpret_cast<const char*>(kEmbeddedXmlStorage + entry->offset);
}

const char* getEmbeddedXmlSha1(const char* name) noexcept {
    const EmbeddedXmlEntry* entry = FindEntry(name);
    return entry != nullptr ? entry->sha1 : "";
}
