/*
 * Builds GenApi node maps from GenICam description data held in memory or in an embedded file. The
 * data is either plain XML or a ZIP archive whose first entry is the document. GenICam errors give
 * nullptr; a returned map is released from its document and ended with DestroyNodeMap.
 */
#include "DefaultTlParams.h"

#include "EmbeddedFiles.h"

#include <GenApi/xml/DocumentLoader.h>
#include <GenApi/xml/ZipDocument.h>
#include <GenICam/GCException.h>

#include <string>

namespace Veldo {

namespace {

bool StartsWithZipSignature(const unsigned char* bytes, size_t size) {
    // A ZIP local file header begins 'P' 'K' 3 4; data of four bytes or fewer is always read as
    // text.
    return size > 4 && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 3 && bytes[3] == 4;
}

}  // namespace

GenApi::INodeMap* CreateNodeMapFromDescription(const void* data, size_t size) {
    if (!data) return nullptr;
    const auto* bytes = static_cast<const unsigned char*>(data);
    try {
        const std::string document = StartsWithZipSignature(bytes, size)
                                         ? GenApi::xml::UnzipFirstFile(data, size)
                                         : std::string(reinterpret_cast<const char*>(bytes), size);
        return GenApi::CNodeMapImpl::ReleaseOwnership(GenApi::xml::LoadDocument(document, "Device"));
    } catch (const GenICam::GenericException&) {
        return nullptr;
    }
}

GenApi::INodeMap* CreateDefaultTlParamsNodeMap(const char* embeddedName) {
    if (!embeddedName) return nullptr;
    size_t size = 0;
    const char* content = GetEmbeddedText(embeddedName, &size);
    return content ? CreateNodeMapFromDescription(content, size) : nullptr;
}

GenApi::INodeMap* CreateDefaultTransportLayerParams() {
    return CreateDefaultTlParamsNodeMap("DefaultTransportLayerParams.zip");
}

void DestroyNodeMap(GenApi::INodeMap* nodeMap) {
    // A null map, or one without IDestroy, is left alone.
    if (auto* destroyable = dynamic_cast<GenApi::IDestroy*>(nodeMap)) destroyable->Destroy();
}

}  // namespace Veldo
