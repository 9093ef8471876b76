// The discovery record as decoded from the wire, and the JSON device entry made from it.
#include "gx/DeviceDiscoveryData.h"
#include "gx/DiscoveryJson.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a zeroed discovery payload of kDiscoveryPayloadSize bytes with every multi-byte field in
// network order. Callers then copy text fields in at their offsets: 72 for the manufacturer name,
// 104 for the model name, 216 for the serial number.
std::vector<uint8_t> Payload() {
    std::vector<uint8_t> payload(Gx::kDiscoveryPayloadSize, 0);
    const uint8_t fixed[] = {0x00, 0x02, 0x00, 0x01,   // version 2.1
                             0x80, 0x00, 0x00, 0x00,   // device mode
                             0x00, 0x00, 0x02, 0x1A,   // MAC high
                             0x2B, 0x3C, 0x4D, 0x5E};  // MAC low
    std::memcpy(payload.data(), fixed, sizeof fixed);
    const uint8_t ip[] = {192, 168, 10, 5};
    const uint8_t mask[] = {255, 255, 255, 0};
    // The current IP address sits at offset 36 and the subnet mask at 52. Read in host order, the
    // IP bytes 192, 168, 10, 5 give 0xC0A80A05.
    std::memcpy(payload.data() + 36, ip, 4);
    std::memcpy(payload.data() + 52, mask, 4);
    return payload;
}

// Feeds one record to InfoCallee and then a null record, so the listing must come out with exactly
// one device. Source and adapter are zeroed, so the IP address in the listing can only come from
// the record itself.
std::string Json(const GxDeviceDiscoveryData& data) {
    Gx::InfoCallee callee;
    const sockaddr_in none{};
    EXPECT_EQ(callee(none, &data, none), GX_S_OK);
    EXPECT_EQ(callee(none, nullptr, none), GX_S_OK);  // appends nothing
    return Gx::DevicesJson(callee.Devices());
}

TEST(DiscoveryRecord, NumbersInHostOrderTextsAsReceived) {
    std::vector<uint8_t> payload = Payload();
    // Thirty-two characters with no NUL fill the model-name field, so FieldText must stop at the
    // field's width instead of reading on.
    std::memcpy(payload.data() + 104, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 32);  // fills the field
    const GxDeviceDiscoveryData data = Gx::DecodeDiscoveryPayload(payload.data());
    EXPECT_EQ(data.specVersion, 0x00020001u);
    EXPECT_EQ(data.deviceMode, 0x80000000u);
    // The low 16 bits of the MAC high word (0x021A) and the MAC low word (0x2B3C4D5E) join into
    // the 48-bit 0x021A2B3C4D5E.
    EXPECT_EQ(Gx::MacAddress(data), 0x021A2B3C4D5Eull);
    EXPECT_EQ(data.currentIp, 0xC0A80A05u);
    EXPECT_EQ(Gx::FieldText(data.modelName), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    EXPECT_EQ(Gx::FieldText(data.manufacturerName), "");
}

// Only the manufacturer name is set. The other empty text fields are left out, while the MAC, IP
// and subnet entries appear.
TEST(DiscoveryJson, ListsOnlyTheTextsACameraGives) {
    std::vector<uint8_t> payload = Payload();
    std::memcpy(payload.data() + 72, "Korvel", 6);
    const std::string json = Json(Gx::DecodeDiscoveryPayload(payload.data()));
    // Four-space indentation, a trailing newline, and the MAC as colon-separated uppercase hex.
    const std::string expected = R"({
    "Devices": [
        {
            "Interface": "GigE Vision",
            "Properties": [
                {
                    "Name": "Manufacturer name",
                    "Value": "Korvel"
                },
                {
                    "Name": "MAC address",
                    "Value": "02:1A:2B:3C:4D:5E"
                },
                {
                    "Name": "IP address",
                    "Value": "192.168.10.5"
                },
                {
                    "Name": "Subnet mask",
                    "Value": "255.255.255.0"
                }
            ]
        }
    ]
}
)";
    EXPECT_EQ(json, expected);
}

TEST(DiscoveryJson, EscapesCameraTextsAndKeepsFullWidthFields) {
    std::vector<uint8_t> payload = Payload();
    // Both the model name (32 bytes) and the serial number (16 bytes) fill their fields with no
    // NUL, and the model carries a quote and a backslash that the listing must escape.
    std::memcpy(payload.data() + 104, "Model \"q\" \\ 32 characters long!", 32);
    std::memcpy(payload.data() + 216, "0123456789ABCDEF", 16);
    const std::string json = Json(Gx::DecodeDiscoveryPayload(payload.data()));
    // Searched rather than compared whole, so only the two escaped values are pinned down.
    EXPECT_NE(json.find(R"("Value": "Model \"q\" \\ 32 characters long!")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("Value": "0123456789ABCDEF")"), std::string::npos) << json;
}

}  // namespace
