// The GenApi XML documents that the producer carries inside the library, so that it needs no
// files at run time. The module ports serve them from their register spaces; the lookups here
// only find them by file name.
//
// The storage and the table are generated at build time from producer/host/xml and, for
// nivra_host.xml, from the tables in producer/host/nivra_host (EmbedXml.cmake);
// both are constant, so nothing here needs a lock.
#pragma once

#include <cstddef>
#include <cstdint>

struct EmbeddedXmlEntry {
    const char* name;  // file name, e.g. "System.xml"
    uint64_t offset;   // of the first byte in kEmbeddedXmlStorage
    uint64_t size;     // document length + 1: the terminating NUL is served with the document
    const char* sha1;  // 40 lower-case hex digits over the document without its NUL
};

// All documents back to back in table order, each followed by its NUL.
extern const unsigned char kEmbeddedXmlStorage[];
// In lookup order: DeviceGEV.xml, DataStreamGEV.xml, System.xml, Interface.xml, nivra_host.xml.
extern const EmbeddedXmlEntry kEmbeddedXmlTable[];
extern const size_t kEmbeddedXmlTableSize;

// The document whose name equals `name` exactly (case-sensitive, whole text; the first match in
// table order). When found, `*size` (if `size` is not null) receives its size including the NUL.
// An unknown or null name gives null and leaves `*size` untouched.
const char* getEmbeddedXml(const char* name, uint64_t* size) noexcept;

// The SHA-1 hex text of the named document; the empty text (never null) for an unknown or null
// name. The text lives as long as the library.
const char* getEmbeddedXmlSha1(const char* name) noexcept;
