// The stream's pieces without a network: GVSP encoding against hand-written bytes, the
// test packet, PACKETRESEND decoding, the packet size register, the stream faults and the
// stream switches.
#include <gtest/gtest.h>

#include "BootstrapRegisters.h"
#include "CameraModel.h"
#include "CommandLine.h"
#include "GvcpCodec.h"
#include "GvcpConstants.h"
#include "GvspEncoder.h"
#include "GvspTestReceiver.h"
#include "StreamFaults.h"
#include "StreamPattern.h"

namespace camsim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each case pairs a header with the exact big-endian bytes it must give. A standard header is 8
// bytes: a 16-bit first field, a 16-bit block id, the format byte and a 24-bit packet id. An
// extended one is 20 bytes: the 16-bit first field, two zero bytes, the format byte with its top
// bit set (0x02 becomes 0x82), three zero bytes, a 64-bit block id and a 32-bit packet id.
TEST(CamsimGvsp, HeadersCarryStandardAndExtendedIds) {
    const struct {
        const char* name;
        gvsp::PacketHeader header;
        Bytes bytes;
    } cases[] = {
        {"standard payload", {0x0000, 0x1234, gvsp::kFormatPayload, 0x0A0B0C, false}, {0x00, 0x00, 0x12, 0x34, 0x03, 0x0A, 0x0B, 0x0C}},
        {"standard resent leader", {0x0100, 0xFFFF, gvsp::kFormatLeader, 0, false}, {0x01, 0x00, 0xFF, 0xFF, 0x01, 0, 0, 0}},
        {"extended trailer",
         {0x0000, 0x0000000100000002ull, gvsp::kFormatTrailer, 0x01020304, true},
         {0x00, 0x00, 0x00, 0x00, 0x82, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0x01, 0x02, 0x03, 0x04}},
    };
    for (const auto& c : cases) {
        ByteWriter out;
        gvsp::EncodeHeader(out, c.header);
        EXPECT_EQ(out.Data(), c.bytes) << c.name;
        // The test's own decoder reads the fields back.
        Bytes packet = out.Data();
        // One payload byte follows the header, and it must come back as the whole payload. That
        // shows the decoder took the header's length, 8 or 20 bytes, from the header bytes
        // themselves.
        packet.push_back(0xAB);
        const auto decoded = camsim_test::ParseGvspPacket(packet.data(), packet.size());
        ASSERT_TRUE(decoded) << c.name;
        EXPECT_EQ(decoded->blockId, c.header.blockId) << c.name;
        EXPECT_EQ(decoded->packetId, c.header.packetId) << c.name;
        EXPECT_EQ(decoded->format, c.header.format) << c.name;
        EXPECT_EQ(decoded->payload, Bytes{0xAB}) << c.name;
    }
}

