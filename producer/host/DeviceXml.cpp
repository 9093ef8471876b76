/*
 * Fetches the camera's GenApi document through a caller-supplied port read function. readDeviceUrl
 * reads the URL register. readDeviceXml parses that text as a local URL, bounds its length, reads
 * the whole document with one call and, when the URL marks it zipped, inflates the first ZIP
 * entry. Every failure is raised as std::runtime_error with a text naming the stage that failed.
 * Port failures add a text built from the read's status and the last-error store count taken just
 * before that read.
 */
#include "host/DeviceXml.h"

#include "api/LastError.h"
#include "host/LocalUrl.h"
#include "gev/PortFailureText.h"
#include "host/ZipEntry.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace ProducerHost {
namespace {

// Capacity of the buffer that receives the first entry's name from GetZipEntryInfo.
constexpr size_t kZipNameCapacity = 256;

// A camera document that cannot be read is reported as what it is: left empty, the open
// would fail later on the first register it needs, for a reason that names something else.
std::string UnzipFirstEntry(const uint8_t* data, size_t size) {
    char name[kZipNameCapacity];
    uint32_t requiredSize = 0;
    // GetZipEntryInfo gives 0 when it finds no usable first entry. The declared size is checked
    // first, so an entry refused only for its size is reported with that size and not as
    // unreadable.
    if (GetZipEntryInfo(data, size, name, sizeof name, &requiredSize) == 0) {
        char text[160];
        if (const uint32_t declared = DeclaredZipEntrySize(data, size); declared > kMaxZipEntrySize) {
            std::snprintf(text, sizeof text,
                          "Device GenApi XML file is too large: its ZIP entry inflates to 0x%" PRIx32
                          " bytes, at most 0x%" PRIx32 " accepted.",
                          declared, kMaxZipEntrySize);
            throw std::runtime_error(text);
        }
        std::snprintf(text, sizeof text,
                      "Device GenApi XML file is not a readable ZIP archive: no deflated first entry lies within "
                      "the 0x%zx bytes its URL gives.",
                      size);
        throw std::runtime_error(text);
    }
    // Sized by the requiredSize the entry info reported, then inflated straight into the string's
    // own bytes.
    std::string document(requiredSize, '\0');
    if (InflateZipEntry(data, size, reinterpret_cast<uint8_t*>(document.data()), document.size()) == 0)
        throw std::runtime_error(
            "Device GenApi XML file cannot be inflated: its deflate data is corrupt or longer than its ZIP entry "
            "declares.");
    return document;
}

}  // namespace

std::string readDeviceUrl(const PortReadFunction& read) {
    std::string url(kUrlRegisterSize, '\0');
    size_t size = url.size();
    uint64_t stores = LastErrorStoreCount();
    // The Second URL register is read first. A zero first byte counts as empty, and then the First
    // URL register is read and its status replaces the first read's status.
    int32_t status = read(kSecondUrlAddress, url.data(), &size);
    if (url[0] == '\0') {
        size = url.size();
        // Taken again so the failure text is built against the read whose status is checked below.
        stores = LastErrorStoreCount();
        status = read(kFirstUrlAddress, url.data(), &size);
    }
    if (status != 0)
        throw std::runtime_error("Failed to read URL from device. " + Gev::PortFailureText(status, stores));
    return url;
}

std::string readDeviceXml(PortReadFunction read) {
    const std::string url = readDeviceUrl(read);
    uint32_t address = 0;
    uint64_t length = 0;
    bool zipped = false;
    if (!parseLocalUrl(url, address, length, zipped))
        throw std::runtime_error("Device returned invalid or unsupported URL for GenApi XML file: " + url);
    if (length == 0)
        throw std::runtime_error("Device GenApi XML file is empty: its URL gives a length of 0.");
    if (length > kMaxDeviceXmlSize) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "Device GenApi XML file is too large: 0x%" PRIx64 " bytes, at most 0x%" PRIx64 " accepted.",
                      length, kMaxDeviceXmlSize);
        throw std::runtime_error(text);
    }

    // The read is rounded up to whole 4-byte words: a length of 933 gives (933 + 3) & ~3 = 936
    // bytes, and the vector starts those extra 3 bytes at zero.
    const size_t readSize = static_cast<size_t>((length + 3) & ~uint64_t{3});
    std::vector<uint8_t> buffer(readSize);
    size_t reported = readSize;
    const uint64_t stores = LastErrorStoreCount();
    const int32_t status = read(address, readSize ? buffer.data() : nullptr, &reported);
    if (status != 0)
        throw std::runtime_error("Failed to read GenApi XML file from device. " + Gev::PortFailureText(status, stores));
    // A port that reports more than it was asked for is not believed.
    const size_t received = std::min(reported, readSize);
    if (received == 0)
        throw std::runtime_error("Device GenApi XML file is empty: the device delivered no bytes of it.");
    if (!zipped)
        return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(received));
    return UnzipFirstEntry(buffer.data(), received);
}

}  // namespace ProducerHost
