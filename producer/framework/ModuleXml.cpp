/*
 * Maps a module port's ID text to one of the GenApi XML documents built into the producer and
 * makes the URL record that serves it. SelectModuleXml finds the row whose ID matches exactly and
 * loads that document's bytes through LoadEmbeddedXml. It then builds the record from the row's
 * served file name, the caller's address, the loaded size, the fixed schema and file versions
 * below and the value getEmbeddedXmlSha1 returns for the document.
 */
#include "framework/ModuleXml.h"

#include "host/EmbeddedXml.h"

#include <cstring>

namespace {

struct ModuleDocument {
    const char* portId;
    const char* documentName;
    const char* servedFileName;
};

// Each row pairs the name the host layer stores a text under with the file name its URL
// advertises; several IDs may share one document.
constexpr ModuleDocument kModuleDocuments[] = {
    {"Korvel nivra System Module", "System.xml", "GenTLSystem.xml"},
    {"Korvel nivra GenTL Interface Module", "Interface.xml", "GenTLInterface.xml"},
    {"Korvel nivra GenTL Device Port", "DeviceGEV.xml", "GenTLDevice.xml"},
    {"Korvel nivra GenTL Stream Port", "DataStreamGEV.xml", "GenTLStream.xml"},
    {"Korvel nivra Device Port", "nivra_host.xml", "RemoteDevice.xml"},
    // The plain GigE Vision modules share the documents of the host layer's modules.
    {"Korvel GEV GenTL Interface Module", "Interface.xml", "GenTLInterface.xml"},
    {"Korvel GEV GenTL Device Port", "DeviceGEV.xml", "GenTLDevice.xml"},
    {"Korvel GEV GenTL Stream Port", "DataStreamGEV.xml", "GenTLStream.xml"},
};

constexpr int32_t kSchemaVersionMajor = 1;
constexpr int32_t kSchemaVersionMinor = 1;
constexpr int32_t kFileVersionMajor = 0;
constexpr int32_t kFileVersionMinor = 1;
constexpr int32_t kFileVersionSubminor = 0;

const ModuleDocument* FindDocument(const char* moduleName) {
    if (!moduleName)
        return nullptr;
    for (const auto& document : kModuleDocuments)
        if (std::strcmp(document.portId, moduleName) == 0)
            return &document;
    return nullptr;
}

}  // namespace

void LoadEmbeddedXml(std::vector<uint8_t>& xml, const char* documentName) {
    uint64_t size = 0;
    const char* text = getEmbeddedXml(documentName, &size);
    // An unknown document name empties the vector instead of leaving the caller's previous bytes
    // in it.
    if (!text) {
        xml.clear();
        return;
    }
    xml.assign(reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text) + size);
}

bool SelectModuleXml(const char* moduleName, std::vector<uint8_t>& xml, std::shared_ptr<CDefaultUrlInfo>& url,
                     uint64_t address) {
    const ModuleDocument* document = FindDocument(moduleName);
    if (!document)
        return false;
    LoadEmbeddedXml(xml, document->documentName);
    url = std::make_shared<CDefaultUrlInfo>(document->servedFileName, address, xml.size(), kSchemaVersionMajor,
                                            kSchemaVersionMinor, kFileVersionMajor, kFileVersionMinor,
                                            kFileVersionSubminor, false,
                                            getEmbeddedXmlSha1(document->documentName));
    return true;
}