// The leader is 36 bytes. The seven values go out in order as big-endian 32-bit words, except the
// second, which is 64-bit, so 640 and 960 show as 0x0280 and 0x03C0. Four zero bytes follow that
// no given value fills.
TEST(CamsimGvsp, ImageLeaderAndTrailerLayout) {
    ByteWriter leader;
    gvsp::EncodeImageLeader(leader, {1, 0x0000000A0000000Bull, 0x01100007, 640, 960, 0, 0});
    EXPECT_EQ(leader.Data(), (Bytes{0, 0, 0, 1, 0, 0, 0, 0x0A, 0, 0, 0, 0x0B, 0x01, 0x10, 0x00, 0x07, 0, 0, 0x02, 0x80,
                                    0, 0, 0x03, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    ByteWriter trailer;
    // The trailer is 8 bytes: the 1 and the 960 as two 32-bit words.
    gvsp::EncodeImageTrailer(trailer, 1, 960);
    EXPECT_EQ(trailer.Data(), (Bytes{0, 0, 0, 1, 0, 0, 0x03, 0xC0}));
}

TEST(CamsimGvsp, TestPacketHoldsTheLfsrSequence) {
    // A size of 1500 gives 1472 bytes, which is 1500 less the 20-byte IPv4 header and the 8-byte
    // UDP header.
    const Bytes packet = gvsp::EncodeTestPacket(1500);
    ASSERT_EQ(packet.size(), 1472u);
    // Eight zero bytes lead, and each later byte is the low byte of one LFSR state. Each state is
    // the last one shifted right one bit, XORed with 0x8016 only when the bit shifted out was 1:
    // 0xFFE9 is odd so it gets the XOR, and 0xFFE2 is even so 0x7FF1 stays as it is.
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 8), Bytes(8, 0));
    // K0 = 0xFFFF, K1 = 0x7FFF ^ 0x8016 = 0xFFE9, K2 = 0x7FF4 ^ 0x8016 = 0xFFE2, K3 = 0x7FF1.
    EXPECT_EQ(Bytes(packet.begin() + 8, packet.begin() + 12), (Bytes{0xFF, 0xE9, 0xE2, 0xF1}));
}

// A standard payload is 12 bytes: two leading bytes, a 16-bit block id, then first and last packet
// ids in 32-bit words whose top byte is dropped, so 0xEE000001 reads as 1. Flag 0x10 makes it
// extended: 20 bytes with full 32-bit ids and a 64-bit block id last, so 00 00 01 00 gives 256 and
// 00000002 00000003 gives 0x200000003.
TEST(CamsimGvsp, PacketResendRequestsAreDecodedFieldByField) {
    const struct {
        const char* name;
        std::uint8_t flags;
        Bytes payload;
        std::uint16_t status;
        gvcp::PacketResendRequest request;
    } cases[] = {
        {"standard", 0x00, {0, 0, 0x12, 0x34, 0, 0, 0, 5, 0, 0, 0, 9}, 0, {0, 0x1234, 5, 9, false}},
        {"standard, reserved byte set", 0x00, {0, 0, 0, 7, 0xEE, 0, 0, 1, 0xEE, 0xFF, 0xFF, 0xFF}, 0, {0, 7, 1, 0xFFFFFF, false}},
        {"extended", 0x10, {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 3}, 0, {0, 0x200000003ull, 256, 65536, true}},
        {"short", 0x00, {0, 0, 0x12, 0x34, 0, 0, 0, 5}, gvcp::status::kInvalidParameter, {}},
        {"extended without its block id", 0x10, {0, 0, 0x12, 0x34, 0, 0, 0, 5, 0, 0, 0, 9}, gvcp::status::kInvalidParameter, {}},
        {"last before first", 0x00, {0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 5}, gvcp::status::kInvalidParameter, {}},
    };
    for (const auto& c : cases) {
        // Fewer bytes than the layout needs, or a last id below the first, give kInvalidParameter.
        // An extended flag with only the standard 12 bytes counts as too short.
        const auto decoded = gvcp::DecodePacketResendPayload(c.flags, c.payload);
        EXPECT_EQ(decoded.status, c.status) << c.name;
        // A refused payload has no request to compare, so only its status is checked.
        if (c.status != 0) continue;
        EXPECT_EQ(decoded.value.blockId, c.request.blockId) << c.name;
        EXPECT_EQ(decoded.value.firstPacketId, c.request.firstPacketId) << c.name;
        EXPECT_EQ(decoded.value.lastPacketId, c.request.lastPacketId) << c.name;
        EXPECT_EQ(decoded.value.extendedIds, c.request.extendedIds) << c.name;
    }
    // The test's own encoder gives what the camera decodes.
    const Bytes command = camsim_test::MakePacketResend(3, 0x1234, 5, 9, false);
    EXPECT_EQ(command, (Bytes{0x42, 0, 0, 0x40, 0, 12, 0, 3, 0, 0, 0x12, 0x34, 0, 0, 0, 5, 0, 0, 0, 9}));
}

// The low 16 bits hold the size, with 8192 as its top (9000 becomes 8192) and 0 becoming 576. Bits
// 30 and 29 are kept and bits 16 to 28 are cleared. Bit 31 is not stored; it asks for one test
// packet.
TEST(CamsimGvsp, PacketSizeRegisterClampsKeepsItsBitsAndFiresTestPackets) {
    CameraSettings settings;
    settings.stream.maxPacketSize = 8192;
    CameraModel model(settings, CameraModel::Clock::now());
    const Peer host{0xA9FE0A01, 40000};
    const std::uint32_t scps = bootstrap::kStreamChannelBase + bootstrap::kStreamChannelPacketSizeOffset;
    const struct {
        std::uint32_t written;
        std::uint32_t stored;
        std::uint32_t fired;
    } cases[] = {
        {1500, 1500, 0},
        {0x40000000, 0x40000000 | 576, 0},
        {0xC0000000 | 9000, 0x40000000 | 8192, 1},
        {0xA0000000 | 4000, 0x20000000 | 4000, 1},
        {0x1FFF0000 | 2000, 2000, 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(model.WriteRegister(host, scps, c.written), gvcp::status::kSuccess);
        EXPECT_EQ(model.Peek(scps), c.stored) << std::hex << c.written;
        // Each call hands over the pending count and starts again. Two writes in a row with bit 31
        // set each show 1, not 2.
        EXPECT_EQ(model.TakeTestPacketRequests(), c.fired) << std::hex << c.written;
    }
}

TEST(CamsimGvsp, StreamFaultsPlanTheirLossesPerBlock) {
    StreamFaults faults(1);
    for (const char* command : {"stream-burst 64 2", "stream-lose-trailer 3", "stream-lose-block 5"}) {
        std::vector<std::string> words;
        // The command is split at single spaces. For "stream-burst 64 2", next is 12, giving
        // "stream-burst"; at 13, next is 15, giving "64"; the last word runs from 16 to the end,
        // where next is npos and ends the loop.
        for (std::size_t at = 0, next; at != std::string::npos; at = next == std::string::npos ? next : next + 1) {
            next = std::string(command).find(' ', at);
            words.push_back(std::string(command).substr(at, next == std::string::npos ? next : next - at));
        }
        // An empty string means the command was taken.
        ASSERT_EQ(faults.Apply(words), std::string()) << command;
    }
    // The plan is for blocks of 200 payload packets. A 64-packet burst falls on every second block
    // as ids 69 to 132 (132 − 69 + 1 = 64), the trailer goes every third block and the whole block
    // every fifth. Block 6 shows two faults due on one block both apply, and 0 for first and last
    // means no burst.
    const struct {
        std::uint64_t block;
        bool whole, trailer;
        std::uint32_t burstFirst, burstLast;
    } cases[] = {
        {1, false, false, 0, 0}, {2, false, false, 69, 132}, {3, false, true, 0, 0},
        {5, true, false, 0, 0},  {6, false, true, 69, 132},
    };
    for (const auto& c : cases) {
        const BlockFaults planned = faults.ForBlock(c.block, 200);
        EXPECT_EQ(planned.wholeBlock, c.whole) << c.block;
        EXPECT_EQ(planned.trailer, c.trailer) << c.block;
        EXPECT_EQ(planned.burstFirst, c.burstFirst) << c.block;
        EXPECT_EQ(planned.burstLast, c.burstLast) << c.block;
    }
    // The 10-packet block's burst covers ids 1 to 10, so payload ids start at 1.
    EXPECT_EQ(faults.ForBlock(2, 10).burstFirst, 1u) << "a burst longer than the block takes all of it";
    EXPECT_EQ(faults.ForBlock(2, 10).burstLast, 10u);
    // Apply answers in three ways: an empty string when it takes a command, a text when the
    // command is its own but the words are wrong, and no value at all for a command it does not
    // own, as "drop" shows below.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"stream-loss", "1.5"}, {"stream-burst", "64"}, {"stream-lose-block", "-1"}, {"stream-reorder", "x"}}) {
        const auto answer = faults.Apply(bad);
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->empty()) << bad[0];
    }
    EXPECT_FALSE(faults.Apply({"drop", "0.5"})) << "not a stream command";
}

