// What a camera says about itself in its DISCOVERY_ACK, as discovery hands it to callees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Gx {

// GVCP discovery on the wire.
constexpr uint16_t kGvcpPort = 3956;
constexpr uint8_t kGvcpKey = 0x42;
constexpr uint8_t kDiscoveryFlagAcknowledge = 0x01;
constexpr uint8_t kDiscoveryFlagBroadcastAcknowledge = 0x19;  // also allows a broadcast answer
constexpr uint16_t kDiscoveryCommand = 0x0002;
constexpr uint16_t kDiscoveryAnswer = 0x0003;
constexpr uint16_t kDiscoveryRequestId = 0xFFFF;
constexpr size_t kGvcpHeaderSize = 8;
constexpr size_t kDiscoveryAckSize = 256;
constexpr size_t kDiscoveryPayloadSize = kDiscoveryAckSize - kGvcpHeaderSize;
// The numeric part of the payload: eighteen big-endian words.
constexpr size_t kDiscoveryWordCount = 18;

}  // namespace Gx

// The 248-byte DISCOVERY_ACK payload: numbers in host order, texts as received (NUL-padded,
// and without NUL when the camera fills the field).
struct GxDeviceDiscoveryData {
    uint32_t specVersion;  // major in bits 31-16, minor in 15-0
    uint32_t deviceMode;
    uint32_t macHigh;  // bits 15-0: the first two MAC bytes
    uint32_t macLow;   // the last four MAC bytes
    uint32_t ipConfigOptions;
    uint32_t ipConfigCurrent;
    uint32_t reserved1[3];
    uint32_t currentIp;  // first address byte in bits 31-24
    uint32_t reserved2[3];
    uint32_t currentSubnetMask;
    uint32_t reserved3[3];
    uint32_t defaultGateway;
    char manufacturerName[32];
    char modelName[32];
    char deviceVersion[32];
    char manufacturerInfo[48];
    char serialNumber[16];
    char userDefinedName[16];
};
static_assert(sizeof(GxDeviceDiscoveryData) == Gx::kDiscoveryPayloadSize, "the payload has 248 bytes");

namespace Gx {

// Decodes a payload of exactly kDiscoveryPayloadSize bytes field by field.
GxDeviceDiscoveryData DecodeDiscoveryPayload(const uint8_t* payload);

// A text field up to its first NUL or its width.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    size_t length = 0;
    while (length < N && field[length] != '\0')
        ++length;
    return std::string(field, length);
}

inline uint64_t MacAddress(const GxDeviceDiscoveryData& data) {
    return (static_cast<uint64_t>(data.macHigh & 0xFFFFu) << 32) | data.macLow;
}

}  // namespace Gx
