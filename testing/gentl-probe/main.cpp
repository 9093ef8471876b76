// Loads a GenTL producer by path and shows what its transport layer says about itself:
// the TL information, the system port's GenApi URL and the document read from that URL,
// and the interfaces it offers.
//
//   gentl-probe PRODUCER.cti [--dump-xml FILE]
#include "GenTLLibrary.h"

#include <cinttypes>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using gentl_probe::GenTLLibrary;

class CallFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void Check(const GenTLLibrary& gentl, GC_ERROR status, const char* what) {
    if (status == GC_ERR_SUCCESS)
        return;
    GC_ERROR code = 0;
    char text[512] = {};
    size_t size = sizeof text;
    gentl->GCGetLastError(&code, text, &size);
    throw CallFailed(std::string(what) + " failed with " + std::to_string(status) + " (" + std::to_string(code) +
                     ": " + text + ")");
}

// Asks for the size first, as consumers must, then for the value.
template <typename Query>
std::string QueryText(const GenTLLibrary& gentl, const char* what, Query query) {
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = 0;
    Check(gentl, query(&type, nullptr, &size), what);
    std::vector<char> text(size + 1, '\0');
    Check(gentl, query(&type, text.data(), &size), what);
    return text.data();
}

template <typename Value, typename Query>
Value QueryValue(const GenTLLibrary& gentl, const char* what, Query query) {
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    Value value{};
    size_t size = sizeof value;
    Check(gentl, query(&type, &value, &size), what);
    return value;
}

void ShowTransportLayer(const GenTLLibrary& gentl) {
    const std::pair<TL_INFO_CMD, const char*> texts[] = {
        {TL_INFO_ID, "TL_INFO_ID"},           {TL_INFO_VENDOR, "TL_INFO_VENDOR"},
        {TL_INFO_MODEL, "TL_INFO_MODEL"},     {TL_INFO_VERSION, "TL_INFO_VERSION"},
        {TL_INFO_TLTYPE, "TL_INFO_TLTYPE"},   {TL_INFO_NAME, "TL_INFO_NAME"},
        {TL_INFO_PATHNAME, "TL_INFO_PATHNAME"}, {TL_INFO_DISPLAYNAME, "TL_INFO_DISPLAYNAME"},
    };
    for (const auto& [command, name] : texts) {
        const std::string value = QueryText(gentl, name, [&](INFO_DATATYPE* t, void* b, size_t* s) {
            return gentl->GCGetInfo(command, t, b, s);
        });
        std::printf("%s: %s\n", name, value.c_str());
    }
    const std::pair<TL_INFO_CMD, const char*> numbers[] = {
        {TL_INFO_CHAR_ENCODING, "TL_INFO_CHAR_ENCODING"},
        {TL_INFO_GENTL_VER_MAJOR, "TL_INFO_GENTL_VER_MAJOR"},
        {TL_INFO_GENTL_VER_MINOR, "TL_INFO_GENTL_VER_MINOR"},
    };
    for (const auto& [command, name] : numbers) {
        const uint32_t value = QueryValue<uint32_t>(gentl, name, [&](INFO_DATATYPE* t, void* b, size_t* s) {
            return gentl->GCGetInfo(command, t, b, s);
        });
        std::printf("%s: %u\n", name, value);
    }
}

