/*
 * Checks the GVCP codec against byte sequences written out by hand. Command decoding must reject
 * bad datagrams and flag a short payload, and each request decoder must enforce its size limits.
 * Acks must be encoded big-endian field by field, and ack decoding must trim the payload to the
 * length field. The 256-byte discovery ack must put each identity field at a fixed offset and
 * decode back to the same identity.
 */
#include <gtest/gtest.h>

#include "DiscoveryAck.h"
#include "GvcpCodec.h"
#include "GvcpConstants.h"

namespace camsim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace gvcp;

TEST(CamsimGvcpCommandDecode, DropsDatagramsThatAreNoGvcpCommand) {
    // Three datagrams that must be rejected: an empty one; one of seven bytes, one short of the
    // 8-byte header; and one with a full header whose first byte is 0x43, where the accepted
    // command in the next test starts with 0x42.
    const std::vector<Bytes> cases{{}, {0x42, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00}, {0x43, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x01}};
    for (const Bytes& datagram : cases) EXPECT_FALSE(DecodeCommand(datagram.data(), datagram.size())) << datagram.size();
}

TEST(CamsimGvcpCommandDecode, ReadsHeaderFieldsAndFlagsAShortPayload) {
    // The length field says 8 payload bytes but only 4 follow. The command still decodes, with
    // payloadComplete false, and keeps the 4 bytes that are there.
    const Bytes datagram{0x42, 0x11, 0x00, 0x84, 0x00, 0x08, 0x12, 0x34, 0x00, 0x00, 0x02, 0x00};
    auto command = DecodeCommand(datagram.data(), datagram.size());
    ASSERT_TRUE(command);
    EXPECT_EQ(command->header.flags, 0x11);
    EXPECT_EQ(command->header.command, kReadMemCmd);
    EXPECT_EQ(command->header.length, 8);
    EXPECT_EQ(command->header.requestId, 0x1234);
    EXPECT_FALSE(command->payloadComplete);
    EXPECT_EQ(command->payload.size(), 4u);
}

// Payload of the given size; only its length matters to the status checks below.
Bytes Filled(std::size_t size) { return Bytes(size, 0); }

struct PayloadCase {
    const char* name;
    std::uint16_t command;
    std::size_t size;
    std::uint16_t expected;
};

TEST(CamsimGvcpRequestPayload, LimitsFollowFromTheDatagramSize) {
    auto readMem = [](std::uint16_t count) {
        return EncodeReadMemCmd(1, 0x100, count);  // header + 8 payload bytes
    };
    // READREG takes whole 4-byte addresses, at most 135 (540 bytes). WRITEREG takes whole 8-byte
    // address/value pairs, at most 67 (536 bytes). WRITEMEM takes a 4-byte address plus 1 to 536
    // data bytes. READMEM needs all of its 8 bytes.
    const PayloadCase cases[] = {
        {"READREG empty", kReadRegCmd, 0, status::kInvalidParameter},
        {"READREG not whole words", kReadRegCmd, 6, status::kInvalidParameter},
        {"READREG 135", kReadRegCmd, 135 * 4, status::kSuccess},
        {"READREG 136", kReadRegCmd, 136 * 4, status::kInvalidParameter},
        {"WRITEREG half a pair", kWriteRegCmd, 12, status::kInvalidParameter},
        {"WRITEREG 67", kWriteRegCmd, 67 * 8, status::kSuccess},
        {"WRITEREG 68", kWriteRegCmd, 68 * 8, status::kInvalidParameter},
        {"WRITEMEM no data", kWriteMemCmd, 4, status::kInvalidParameter},
        {"WRITEMEM 536", kWriteMemCmd, 4 + 536, status::kSuccess},
        {"WRITEMEM 537", kWriteMemCmd, 4 + 537, status::kInvalidParameter},
        {"READMEM short", kReadMemCmd, 7, status::kInvalidParameter},
    };
    for (const auto& c : cases) {
        const Bytes payload = Filled(c.size);
        std::uint16_t result = 0;
        switch (c.command) {
            case kReadRegCmd: result = DecodeReadRegPayload(payload).status; break;
            case kWriteRegCmd: result = DecodeWriteRegPayload(payload).status; break;
            case kWriteMemCmd: result = DecodeWriteMemPayload(payload).status; break;
            default: result = DecodeReadMemPayload(payload).status;
        }
        EXPECT_EQ(result, c.expected) << c.name;
    }
    // READMEM's size lies in its count field, so these requests are encoded for real: a count of 0
    // or 537 is refused and 536 is accepted.
    for (auto [count, expected] : {std::pair{0, status::kInvalidParameter}, {536, status::kSuccess}, {537, status::kInvalidParameter}}) {
        const Bytes request = readMem(static_cast<std::uint16_t>(count));
        // Skipping the 8 header bytes leaves the address-and-count payload that the decoder
        // checks.
        EXPECT_EQ(DecodeReadMemPayload(Bytes(request.begin() + 8, request.end())).status, expected) << count;
    }
}

