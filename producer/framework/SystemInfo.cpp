/*
 * Answers the transport layer's TL_INFO_* queries from strings fixed at construction, except ID,
 * name and path, which come from the loaded producer file. GetProducerPath asks dladdr which file
 * holds its own code, and TrimProducerId turns that file name into the ID. PathComponent applies
 * the POSIX basename or dirname to a private copy, so the caller's string is left as it was.
 */
#include "framework/SystemInfo.h"

#include "api/GenTLTrace.h"
#include "framework/InfoCopy.h"

#include <dlfcn.h>
#include <libgen.h>

#include <utility>
#include <vector>

namespace {

// basename and dirname may modify their argument, so they work on a private copy.
std::string PathComponent(const std::string& path, char* (*split)(char*)) {
    // The copy and the terminator pushed next give basename and dirname the writable C string they
    // need. The pointer they return may point into this buffer, so it becomes a std::string before
    // the vector is destroyed.
    std::vector<char> copy(path.begin(), path.end());
    copy.push_back('\0');
    const char* part = split(copy.data());
    return part ? std::string(part) : std::string();
}

char* BaseName(char* path) {
    return basename(path);
}

char* DirName(char* path) {
    return dirname(path);
}

// GenTL 1.6, the version of the standard this producer implements.
constexpr uint32_t kGenTLVersionMajor = 1;
constexpr uint32_t kGenTLVersionMinor = 6;

}  // namespace

// For "/a/b/P-2.3.cti", FileName gives "P-2.3.cti", Directory gives "/a/b" and FullPath gives the
// path unchanged. A failed lookup is traced and answered with an empty string.
std::string GetProducerPath(ProducerPathForm form) {
    Dl_info info{};
    // The address of this very function lies in the producer, wherever it was loaded from.
    if (dladdr(reinterpret_cast<void*>(&GetProducerPath), &info) == 0) {
        const char* error = dlerror();
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_LIBRARY_PATH, "dladdr failed: %s", error ? error : "");
        return std::string();
    }
    const std::string path = info.dli_fname ? info.dli_fname : "";
    switch (form) {
    case ProducerPathForm::FileName: return PathComponent(path, BaseName);
    // POSIX dirname answers "." for a path with no slash, and also for the empty path that a null
    // dli_fname leaves.
    case ProducerPathForm::Directory: return PathComponent(path, DirName);
    case ProducerPathForm::FullPath: break;
    }
    return path;
}

std::string TrimProducerId(const std::string& fileName) {
    // Both searches start from the right, so the last dash and the last "cti" count. The "cti"
    // search is case-sensitive and does not require a dot in front.
    const size_t dash = fileName.rfind('-');
    const size_t extension = fileName.rfind("cti");
    // No dash at all, or a dash after the extension as in "P.cti-x", leaves the name unchanged.
    if (dash == std::string::npos || (extension != std::string::npos && dash > extension))
        return fileName;
    std::string id = fileName;
    // For "P-2.3.cti" the dash is at 1 and "cti" at 6, so erase(1, 4) removes "-2.3" and gives
    // "P.cti". Without any "cti", "P-2" becomes "P".
    if (extension == std::string::npos)
        id.erase(dash);
    else
        id.erase(dash, extension - 1 - dash);  // keeps the dot in front of "cti"
    return id;
}

CDefaultSystemInfo::CDefaultSystemInfo(std::string id, std::string vendor, std::string model, std::string version,
                                       std::string tlType, int32_t tlTypeValue, std::string displayName)
    : id(std::move(id)),
      vendor(std::move(vendor)),
      model(std::move(model)),
      version(std::move(version)),
      tlType(std::move(tlType)),
      tlTypeValue(tlTypeValue),
      displayName(std::move(displayName)) {}

GC_ERROR CDefaultSystemInfo::GetInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    // Each branch hands one value to the InfoCopy helpers, which fill piType, pBuffer and piSize.
    // An unknown command goes to InfoNotImplemented.
    switch (iInfoCmd) {
    case TL_INFO_ID: {
        // Derived anew on each call rather than from the stored id, so a renamed file reports its
        // current ID.
        const std::string producerId = TrimProducerId(GetProducerPath(ProducerPathForm::FileName));
        return CopyInfoString(piType, pBuffer, piSize, producerId.c_str(), "TL_INFO_ID");
    }
    case TL_INFO_VENDOR: return CopyInfoString(piType, pBuffer, piSize, vendor.c_str(), "TL_INFO_VENDOR");
    case TL_INFO_MODEL: return CopyInfoString(piType, pBuffer, piSize, model.c_str(), "TL_INFO_MODEL");
    case TL_INFO_VERSION: return CopyInfoString(piType, pBuffer, piSize, version.c_str(), "TL_INFO_VERSION");
    case TL_INFO_TLTYPE: return CopyInfoString(piType, pBuffer, piSize, tlType.c_str(), "TL_INFO_TLTYPE");
    case TL_INFO_NAME: {
        const std::string name = GetProducerPath(ProducerPathForm::FileName);
        return CopyInfoString(piType, pBuffer, piSize, name.c_str(), "TL_INFO_NAME");
    }
    case TL_INFO_PATHNAME: {
        const std::string path = GetProducerPath(ProducerPathForm::FullPath);
        return CopyInfoString(piType, pBuffer, piSize, path.c_str(), "TL_INFO_PATHNAME");
    }
    case TL_INFO_DISPLAYNAME:
        return CopyInfoString(piType, pBuffer, piSize, displayName.c_str(), "TL_INFO_DISPLAYNAME");
    case TL_INFO_CHAR_ENCODING:
        return CopyInfoInt32(piType, pBuffer, piSize, TL_CHAR_ENCODING_UTF8, "TL_INFO_CHAR_ENCODING");
    case TL_INFO_GENTL_VER_MAJOR:
        return CopyInfoUInt32(piType, pBuffer, piSize, kGenTLVersionMajor, "TL_INFO_GENTL_VER_MAJOR");
    case TL_INFO_GENTL_VER_MINOR:
        return CopyInfoUInt32(piType, pBuffer, piSize, kGenTLVersionMinor, "TL_INFO_GENTL_VER_MINOR");
    default: return InfoNotImplemented(piType, piSize);
    }
}

GC_ERROR CDefaultSystemInfo::GetPrivateInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                            size_t* piSize) {
    if (iInfoCmd == MODULE_PRIVATE_INFO_TL_TYPE_VALUE)
        return CopyInfoInt32(piType, pBuffer, piSize, tlTypeValue, "MODULE_PRIVATE_INFO_TL_TYPE_VALUE");
    return InfoNotImplemented(piType, piSize);
}

const char* CDefaultSystemInfo::GetID() {
    return id.c_str();
}

std::shared_ptr<IEnumerationInfo> CDefaultSystemInfo::Clone() {
    return std::make_shared<CDefaultSystemInfo>(*this);
}
