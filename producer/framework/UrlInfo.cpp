/*
 * Describes one GenApi document held in a port's register space and answers URL_INFO_* queries
 * about it. The URL text is composed once in the constructor. It serves both as URL_INFO_URL and
 * as the entry's ID, which CUrlInfoVector joins into the port's URL list. All other answers come
 * straight from the fields, and Clone yields an independent copy.
 */
#include "framework/UrlInfo.h"

#include "framework/InfoCopy.h"

#include <sstream>

namespace {

std::string BuildUrl(const std::string& fileName, uint64_t registerAddress, uint64_t fileSize, bool withSchemaSuffix,
                     int32_t schemaVersionMajor, int32_t schemaVersionMinor) {
    std::ostringstream text;
    text << std::hex << "local:///" << fileName << ';' << registerAddress << ';' << fileSize;
    if (withSchemaSuffix)
        text << "?SchemaVersion=" << schemaVersionMajor << '.' << schemaVersionMinor << ".0";
    return text.str();
}

}  // namespace

CDefaultUrlInfo::CDefaultUrlInfo(const std::string& fileName, uint64_t registerAddress, uint64_t fileSize,
                                 int32_t schemaVersionMajor, int32_t schemaVersionMinor, int32_t fileVersionMajor,
                                 int32_t fileVersionMinor, int32_t fileVersionSubminor, bool withSchemaSuffix,
                                 const char* sha1)
    : url(BuildUrl(fileName, registerAddress, fileSize, withSchemaSuffix, schemaVersionMajor, schemaVersionMinor)),
      sha1(sha1 ? sha1 : ""),
      fileName(fileName),
      registerAddress(registerAddress),
      fileSize(fileSize),
      schemaVersionMajor(schemaVersionMajor),
      schemaVersionMinor(schemaVersionMinor),
      fileVersionMajor(fileVersionMajor),
      fileVersionMinor(fileVersionMinor),
      fileVersionSubminor(fileVersionSubminor) {}

// Each command maps to one field or constant. An unknown command falls through to
// InfoNotImplemented, which sets no value.
GC_ERROR CDefaultUrlInfo::GetInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    switch (iInfoCmd) {
    case URL_INFO_URL: return CopyInfoString(piType, pBuffer, piSize, url.c_str(), "URL_INFO_URL");
    case URL_INFO_SCHEMA_VER_MAJOR:
        return CopyInfoInt32(piType, pBuffer, piSize, schemaVersionMajor, "URL_INFO_SCHEMA_VER_MAJOR");
    case URL_INFO_SCHEMA_VER_MINOR:
        return CopyInfoInt32(piType, pBuffer, piSize, schemaVersionMinor, "URL_INFO_SCHEMA_VER_MINOR");
    case URL_INFO_FILE_VER_MAJOR:
        return CopyInfoInt32(piType, pBuffer, piSize, fileVersionMajor, "URL_INFO_FILE_VER_MAJOR");
    case URL_INFO_FILE_VER_MINOR:
        return CopyInfoInt32(piType, pBuffer, piSize, fileVersionMinor, "URL_INFO_FILE_VER_MINOR");
    case URL_INFO_FILE_VER_SUBMINOR:
        return CopyInfoInt32(piType, pBuffer, piSize, fileVersionSubminor, "URL_INFO_FILE_VER_SUBMINOR");
    case URL_INFO_FILE_SHA1_HASH:
        // An empty hash is reported as not implemented, whether it came from a null pointer or an
        // empty string.
        if (sha1.empty())
            return InfoNotImplemented(piType, piSize);
        return CopyInfoString(piType, pBuffer, piSize, sha1.c_str(), "URL_INFO_FILE_SHA1_HASH");
    case URL_INFO_FILE_REGISTER_ADDRESS:
        return CopyInfoUInt64(piType, pBuffer, piSize, registerAddress, "URL_INFO_FILE_REGISTER_ADDRESS");
    case URL_INFO_FILE_SIZE: return CopyInfoUInt64(piType, pBuffer, piSize, fileSize, "URL_INFO_FILE_SIZE");
    // Every document lives in its port's own register space.
    case URL_INFO_SCHEME: return CopyInfoInt32(piType, pBuffer, piSize, URL_SCHEME_LOCAL, "URL_INFO_SCHEME");
    case URL_INFO_FILENAME: return CopyInfoString(piType, pBuffer, piSize, fileName.c_str(), "URL_INFO_FILENAME");
    default: return InfoNotImplemented(piType, piSize);
    }
}

GC_ERROR CDefaultUrlInfo::GetPrivateInfo(uint32_t, INFO_DATATYPE*, void*, size_t*) {
    return GC_ERR_NOT_IMPLEMENTED;
}

const char* CDefaultUrlInfo::GetID() {
    return url.c_str();
}

std::shared_ptr<IEnumerationInfo> CDefaultUrlInfo::Clone() {
    return std::make_shared<CDefaultUrlInfo>(*this);
}
