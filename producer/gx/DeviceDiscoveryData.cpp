#include "gx/DeviceDiscoveryData.h"

#include <algorithm>
#include <cstring>

namespace Gx {
namespace {

uint32_t BigEndianWord(const uint8_t* bytes) {
    // Bytes 0x12 0x34 0x56 0x78 give 0x12345678 whatever the host's byte order.
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

}  // namespace

// The payload must hold 4 * kDiscoveryWordCount bytes plus the widths of the six text fields.
// Nothing here checks its length.
GxDeviceDiscoveryData DecodeDiscoveryPayload(const uint8_t* payload) {
    // Turns a raw discovery payload into a GxDeviceDiscoveryData. The first kDiscoveryWordCount
    // big-endian 32-bit words fill the numeric fields, and the fixed-width text fields are copied
    // byte for byte from just after them.
    uint32_t words[kDiscoveryWordCount];
    for (size_t i = 0; i < kDiscoveryWordCount; ++i)
        words[i] = BigEndianWord(payload + 4 * i);

    GxDeviceDiscoveryData data{};
    data.specVersion = words[0];
    data.deviceMode = words[1];
    data.macHigh = words[2];
    data.macLow = words[3];
    data.ipConfigOptions = words[4];
    data.ipConfigCurrent = words[5];
    std::copy(words + 6, words + 9, data.reserved1);
    data.currentIp = words[9];
    std::copy(words + 10, words + 13, data.reserved2);
    data.currentSubnetMask = words[13];
    std::copy(words + 14, words + 17, data.reserved3);
    data.defaultGateway = words[17];

    const uint8_t* text = payload + 4 * kDiscoveryWordCount;
    const auto take = [&text](char* field, size_t width) {
        // Bytes are copied as they are, with no terminator added.
        std::memcpy(field, text, width);
        text += width;
    };
    take(data.manufacturerName, sizeof data.manufacturerName);
    take(data.modelName, sizeof data.modelName);
    take(data.deviceVersion, sizeof data.deviceVersion);
    take(data.manufacturerInfo, sizeof data.manufacturerInfo);
    take(data.serialNumber, sizeof data.serialNumber);
    take(data.userDefinedName, sizeof data.userDefinedName);
    return data;
}

}  // namespace Gx
