// Loads a GenTL producer by path and shows what its transport layer says about itself:
// the TL information, the system port's GenApi URL and the document read from that URL,
// and the interfaces it offers.
//
//   gentl-probe PRODUCER.cti [--dump-xml FILE] [--list] [--open INDEX]
//
// --list updates the first interface's device list and shows every device; --open opens
// the device at INDEX of that list with control access and shows its remote port.
#include "GenTLLibrary.h"

#include <cinttypes>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using gentl_probe::GenTLLibrary;

// A GenTL call that did not succeed, carrying the call's name, its status and the producer's last
// error; main reports it like any other std::exception.
class CallFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Returns only on success. The status of GCGetLastError is not looked at, so when the producer has
// no last error the message shows code 0 and an empty text.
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
    // The size query comes first, so the second call gets a buffer of the size the producer asked
    // for.
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = 0;
    Check(gentl, query(&type, nullptr, &size), what);
    // One byte more than asked for, all NULs, so the text ends even when the producer's size
    // leaves out its closing NUL; the string returned stops at the first NUL.
    std::vector<char> text(size + 1, '\0');
    Check(gentl, query(&type, text.data(), &size), what);
    return text.data();
}

// For fixed-size values: size is sizeof Value, and the type the producer reports is not compared
// with Value. A failing query throws through Check and so never returns the zeroed default.
template <typename Value, typename Query>
Value QueryValue(const GenTLLibrary& gentl, const char* what, Query query) {
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    Value value{};
    size_t size = sizeof value;
    Check(gentl, query(&type, &value, &size), what);
    return value;
}

// Prints the eight text items and then the three numbers. The first query that fails throws, so
// none of the items after it are printed.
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

// Reads only the first of the system port's URLs and returns the document's text without its
// closing NUL. With no URL it returns an empty vector, and --dump-xml then writes an empty file.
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

    // The buffer has the size given by URL_INFO_FILE_SIZE; GCReadPort may change size, and the
    // line printed shows both figures.
    std::vector<char> document(length);
    size_t size = document.size();
    Check(gentl, gentl->GCReadPort(system, address, document.data(), &size), "GCReadPort");
    // The document travels with its closing NUL; the text itself ends before it.
    const size_t textLength = strnlen(document.data(), document.size());
    document.resize(textLength);
    // Up to the first newline, or the whole text when it has none.
    const std::string firstLine(document.begin(), std::find(document.begin(), document.end(), '\n'));
    std::printf("Document: %zu bytes read, text of %zu bytes, starting \"%s\"\n", size, textLength,
                firstLine.c_str());
    return document;
}

// Updates the interface list twice (the second time nothing may change) and lists it.
void ShowInterfaces(const GenTLLibrary& gentl, TL_HANDLE system) {
    // Two updates in a row, so the output shows whether a producer still reports a change on the
    // second one.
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
        // Same pattern as QueryText: size first, then a buffer one byte longer, filled with NULs.
        Check(gentl, gentl->TLGetInterfaceID(system, index, nullptr, &size), "TLGetInterfaceID");
        std::vector<char> id(size + 1, '\0');
        Check(gentl, gentl->TLGetInterfaceID(system, index, id.data(), &size), "TLGetInterfaceID");
        std::printf("Interface %u: %s\n", index, id.data());
    }
}

// openIndex stays -1 unless --open gives an index; Run tests for 0 or more.
struct ProbeOptions {
    std::string producer;
    std::string dumpPath;
    bool list = false;
    long openIndex = -1;
};

// How long IFUpdateDeviceList may spend discovering devices before the list is read.
constexpr uint64_t kDiscoveryTimeoutMs = 500;

std::string DeviceText(const GenTLLibrary& gentl, IF_HANDLE iface, const std::string& id, DEVICE_INFO_CMD command,
                       const char* what) {
    return QueryText(gentl, what, [&](INFO_DATATYPE* t, void* b, size_t* s) {
        return gentl->IFGetDeviceInfo(iface, id.c_str(), command, t, b, s);
    });
}

// The devices of the first interface, freshly discovered; their IDs in list order.
std::vector<std::string> ShowDevices(const GenTLLibrary& gentl, IF_HANDLE iface) {
    // The list is updated before it is counted, so the indices and IDs reflect this discovery.
    bool8_t changed = 0;
    Check(gentl, gentl->IFUpdateDeviceList(iface, &changed, kDiscoveryTimeoutMs), "IFUpdateDeviceList");
    uint32_t count = 0;
    Check(gentl, gentl->IFGetNumDevices(iface, &count), "IFGetNumDevices");
    std::printf("Devices: %u\n", count);
    std::vector<std::string> ids;
    for (uint32_t index = 0; index < count; ++index) {
        // A fixed buffer; size tells the producer how much room it has, and a failed call throws
        // through Check.
        char id[1024] = {};
        size_t size = sizeof id;
        Check(gentl, gentl->IFGetDeviceID(iface, index, id, &size), "IFGetDeviceID");
        ids.emplace_back(id);
        const std::string vendor = DeviceText(gentl, iface, id, DEVICE_INFO_VENDOR, "DEVICE_INFO_VENDOR");
        const std::string model = DeviceText(gentl, iface, id, DEVICE_INFO_MODEL, "DEVICE_INFO_MODEL");
        const std::string serial =
            DeviceText(gentl, iface, id, DEVICE_INFO_SERIAL_NUMBER, "DEVICE_INFO_SERIAL_NUMBER");
        std::printf("Device %u: %s | %s | %s | %s\n", index, id, vendor.c_str(), model.c_str(), serial.c_str());
    }
    return ids;
}