TEST(CamsimGvcpAckEncode, FieldsAreBigEndianInStandardOrder) {
    // Each ack starts with status, ack code, length and request id, 16 bits each, most significant
    // byte first: here length 4 and id 7, followed by the value 0x11223344.
    EXPECT_EQ(EncodeReadRegAck(0, 7, {0x11223344}), (Bytes{0x00, 0x00, 0x00, 0x81, 0x00, 0x04, 0x00, 0x07, 0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(EncodeWriteAck(kWriteRegAck, 0x8006, 9, 1), (Bytes{0x80, 0x06, 0x00, 0x83, 0x00, 0x04, 0x00, 0x09, 0x00, 0x00, 0x00, 0x01}));
    // The pending ack carries its time as 32 bits: 500 is 0x000001F4.
    EXPECT_EQ(EncodePendingAck(3, 500), (Bytes{0x00, 0x00, 0x00, 0x89, 0x00, 0x04, 0x00, 0x03, 0x00, 0x00, 0x01, 0xF4}));
    // The length 5 counts the 4-byte address 0x200 plus the single data byte.
    EXPECT_EQ(EncodeReadMemAck(0, 2, 0x200, {0xAB}), (Bytes{0x00, 0x00, 0x00, 0x85, 0x00, 0x05, 0x00, 0x02, 0x00, 0x00, 0x02, 0x00, 0xAB}));
}

TEST(CamsimGvcpAckDecode, CutsThePayloadToTheLengthField) {
    // The length field says 4, so of the 6 bytes after the header only 1..4 are kept; with only 7
    // bytes even the header is incomplete.
    const Bytes datagram{0x00, 0x00, 0x00, 0x81, 0x00, 0x04, 0x00, 0x07, 1, 2, 3, 4, 5, 6};
    auto ack = DecodeAck(datagram.data(), datagram.size());
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->payload, (Bytes{1, 2, 3, 4}));
    EXPECT_FALSE(DecodeAck(datagram.data(), 7));
}

TEST(CamsimDiscoveryAckEncode, Is256BytesWithTheIdentityAtItsOffsets) {
    CameraIdentity id;
    id.manufacturer = std::string(32, 'M');  // full width: no NUL
    id.model = "Model";
    id.serialNumber = "S1";
    id.userName = "cam";
    id.mac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    id.ipAddress = 0xA9FE0A02;
    id.subnetMask = 0xFFFFFF00;
    const Bytes ack = EncodeDiscoveryAck(id, 0x80000001, 0xFFFF);
    ASSERT_EQ(ack.size(), 256u);
    // The 256 bytes are an 8-byte header and a 248-byte (0xF8) payload; the request id 0xFFFF
    // passed in fills the last two header bytes.
    EXPECT_EQ(Bytes(ack.begin(), ack.begin() + 8), (Bytes{0x00, 0x00, 0x00, 0x03, 0x00, 0xF8, 0xFF, 0xFF}));
    const std::size_t payload = 8;
    EXPECT_EQ(Bytes(ack.begin() + payload, ack.begin() + payload + 4), (Bytes{0x00, 0x02, 0x00, 0x00}));
    // The MAC fills the low 6 bytes of an 8-byte field whose first two bytes are zero.
    EXPECT_EQ(Bytes(ack.begin() + payload + 8, ack.begin() + payload + 16), (Bytes{0, 0, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
    // 0xA9FE0A02 comes out most significant byte first, as 169.254.10.2.
    EXPECT_EQ(Bytes(ack.begin() + payload + 36, ack.begin() + payload + 40), (Bytes{169, 254, 10, 2}));
    EXPECT_EQ(ack[payload + 72], 'M');
    EXPECT_EQ(ack[payload + 103], 'M');
    EXPECT_EQ(ack[payload + 104], 'M' + 0);  // "Model" starts right after the full-width name
    // The serial number starts at payload offset 216 and the user name at 232.
    EXPECT_EQ(ack[payload + 216], 'S');
    EXPECT_EQ(ack[payload + 232], 'c');

    auto decoded = DecodeDiscoveryPayload(Bytes(ack.begin() + payload, ack.end()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->identity.manufacturer, id.manufacturer);
    EXPECT_EQ(decoded->identity.model, "Model");
    EXPECT_EQ(decoded->identity.mac, id.mac);
    EXPECT_EQ(decoded->identity.subnetMask, id.subnetMask);
    EXPECT_EQ(decoded->deviceMode, 0x80000001u);
    // 247 bytes is one short of the 248-byte payload, so decoding fails.
    EXPECT_FALSE(DecodeDiscoveryPayload(Bytes(247, 0)));
}

}  // namespace
}  // namespace camsim
