// Any bytes as the camera's GenApi document, plain or zipped, through the whole road the
// producer takes: the read by local URL, the ZIP entry, the inflate, the XML parse and the
// register mapping. Nothing may crash, leak or read outside its buffers; refusals are
// exceptions of the documented kinds.
#include "api/GenTLTrace.h"
#include "host/DeviceXml.h"
#include "host/RegisterMapper.h"
#include "host/ZipEntry.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kDocumentAddress = 0x10000;
constexpr uint32_t kLargestDeclaredSize = 4u << 10;

const std::string kHostDocument =
    "<RegisterDescription>"
    "<IntReg Name=\"Width_pValue\"><Address>0x1000068</Address></IntReg>"
    "<IntReg Name=\"Width_pIsLocked\"><Address>0x100006C</Address></IntReg>"
    "<IntReg Name=\"TemporalFilter_pValue\"><Address>0x1000300</Address></IntReg>"
    "<StringReg Name=\"DeviceModelName_pValue\"><Address>0x68</Address></StringReg>"
    "</RegisterDescription>";
const uint64_t kHostAddresses[] = {0x1000068, 0x100006C, 0x1000300, 0x68, 0x4};

void ExerciseZipEntry(const uint8_t* data, size_t size) {
    char name[256];
    uint32_t required = 0;
    if (ProducerHost::GetZipEntryInfo(data, size, name, sizeof name, &required) == 0)
        return;
    if (required == 0 || required > ProducerHost::kMaxZipEntrySize + 1)
        __builtin_trap();  // the size plus one must never wrap or pass the cap
    // No room for the zero byte, and more than enough: neither may write beyond the output.
    for (size_t capacity : {size_t{required} - 1, size_t{required} + 64}) {
        std::vector<uint8_t> output(capacity);
        const uint32_t produced = ProducerHost::InflateZipEntry(data, size, output.data(), output.size());
        // Either what was inflated plus its zero byte, or (null output) the size needed.
        if (produced > capacity && produced != required)
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_traceFlags = 0;  // refusals trace; keep the run quiet
    if (size < 1)
        return 0;
    const bool zipped = data[0] & 1;
    const std::vector<uint8_t> document(data + 1, data + size);
    // The producer reads the document rounded up to 4 bytes, and the padding can complete a
    // header that the bare bytes cut short: judge the declared size as the producer sees it.
    std::vector<uint8_t> asRead(document);
    asRead.resize((document.size() + 3) & ~size_t{3});
    uint32_t required = 0;
    if (ProducerHost::GetZipEntryInfo(asRead.data(), asRead.size(), nullptr, 0, &required) != 0 &&
        required > kLargestDeclaredSize)
        return -1;  // large declared sizes only cost allocation time; the unit tests cover the cap
    ExerciseZipEntry(document.data(), document.size());

    char url[64];
    std::snprintf(url, sizeof url, "local:///camera.%s;%llx;%zx", zipped ? "zip" : "xml",
                  static_cast<unsigned long long>(kDocumentAddress), document.size());
    auto read = [&](uint64_t address, void* buffer, size_t* length) -> int32_t {
        const std::string source = address == ProducerHost::kSecondUrlAddress ? std::string(url) : std::string();
        if (address == ProducerHost::kSecondUrlAddress) {
            std::memset(buffer, 0, *length);
            std::memcpy(buffer, source.data(), std::min(source.size(), *length));
            return 0;
        }
        if (address != kDocumentAddress)
            return -1010;
        const size_t n = std::min(*length, document.size());
        if (n > 0)
            std::memcpy(buffer, document.data(), n);
        return 0;
    };

    std::string xml;
    try {
        xml = ProducerHost::readDeviceXml(read);
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (xml.empty())
        return 0;
    try {
        const ProducerHost::RegisterMapper mapper(xml, kHostDocument);
        for (uint64_t host : kHostAddresses) {
            try {
                mapper.mapAddress(host);
            } catch (const std::runtime_error&) {
            }
            mapper.readUnmapped(host);
        }
    } catch (const std::logic_error&) {   // Address text without a number
    } catch (const std::runtime_error&) {  // refused document (GenTLException), out of range
    }
    return 0;
}