// Opens with control access and shows the remote port's first URL. On any failure the device is
// closed before the error is thrown again; the close status is ignored there, so the first error
// is the one reported.
void ShowOpenedDevice(const GenTLLibrary& gentl, IF_HANDLE iface, const std::string& id) {
    DEV_HANDLE device = nullptr;
    Check(gentl, gentl->IFOpenDevice(iface, id.c_str(), DEVICE_ACCESS_CONTROL, &device), "IFOpenDevice");
    try {
        PORT_HANDLE remote = nullptr;
        Check(gentl, gentl->DevGetPort(device, &remote), "DevGetPort");
        uint32_t urlCount = 0;
        Check(gentl, gentl->GCGetNumPortURLs(remote, &urlCount), "GCGetNumPortURLs");
        std::printf("Opened: %s\n", id.c_str());
        std::printf("Remote port URLs: %u\n", urlCount);
        if (urlCount > 0) {
            const std::string url = QueryText(gentl, "URL_INFO_URL", [&](INFO_DATATYPE* t, void* b, size_t* s) {
                return gentl->GCGetPortURLInfo(remote, 0, URL_INFO_URL, t, b, s);
            });
            std::printf("Remote URL: %s\n", url.c_str());
        }
    } catch (...) {
        gentl->DevClose(device);
        throw;
    }
    // Only on the path that worked is a failed close an error of its own.
    Check(gentl, gentl->DevClose(device), "DevClose");
}

// Always works on interface 0. The device index is checked against the list just discovered, and
// the interface is closed on both paths, as in ShowOpenedDevice.
void ShowInterfaceDevices(const GenTLLibrary& gentl, TL_HANDLE system, const ProbeOptions& options) {
    char id[1024] = {};
    size_t size = sizeof id;
    Check(gentl, gentl->TLGetInterfaceID(system, 0, id, &size), "TLGetInterfaceID");
    IF_HANDLE iface = nullptr;
    Check(gentl, gentl->TLOpenInterface(system, id, &iface), "TLOpenInterface");
    try {
        const std::vector<std::string> ids = ShowDevices(gentl, iface);
        if (options.openIndex >= 0) {
            if (static_cast<size_t>(options.openIndex) >= ids.size())
                throw std::runtime_error("no device " + std::to_string(options.openIndex) + " to open");
            ShowOpenedDevice(gentl, iface, ids[static_cast<size_t>(options.openIndex)]);
        }
    } catch (...) {
        gentl->IFClose(iface);
        throw;
    }
    Check(gentl, gentl->IFClose(iface), "IFClose");
}

// Calls run in this order: GCInitLib, TLOpen, the queries, then TLClose and GCCloseLib. If
// GCInitLib itself fails, the throw comes before the try, so GCCloseLib is not called. The library
// object is destroyed last, after GCCloseLib.
int Run(const ProbeOptions& options) {
    const std::string& producerPath = options.producer;
    const std::string& dumpPath = options.dumpPath;
    const GenTLLibrary gentl(producerPath);
    Check(gentl, gentl->GCInitLib(), "GCInitLib");
    TL_HANDLE system = nullptr;
    try {
        ShowTransportLayer(gentl);
        Check(gentl, gentl->TLOpen(&system), "TLOpen");
        const std::vector<char> document = ShowSystemDocument(gentl, system);
        ShowInterfaces(gentl, system);
        if (options.list || options.openIndex >= 0)
            ShowInterfaceDevices(gentl, system, options);
        // The dump is written after the device listing, so a failure while listing leaves no file.
        if (!dumpPath.empty()) {
            std::ofstream out(dumpPath, std::ios::binary);
            out.write(document.data(), static_cast<std::streamsize>(document.size()));
            if (!out)
                throw std::runtime_error("cannot write " + dumpPath);
        }
    } catch (...) {
        // The clean-up runs in reverse order and ignores statuses, so the rethrown error is the
        // first one.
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

// Exit status 2 for a usage error, 1 for any failure thrown from Run, 0 otherwise. A --dump-xml or
// --open with no value after it, or a second producer, falls through to the last branch and makes
// the command line unusable.
int main(int argc, char** argv) {
    ProbeOptions options;
    bool usable = true;
    for (int i = 1; i < argc && usable; ++i) {
        const std::string argument = argv[i];
        if (argument == "--dump-xml" && i + 1 < argc) {
            options.dumpPath = argv[++i];
        } else if (argument == "--list") {
            options.list = true;
        } else if (argument == "--open" && i + 1 < argc) {
            char* end = nullptr;
            // Base 10, all of the text; "-1" and "3x" are both rejected. A later --open replaces
            // an earlier one.
            options.openIndex = std::strtol(argv[++i], &end, 10);
            usable = *end == '\0' && options.openIndex >= 0;
        } else if (options.producer.empty() && argument[0] != '-') {
            options.producer = argument;
        } else {
            usable = false;
        }
    }
    if (!usable || options.producer.empty()) {
        std::fprintf(stderr, "usage: gentl-probe PRODUCER.cti [--dump-xml FILE] [--list] [--open INDEX]\n");
        return 2;
    }
    try {
        return Run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gentl-probe: %s\n", e.what());
        return 1;
    }
}