TEST(CamsimGvsp, StreamFaultLosesABlocksTailWithItsTrailer) {
    StreamFaults faults(1);
    ASSERT_EQ(faults.Apply({"stream-lose-tail", "15", "4"}), std::string());
    const std::uint32_t trailerId = 201;  // 200 payload packets
    // A tailFirst of 0 means no tail is planned; block 3 is not a multiple of 4.
    EXPECT_EQ(faults.ForBlock(3, 200).tailFirst, 0u) << "not every block";
    // Every fourth block loses its last 15 payload packets and its trailer. With payload ids 1 to
    // 200 and the trailer at 201, ids 186 to 201 are lost (200 − 15 + 1 = 186), while the leader,
    // id 0, is kept.
    const BlockFaults planned = faults.ForBlock(8, 200);
    const struct {
        std::uint32_t packetId;
        bool lost;
    } packets[] = {{0, false}, {1, false}, {185, false}, {186, true}, {200, true}, {trailerId, true}};
    for (const auto& packet : packets) EXPECT_EQ(planned.Loses(packet.packetId, trailerId), packet.lost) << packet.packetId;
    // A tail longer than the block takes every payload packet; the leader still leaves.
    const BlockFaults whole = faults.ForBlock(4, 10);
    EXPECT_FALSE(whole.Loses(0, 11));
    EXPECT_TRUE(whole.Loses(1, 11));
    EXPECT_TRUE(whole.Loses(11, 11));
    // A count of 0 keeps every payload packet yet still loses the trailer.
    ASSERT_EQ(faults.Apply({"stream-lose-tail", "0", "4"}), std::string());
    EXPECT_FALSE(faults.ForBlock(4, 10).Loses(10, 11)) << "a tail of no payload packets";
    EXPECT_TRUE(faults.ForBlock(4, 10).Loses(11, 11)) << "is the trailer alone";
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"stream-lose-tail", "15"}, {"stream-lose-tail", "15", "-4"}, {"stream-lose-tail", "x", "4"}}) {
        const auto answer = faults.Apply(bad);
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->empty()) << bad.back();
    }
}

