// The consumer helper's road into a GenTL producer: the producer file loaded with the
// dynamic loader, its 64 C functions bound by name, the error text of a failed call and
// the GenApi document behind a port URL.
//
// One instance per producer-name constant lives for the whole process (a static member of
// the camera template); it has no lock, because it is initialised and shut down on the
// main thread while no camera operation runs, and only read in between.
#pragma once

#include <GenICam/GCException.h>
#include <GenICam/GCString.h>
#include <gentl/GenTL.h>
#include <xmlbounds/DocumentBounds.h>

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace GenTLConsumerImplHelper {

inline constexpr char NivraVeldoProducerName[] = "ProducerKorvelNivraVeldo.cti";
inline constexpr char GEVProducerName[] = "ProducerGeneric.cti";
inline constexpr char NivraProducerName[] = "ProducerNivra.cti";

namespace Internal {

// Texts and IDs are asked for into a buffer of this size first.
constexpr size_t kTextBufferSize = 1024;
constexpr size_t kUrlBufferSize = 2048;
// A producer may ask for a larger buffer once; beyond this its answer is not believed.
constexpr size_t kMaxTextSize = 1024 * 1024;
// A port document is read whole into memory; a URL that names more than any GenApi reader
// takes (the bound they share) is refused before it is read.
constexpr uint64_t kMaxDocumentSize = xmlbounds::kMaxDocumentBytes;

// The text at the start of a buffer, never read past its end.
inline std::string BoundedText(const std::vector<char>& buffer) {
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

// "local:///Device.ZIP;..." names a zipped document: the file name's extension, in any case.
inline bool IsZippedFileName(const std::string& fileName) {
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string extension = fileName.substr(dot + 1);
    return extension.size() == 3 && std::tolower(static_cast<unsigned char>(extension[0])) == 'z' &&
           std::tolower(static_cast<unsigned char>(extension[1])) == 'i' &&
           std::tolower(static_cast<unsigned char>(extension[2])) == 'p';
}

// An unsigned hexadecimal number as strtoull reads it (leading blanks, optional 0x).
inline bool ParseHex(const char* text, uint64_t& value, const char** end) {
    char* stop = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text, &stop, 16);
    if (stop == text || errno == ERANGE)
        return false;
    value = parsed;
    *end = stop;
    return true;
}

}  // namespace Internal

template <const char* ProducerName>
class CProducerProxy {
public:
    CProducerProxy() : library_(std::make_unique<LibraryRecord>()) {}
    CProducerProxy(const CProducerProxy&) = delete;
    CProducerProxy& operator=(const CProducerProxy&) = delete;

    // Not virtual: the one instance is never deleted through a base.
    ~CProducerProxy() {
        if (isInitialized) {
            if (GCCloseLib) {
                const GC_ERROR result = GCCloseLib();
                if (result != GC_ERR_SUCCESS)
                    std::cerr << "Failed to call GCCloseLib():" << result << std::endl;
            }
            isInitialized = false;
        }
        if (library_) {
            if (library_->handle) {
                ::dlclose(library_->handle);
                library_->handle = nullptr;
            }
            library_.reset();
        }
    }

    // Loads the file as given; a bare name the loader does not find is looked for in the
    // directories of GENICAM_GENTL64_PATH, in order. False when nothing could be loaded;
    // the loader's text of the last attempt is kept.
    virtual bool Load(const char* fileName) {
        const std::string name(fileName ? fileName : "");
        const char* searchPath = std::getenv("GENICAM_GENTL64_PATH");
        const bool haveSearchPath = searchPath && *searchPath;
        const bool hasDirectory = name.find_first_of("/\\") != std::string::npos;
        if (TryLoad(name))
            return true;
        if (!haveSearchPath || hasDirectory)
            return false;
        const std::string directories(std::getenv("GENICAM_GENTL64_PATH") ? std::getenv("GENICAM_GENTL64_PATH") : "");
        size_t start = 0;
        while (start <= directories.size()) {
            size_t end = directories.find(':', start);
            if (end == std::string::npos)
                end = directories.size();
            std::string candidate = directories.substr(start, end - start);
            start = end + 1;
            if (candidate.empty())
                continue;
            if (candidate.back() != '/' && candidate.back() != '\\')
                candidate += '/';
            candidate += name;
            if (TryLoad(candidate))
                return true;
        }
        return false;
    }

    // Load, bind every function, GCInitLib. Throws RuntimeException on every failure and
    // leaves the library loaded and the functions bound so far in place.
    void Init(const char* fileName) {
        if (!Load(fileName)) {
            const std::string text = std::string("Failed to load the producer file ") + (fileName ? fileName : "") +
                                     ": " + library_->lastError;
            throw GenICam::RuntimeException(text.c_str(), __FILE__, __LINE__);
        }
#define NIVRA_CONSUMER_BIND(name)                                                                             \
    ::dlerror();                                                                                              \
    name = reinterpret_cast<P##name>(::dlsym(library_->handle, #name));                                      \
    library_->lastError = LoaderError();                                                                      \
    if (!name)                                                                                                \
        GENICAM_THROW(RuntimeException, "Invalid GenTL producer that doesn't export the %s function.", #name);
        GENTL_FOR_EACH_FUNCTION(NIVRA_CONSUMER_BIND)
#undef NIVRA_CONSUMER_BIND
        const GC_ERROR result = GCInitLib();
        if (result != GC_ERR_SUCCESS) {
            char code[16];
            std::snprintf(code, sizeof code, "%" PRIx32, static_cast<uint32_t>(result));
            const std::string text = std::string("Failed to initialize GenTL producer: ") + code;
            throw GenICam::RuntimeException(text.c_str(), __FILE__, __LINE__);
        }
        isInitialized = true;
    }

    // message + ": " + the calling thread's last producer error, or message +
    // " (Unknown reason)." when the producer cannot tell or has stored no error: its text
    // for "no error" explains no failure.
    GenICam::gcstring GetLastErrorText(const char* message) const {
        std::string text(message ? message : "");
        std::vector<char> buffer(Internal::kTextBufferSize, '\0');
        GC_ERROR code = GC_ERR_SUCCESS;
        size_t size = buffer.size();
        GC_ERROR result = GCGetLastError ? GCGetLastError(&code, buffer.data(), &size) : GC_ERR_NOT_INITIALIZED;
        if ((result == GC_ERR_BUFFER_TOO_SMALL || size > buffer.size()) && GCGetLastError) {
            if (size == 0 || size > Internal::kMaxTextSize) {
                result = GC_ERR_BUFFER_TOO_SMALL;
            } else {
                buffer.assign(size, '\0');
                result = GCGetLastError(&code, buffer.data(), &size);
            }
        }
        if (result == GC_ERR_SUCCESS && code != GC_ERR_SUCCESS)
            text += ": " + Internal::BoundedText(buffer);
        else
            text += " (Unknown reason).";
        return GenICam::gcstring(text);
    }
    GenICam::gcstring GetErrorText(const char* message) const { return GetLastErrorText(message); }

    // The GenApi document behind the first URL of a port, with one zero byte after it.
    std::vector<char> RetrieveXml(PORT_HANDLE port, bool* zipped = nullptr) const {
        uint32_t count = 0;
        if (GCGetNumPortURLs(port, &count) != GC_ERR_SUCCESS)
            GENICAM_THROW(RuntimeException, "%s", GetLastErrorText("GCGetNumPortURLs failed").c_str());
        if (count == 0)
            GENICAM_THROW(RuntimeException, "%s",
                          GetLastErrorText("Port doesn't provide any provide URL for an XML file.").c_str());

        std::vector<char> urlBuffer(Internal::kUrlBufferSize, '\0');
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        size_t size = urlBuffer.size();
        GC_ERROR result = GCGetPortURLInfo(port, 0, URL_INFO_URL, &type, urlBuffer.data(), &size);
        if ((result == GC_ERR_BUFFER_TOO_SMALL || size > urlBuffer.size()) && size > 0 &&
            size <= Internal::kMaxTextSize) {
            urlBuffer.assign(size, '\0');
            result = GCGetPortURLInfo(port, 0, URL_INFO_URL, &type, urlBuffer.data(), &size);
        }
        if (result != GC_ERR_SUCCESS)
            GENICAM_THROW(RuntimeException, "%s",
                          GetLastErrorText("Failed to retrieve information about the XML File URL").c_str());

        const std::string url = Internal::BoundedText(urlBuffer);
        std::string scheme = url.substr(0, 6);
        std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (scheme != "LOCAL:") {
            const std::string text = "The URL " + url + "is not supported.";
            throw GenICam::RuntimeException(text.c_str(), __FILE__, __LINE__);
        }
        std::string fileName;
        uint64_t address = 0;
        uint64_t length = 0;
        if (!ParseLocalUrl(url.substr(6), fileName, address, length)) {
            const std::string text = "Failed to get length and or address from URL " + url;
            throw GenICam::RuntimeException(text.c_str(), __FILE__, __LINE__);
        }
        // The length comes from the producer, and through a generic producer from the
        // device: bounded before it sizes an allocation, so "length + 1" cannot wrap.
        if (length > Internal::kMaxDocumentSize) {
            char bound[24];
            std::snprintf(bound, sizeof bound, "0x%" PRIX64, Internal::kMaxDocumentSize);
            const std::string text =
                "The XML file named by URL " + url + " is too large: at most " + bound + " bytes are accepted.";
            throw GenICam::RuntimeException(text.c_str(), __FILE__, __LINE__);
        }

        std::vector<char> document(static_cast<size_t>(length) + 1, '\0');
        size_t read = static_cast<size_t>(length);
        if (GCReadPort(port, address, document.data(), &read) != GC_ERR_SUCCESS)
            GENICAM_THROW(RuntimeException, "%s", GetLastErrorText("Reading from XML file failed").c_str());
        document[std::min(read, static_cast<size_t>(length))] = '\0';
        if (zipped)
            *zipped = Internal::IsZippedFileName(fileName);
        return document;
    }

    // The part of a local URL after "local:": [///]file;address;length[;suffix], the two
    // numbers hexadecimal. Address and length are written only when both were read.
    static bool ParseLocalUrl(const std::string& location, std::string& fileName, uint64_t& address,
                              uint64_t& length) {
        const std::string rest = location.find("///") != std::string::npos ? location.substr(std::min<size_t>(3, location.size())) : location;
        const size_t separator = rest.find(';');
        fileName = rest.substr(0, separator);
        if (separator == std::string::npos)
            return false;
        const char* cursor = rest.c_str() + separator + 1;
        uint64_t parsedAddress = 0;
        uint64_t parsedLength = 0;
        if (!Internal::ParseHex(cursor, parsedAddress, &cursor) || *cursor != ';')
            return false;
        ++cursor;
        if (!Internal::ParseHex(cursor, parsedLength, &cursor))
            return false;
        address = parsedAddress;
        length = parsedLength;
        return true;
    }

    // The bound functions, null until Init binds them.
#define NIVRA_CONSUMER_DECLARE(name) P##name name = nullptr;
    GENTL_FOR_EACH_FUNCTION(NIVRA_CONSUMER_DECLARE)
#undef NIVRA_CONSUMER_DECLARE

    // Set once GCInitLib succeeded, cleared when GCCloseLib has been called.
    bool isInitialized = false;

    // The loader's text of the most recent load or symbol look-up; empty when it gave none.
    const std::string& LastLoaderError() const { return library_->lastError; }
    bool IsLoaded() const { return library_ && library_->handle; }

private:
    struct LibraryRecord {
        void* handle = nullptr;
        std::string lastError;
    };

    static std::string LoaderError() {
        const char* text = ::dlerror();
        return text ? text : "";
    }

    bool TryLoad(const std::string& path) {
        void* handle = ::dlopen(path.c_str(), RTLD_NOW);
        library_->lastError = LoaderError();
        if (!handle)
            return false;
        if (library_->handle)
            ::dlclose(library_->handle);
        library_->handle = handle;
        return true;
    }

    std::unique_ptr<LibraryRecord> library_;
};

// The proxy type declared for NivraProducerName; its instance is never loaded.
class NivraProducerProxy : public CProducerProxy<NivraProducerName> {
public:
    bool Load(const char* fileName) override { return CProducerProxy<NivraProducerName>::Load(fileName); }
};

}  // namespace GenTLConsumerImplHelper
