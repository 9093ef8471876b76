// The information behind GCGetPortURLInfo for one GenApi document of a port, with the
// "local:///" URL through which a consumer reads the document from the port.
// Immutable once made.
#pragma once

#include "framework/IEnumerationInfo.h"

#include <cstdint>
#include <memory>
#include <string>

class CDefaultUrlInfo : public IEnumerationInfo {
public:
    // A null `sha1` means the document has no hash; URL_INFO_FILE_SHA1_HASH then answers
    // GC_ERR_NOT_IMPLEMENTED.
    CDefaultUrlInfo(const std::string& fileName, uint64_t registerAddress, uint64_t fileSize,
                    int32_t schemaVersionMajor, int32_t schemaVersionMinor, int32_t fileVersionMajor,
                    int32_t fileVersionMinor, int32_t fileVersionSubminor, bool withSchemaSuffix, const char* sha1);

    GC_ERROR GetInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    // URLs have no private commands; nothing is written.
    GC_ERROR GetPrivateInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    // The URL text.
    const char* GetID() override;
    std::shared_ptr<IEnumerationInfo> Clone() override;

private:
    std::string url;
    std::string sha1;
    std::string fileName;
    uint64_t registerAddress;
    uint64_t fileSize;
    int32_t schemaVersionMajor;
    int32_t schemaVersionMinor;
    int32_t fileVersionMajor;
    int32_t fileVersionMinor;
    int32_t fileVersionSubminor;
};