TEST(CamsimGvsp, StreamFaultSkipsIdsAfterEveryNthBlock) {
    StreamFaults faults(1);
    // IdsSkippedAfter gives how many ids to skip after a block. With "6 4" it is 6 after the
    // multiples of 4, here blocks 4 and 8, and 0 after the rest.
    EXPECT_EQ(faults.IdsSkippedAfter(4), 0u) << "no skips by default";
    ASSERT_EQ(faults.Apply({"stream-skip-ids", "6", "4"}), std::string());
    const struct {
        std::uint64_t block;
        std::uint32_t skipped;
    } cases[] = {{1, 0}, {3, 0}, {4, 6}, {5, 0}, {8, 6}};
    for (const auto& c : cases) EXPECT_EQ(faults.IdsSkippedAfter(c.block), c.skipped) << c.block;
    // A skip falls after a block, so the block itself still plans no loss.
    EXPECT_FALSE(faults.ForBlock(4, 200).Loses(1, 201)) << "the blocks sent lose nothing";
    ASSERT_EQ(faults.Apply({"stream-skip-ids", "6", "0"}), std::string());
    EXPECT_EQ(faults.IdsSkippedAfter(4), 0u) << "EVERY 0 switches it off";
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"stream-skip-ids", "6"}, {"stream-skip-ids", "-6", "4"}, {"stream-skip-ids", "6", "x"}}) {
        const auto answer = faults.Apply(bad);
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->empty()) << bad.back();
    }
}