std::vector<char> ShowSystemDocument(const GenTLLibrary& gentl, TL_HANDLE system) {
    uint32_t urlCount = 0;
    Check(gentl, gentl->GCGetNumPortURLs(system, &urlCount), "GCGetNumPortURLs");
    std::printf("System port URLs: %u\n", urlCount);
    if (urlCount == 0)
        return {};

    auto urlInfo = [&](URL_INFO_CMD command) {
        return [&gentl, system, command](INFO_DATATYPE* t, void* b, size_t* s) {
            return gentl->GCGetPortURLInfo(system, 0, command, t, b, s);
        };
    };
    const std::string url = QueryText(gentl, "URL_INFO_URL", urlInfo(URL_INFO_URL));
    const std::string sha1 = QueryText(gentl, "URL_INFO_FILE_SHA1_HASH", urlInfo(URL_INFO_FILE_SHA1_HASH));
    const auto address = QueryValue<uint64_t>(gentl, "URL_INFO_FILE_REGISTER_ADDRESS",
                                              urlInfo(URL_INFO_FILE_REGISTER_ADDRESS));
    const auto length = QueryValue<uint64_t>(gentl, "URL_INFO_FILE_SIZE", urlInfo(URL_INFO_FILE_SIZE));
    std::printf("URL: %s\n", url.c_str());
    std::printf("URL_INFO_FILE_SHA1_HASH: %s\n", sha1.c_str());
    std::printf("URL_INFO_FILE_REGISTER_ADDRESS: 0x%" PRIx64 "\n", address);
    std::printf("URL_INFO_FILE_SIZE: %" PRIu64 "\n", length);

    std::vector<char> document(length);
    size_t size = document.size();
    Check(gentl, gentl->GCReadPort(system, address, document.data(), &size), "GCReadPort");
    // The document travels with its closing NUL; the text itself ends before it.
    const size_t textLength = strnlen(document.data(), document.size());
    document.resize(textLength);
    const std::string firstLine(document.begin(), std::find(document.begin(), document.end(), '\n'));
    std::printf("Document: %zu bytes read, text of %zu bytes, starting \"%s\"\n", size, textLength,
                firstLine.c_str());
    return document;
}

// Updates the interface list twice (the second time nothing may change) and lists it.
void ShowInterfaces(const GenTLLibrary& gentl, TL_HANDLE system) {
    for (int update = 1; update <= 2; ++update) {
        bool8_t changed = 0;
        Check(gentl, gentl->TLUpdateInterfaceList(system, &changed, 100), "TLUpdateInterfaceList");
        std::printf("Interface list update %d changed: %d\n", update, changed ? 1 : 0);
    }
    uint32_t count = 0;
    Check(gentl, gentl->TLGetNumInterfaces(system, &count), "TLGetNumInterfaces");
    std::printf("Interfaces: %u\n", count);
    for (uint32_t index = 0; index < count; ++index) {
        size_t size = 0;
        Check(gentl, gentl->TLGetInterfaceID(system, index, nullptr, &size), "TLGetInterfaceID");
        std::vector<char> id(size + 1, '\0');
        Check(gentl, gentl->TLGetInterfaceID(system, index, id.data(), &size), "TLGetInterfaceID");
        std::printf("Interface %u: %s\n", index, id.data());
    }
}

int Run(const std::string& producerPath, const std::string& dumpPath) {
    const GenTLLibrary gentl(producerPath);
    Check(gentl, gentl->GCInitLib(), "GCInitLib");
    TL_HANDLE system = nullptr;
    try {
        ShowTransportLayer(gentl);
        Check(gentl, gentl->TLOpen(&system), "TLOpen");
        const std::vector<char> document = ShowSystemDocument(gentl, system);
        ShowInterfaces(gentl, system);
        if (!dumpPath.empty()) {
            std::ofstream out(dumpPath, std::ios::binary);
            out.write(document.data(), static_cast<std::streamsize>(document.size()));
            if (!out)
                throw std::runtime_error("cannot write " + dumpPath);
        }
    } catch (...) {
        if (system)
            gentl->TLClose(system);
        gentl->GCCloseLib();
        throw;
    }
    Check(gentl, gentl->TLClose(system), "TLClose");
    Check(gentl, gentl->GCCloseLib(), "GCCloseLib");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string producer, dumpPath;
    bool usable = true;
    for (int i = 1; i < argc && usable; ++i) {
        const std::string argument = argv[i];
        if (argument == "--dump-xml" && i + 1 < argc)
            dumpPath = argv[++i];
        else if (producer.empty() && argument[0] != '-')
            producer = argument;
        else
            usable = false;
    }
    if (!usable || producer.empty()) {
        std::fprintf(stderr, "usage: gentl-probe PRODUCER.cti [--dump-xml FILE]\n");
        return 2;
    }
    try {
        return Run(producer, dumpPath);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gentl-probe: %s\n", e.what());
        return 1;
    }
}