TEST(CamsimGvsp, PatternDiffersBetweenBlocksAndOffsets) {
    Bytes frame(1000);
    pattern::FillPattern(7, frame.data(), frame.size());
    // FirstPatternMismatch returns the index of the first byte that differs from the block's
    // pattern, or the buffer size when none does.
    EXPECT_EQ(pattern::FirstPatternMismatch(7, frame.data(), frame.size()), frame.size());
    EXPECT_LT(pattern::FirstPatternMismatch(8, frame.data(), frame.size()), 8u) << "another block's pattern";
    // A packet stored one packet off is found.
    Bytes shifted(frame.begin() + 464, frame.end());
    // The bytes from offset 464 are compared as if they began the frame and differ within 4 bytes.
    // So the pattern depends on the offset, not only on the block.
    EXPECT_LT(pattern::FirstPatternMismatch(7, shifted.data(), shifted.size()), 4u);
}

TEST(CamsimGvsp, StreamSwitchesReachTheSettingsAndFaultCommands) {
    std::string error;
    // Colon-joined values become space-separated fault commands, kept in the order given. Frame,
    // packet-size, start, history and scene switches land in the camera settings instead.
    auto line = ParseCommandLine({"--bind-address", "169.254.10.2", "--frame-rate", "96", "--frame-size", "640x960",
                                  "--stream-start", "acquisition", "--resend-history", "4", "--max-packet-size", "8192",
                                  "--stream-loss", "0.01", "--stream-burst", "64:3", "--stream-lose-tail", "15:10",
                                  "--resend-status", "success", "--stream-skip-ids", "6:4", "--camera", "nivra", "--scene",
                                  "tilted:500:2500", "--invalid-every", "11", "--intensity-scaling", "30:20"},
                                 error);
    ASSERT_TRUE(line) << error;
    const StreamSettings& stream = line->camera.stream;
    EXPECT_EQ(stream.frameRate, 96.0);
    EXPECT_EQ(stream.width, 640u);
    EXPECT_EQ(stream.height, 960u);
    EXPECT_EQ(stream.start, StreamStart::Acquisition);
    EXPECT_EQ(stream.resendHistory, 4u);
    EXPECT_EQ(stream.maxPacketSize, 8192u);
    EXPECT_EQ(line->faultCommands, (std::vector<std::string>{"stream-loss 0.01", "stream-burst 64 3",
                                                             "stream-lose-tail 15 10", "resend-status success",
                                                             "stream-skip-ids 6 4"}));
    const NivraSettings& nivra = line->camera.nivra;
    // "tilted:500:2500" gives the near and far distances in millimetres. For "30:20", the first
    // value is the gamma-off scaling and the second the gamma-on one.
    EXPECT_EQ(nivra.scene.kind, NivraScene::Kind::Tilted);
    EXPECT_EQ(nivra.scene.nearMillimetres, 500.0);
    EXPECT_EQ(nivra.scene.farMillimetres, 2500.0);
    EXPECT_EQ(nivra.scene.invalidEvery, 11u);
    EXPECT_EQ(nivra.intensityScalingGammaOff, 30u);
    EXPECT_EQ(nivra.intensityScalingGammaOn, 20u);
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--max-packet-size", "9001"}, {"--max-packet-size", "500"}, {"--frame-size", "0x10"},
             {"--scene", "wall:20000"}, {"--scene", "floor:10"}, {"--intensity-scaling", "0:20"},
             {"--stream-start", "trigger"}, {"--frame-rate", "-1"}}) {
        // Each bad pair follows the same --bind-address, so the runs differ only in that pair.
        std::vector<std::string> arguments{"--bind-address", "169.254.10.2"};
        arguments.insert(arguments.end(), bad.begin(), bad.end());
        EXPECT_FALSE(ParseCommandLine(arguments, error)) << bad[0] << " " << bad[1];
    }
}

}  // namespace
}  // namespace camsim
