// The stream transport-layer registers, the receive-buffer limit, the packet-size cache
// and the GVSP block-ID mode, on a fake control channel. Nothing is sent anywhere: the
// grabber only binds its socket.
#include "gev/ReceiveBufferLimit.h"
#include "gev/StreamDestinations.h"

#include "StreamGEVTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

using gevtest::FakeControlChannel;
using gevtest::MakeStream;
using gevtest::ReadText;
using gevtest::ReadU32;
using gevtest::TestStreamGEV;
using gevtest::ThrownText;
using gevtest::WriteText;
using gevtest::WriteU32;

// Every packet size a detection without a cached size tries; a cached size is tried alone before
// this full list.
const std::vector<uint16_t> kAllCandidates = {576, 1500, 3000, 4000, 6000, 8000, 8192, 9000, 16000};

class GevStreamRegisters : public ::testing::Test {
protected:
    void SetUp() override {
        // The probe must be replaced before Initialize, which runs the first detection.
        stream = MakeStream(channel);
        // The first detection finds 1500 and caches it.
        stream->probe = [](const std::vector<uint16_t>&, uint16_t* best) {
            *best = 1500;
            return GX_S_OK;
        };
        ASSERT_EQ(stream->Initialize(), GC_ERR_SUCCESS);
    }
    void TearDown() override { stream->Close(); }

    FakeControlChannel channel;
    std::shared_ptr<TestStreamGEV> stream;
};

// ThrownText gives the text of what a write throws, empty when nothing was thrown; only the start
// of each message is compared (rfind at 0), so anything appended after it may vary.
TEST_F(GevStreamRegisters, RefusedWritesNameTheRegisterAndKeepTheStream) {
    struct Case {
        uint64_t address;
        uint32_t value;
        const char* message;  // empty: accepted
    };
    const Case cases[] = {
        {CStreamGEV::REG_TYPE, 0,
         "Failed to set stream grabber property (2620): A fatal internal error occurred. (0xE1000013)"},
        {CStreamGEV::REG_TYPE, 3, ""},  // the socket grabber already: nothing happens
        // No such grabber: refused, and the stream keeps the one it has.
        {CStreamGEV::REG_TYPE, 5, "Failed to set stream grabber property (2620)"},
        {CStreamGEV::REG_RESEND_REQUEST_BATCHING, 20, "Failed to set stream grabber property (2640)"},
        {CStreamGEV::REG_RESEND_TIMEOUT, 3, "Failed to set stream grabber property (2644)"},
        {CStreamGEV::REG_TRANSMISSION_TYPE, 5, "TransmissionType 5 is not supported"},
        {CStreamGEV::REG_TRANSMISSION_TYPE, 0xFFFFFFFF, "TransmissionType 4294967295 is not supported"},
        {CStreamGEV::REG_PACKET_TIMEOUT, 55, ""},
    };
    for (const Case& c : cases) {
        // The grabber pointer is taken before each write and must be the same after it, accepted
        // or refused, so no write in this table replaces the grabber.
        Gx::StreamGrabber* const before = stream->grabber.get();
        const std::string text = ThrownText([&] { WriteU32(*stream, c.address, c.value); });
        if (*c.message == '\0')
            EXPECT_EQ(text, "") << c.address;
        else
            EXPECT_EQ(text.rfind(c.message, 0), 0u) << text;
        EXPECT_EQ(stream->grabber.get(), before) << c.address;
    }
    // A refused write leaves the register as it was; a refused type shows the one in force.
    EXPECT_EQ(ReadU32(*stream, CStreamGEV::REG_RESEND_REQUEST_BATCHING), 10u);
    EXPECT_EQ(ReadU32(*stream, CStreamGEV::REG_TYPE), 3u);
    EXPECT_EQ(ReadU32(*stream, CStreamGEV::REG_TRANSMISSION_TYPE), 1u);
    // A batching of 1 is refused too, and its text carries the error code in parentheses.
    EXPECT_NE(ThrownText([&] { WriteU32(*stream, CStreamGEV::REG_RESEND_REQUEST_BATCHING, 1); })
                  .find("(0xE1018001)"),
              std::string::npos);
}

// The packet time-out is how long the receive loop waits for a packet: 0 would make it spin
// a core, a negative one wait for ever on a silent camera. Both are refused with the
// range error and the register keeps its value, also before a grabber exists.
TEST_F(GevStreamRegisters, PacketTimeoutBelowOneMillisecondIsRefused) {
    // A valid time-out that every refused write below must leave in place.
    WriteU32(*stream, CStreamGEV::REG_PACKET_TIMEOUT, 25);
    // Read as a signed 32-bit value, 0x80000000 is negative just like 0xFFFFFFFF.
    for (const uint32_t written : {0xFFFFFFFFu /* -1 */, 0u, 0x80000000u}) {
        uint32_t value = written;
        size_t size = sizeof value;
        EXPECT_THROW(stream->WritePort(CStreamGEV::REG_PACKET_TIMEOUT, &value, &size), std::out_of_range) << written;
        // The same refusal is made again to check that its text names the register.
        EXPECT_NE(ThrownText([&] { stream->WritePort(CStreamGEV::REG_PACKET_TIMEOUT, &value, &size); })
                      .find("PacketTimeout"),
                  std::string::npos);
        EXPECT_EQ(ReadU32(*stream, CStreamGEV::REG_PACKET_TIMEOUT), 25u) << written;
    }
    // With the grabber gone the range check still runs in WritePort, and 25 is still what the
    // register reads.
    stream->GxDestroyStreamGrabber();
    uint32_t zero = 0;
    size_t size = sizeof zero;
    EXPECT_THROW(stream->WritePort(CStreamGEV::REG_PACKET_TIMEOUT, &zero, &size), std::out_of_range);
    EXPECT_EQ(ReadU32(*stream, CStreamGEV::REG_PACKET_TIMEOUT), 25u);
}

TEST_F(GevStreamRegisters, DefaultsFollowTheDeviceAndTheHost) {
    EXPECT_EQ(ReadU32(*stream, CStreamGEV::REG_TRANSMISSION_TYPE), 1u);  // opened read-write: unicast
    EXPECT_EQ(ReadText(*stream, CStreamGEV::REG_DESTINATION_ADDR), "0.0.0.0");
    EXPECT_EQ(ReadU32(*stream, CStreamGEV::REG_ACCESS_MODE), 2u);
    EXPECT_EQ(ReadU32(*stream, CStreamGEV::REG_ENABLE_RESEND), 1u);
    EXPECT_EQ(ReadU32(*stream, CStreamGEV::REG_TYPE_SOCKET_AVAILABLE), 1u);
    EXPECT_EQ(ReadU32(*stream, CStreamGEV::REG_TYPE_WINDOWS_FILTER_AVAILABLE), 0u);
    // The socket buffer default is the host limit capped at 32768, e.g. a limit of 208 gives 208;
    // the maximum register shows the limit as it is.
    const uint32_t limit = ReadReceiveBufferLimit();
    EXPECT_EQ(ReadU32(*stream, CStreamGEV::REG_SOCKET_BUFFER_SIZE), std::min<uint32_t>(limit, 32768));
    EXPECT_EQ(ReadU32(*stream, CStreamGEV::REG_SOCKET_BUFFER_SIZE_MAX), limit);
    // The 8-byte counter read as 4 bytes gives its low half.
    uint32_t low = 1;
    size_t size = sizeof low;
    ASSERT_EQ(stream->ReadPort(CStreamGEV::REG_STATISTIC_RESEND_REQUEST_COUNT, &low, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(low, 0u);
}

TEST_F(GevStreamRegisters, ReceiveWindowIsClampedToMaxNumBuffer) {
    // Values up to 100 are stored as written and larger ones are held at 100, e.g. 5000 reads back
    // as 100.
    for (const auto& [written, expected] : {std::pair<uint32_t, uint32_t>{7, 7}, {100, 100}, {5000, 100}}) {
        WriteU32(*stream, CStreamGEV::REG_RECEIVE_WINDOW_SIZE, written);
        EXPECT_EQ(ReadU32(*stream, CStreamGEV::REG_RECEIVE_WINDOW_SIZE), expected) << written;
    }
}

TEST_F(GevStreamRegisters, DestinationAddrOutsideMulticastModeHasNoEffect) {
    // In unicast mode (type 1) a multicast destination is accepted but replaces no grabber and
    // leaves the type as it was.
    Gx::StreamGrabber* const before = stream->grabber.get();
    WriteText(*stream, CStreamGEV::REG_DESTINATION_ADDR, "224.1.2.3");
    EXPECT_EQ(stream->grabber.get(), before);
    EXPECT_EQ(ReadU32(*stream, CStreamGEV::REG_TRANSMISSION_TYPE), 1u);
}

TEST_F(GevStreamRegisters, UseCameraConfigTakesTheCameraDestinationOrNone) {
    // The destination port comes from the low bits of this camera register, so 40000 reads back as
    // the port.
    channel.registers[CStreamGEV::kScpOffset] = 0x80000000 | 40000;
    channel.registers[CStreamGEV::kScdaOffset] = 0xA9FE2801;  // 169.254.40.1
    // Type 0 takes the destination from the camera's own registers at the time of the write.
    WriteU32(*stream, CStreamGEV::REG_TRANSMISSION_TYPE, 0);
    EXPECT_EQ(ReadText(*stream, CStreamGEV::REG_DESTINATION_ADDR), "169.254.40.1");
    EXPECT_EQ(ReadU32(*stream, CStreamGEV::REG_DESTINATION_PORT), 40000u);

    WriteU32(*stream, CStreamGEV::REG_TRANSMISSION_TYPE, 1);
    channel.failingAddresses = {CStreamGEV::kScpOffset};
    WriteU32(*stream, CStreamGEV::REG_TRANSMISSION_TYPE, 0);
    EXPECT_EQ(ReadText(*stream, CStreamGEV::REG_DESTINATION_ADDR), "0.0.0.0");
    EXPECT_EQ(ReadU32(*stream, CStreamGEV::REG_DESTINATION_PORT), 0u);
}

TEST_F(GevStreamRegisters, PacketSizeCacheIsTestedAloneAndForgotten) {
    // Initialize ran one probe with the full list, as nothing was cached yet.
    ASSERT_EQ(stream->probes.size(), 1u);
    EXPECT_EQ(stream->probes[0], kAllCandidates);
    EXPECT_EQ(stream->cachedPacketSize, 1500);

    // A probe with a cache tries the cached size alone.
    WriteU32(*stream, CStreamGEV::REG_PROBE_PACKET_SIZE, 1);
    ASSERT_EQ(stream->probes.size(), 2u);
    EXPECT_EQ(stream->probes[1], std::vector<uint16_t>{1500});
    // The probe command reads back as 0 once it has run.
    EXPECT_EQ(ReadU32(*stream, CStreamGEV::REG_PROBE_PACKET_SIZE), 0u);

    // A cached size that no longer passes: the whole list follows.
    stream->probe = [](const std::vector<uint16_t>& candidates, uint16_t* best) {
        if (candidates.size() == 1)
            return GX_S_FALSE;
        *best = 9000;
        return GX_S_OK;
    };
    // The single-size probe fails, so two more probes run: 1500 alone at index 2 and the full list
    // at index 3, which caches 9000.
    WriteU32(*stream, CStreamGEV::REG_PROBE_PACKET_SIZE, 1);
    ASSERT_EQ(stream->probes.size(), 4u);
    EXPECT_EQ(stream->probes[3], kAllCandidates);
    EXPECT_EQ(stream->cachedPacketSize, 9000);

    // Other command values do nothing; AutoPacketSize off forgets the cache.
    WriteU32(*stream, CStreamGEV::REG_PROBE_PACKET_SIZE, 2);
    EXPECT_EQ(stream->probes.size(), 4u);
    // Writing 0 here clears the cache to 0, so the next probe goes straight to the full list.
    WriteU32(*stream, CStreamGEV::REG_AUTO_PACKET_SIZE, 0);
    EXPECT_EQ(stream->cachedPacketSize, 0);

    // A detection that fails completely leaves nothing cached.
    stream->probe = nullptr;
    WriteU32(*stream, CStreamGEV::REG_PROBE_PACKET_SIZE, 1);
    // With nothing cached, the probe that runs uses the full list; a null probe counts as a failed
    // detection.
    EXPECT_EQ(stream->probes.back(), kAllCandidates);
    EXPECT_EQ(stream->cachedPacketSize, 0);
}

// One row of the block-ID table: the device's version and GVSP capability registers, whether
// extended IDs are asked for, and the expected outcome.
struct BlockIdCase {
    const char* name;
    uint32_t version;
    uint32_t capability;
    bool wanted;
    bool extended;                // in force afterwards
    bool writesConfiguration;     // 0x0960 written
    uint32_t configurationAfter;  // its value afterwards
};

// Lets gtest name a failing case by its name instead of its bytes.
void PrintTo(const BlockIdCase& c, std::ostream* os) { *os << c.name; }

class GevBlockIdMode : public ::testing::TestWithParam<BlockIdCase> {};

TEST_P(GevBlockIdMode, FollowsDeviceVersionAndLegacySupport) {
    const BlockIdCase& c = GetParam();
    FakeControlChannel channel;
    channel.registers[CStreamGEV::kVersionRegister] = c.version;
    channel.registers[CStreamGEV::kGvspCapabilityRegister] = c.capability;
    // The configuration starts at 0x00000001; rows that write it either keep that or add the bit
    // set in the capability register, e.g. 0x00000001 | 0x40000000 = 0x40000001.
    channel.registers[CStreamGEV::kGvspConfigurationRegister] = 0x00000001;
    auto stream = MakeStream(channel);
    ASSERT_EQ(stream->Initialize(), GC_ERR_SUCCESS);
    // Starts opposite to the expected result, so the check proves ConfigureGvsp set the flag
    // instead of leaving it.
    bool extended = !c.extended;
    EXPECT_EQ(stream->ConfigureGvsp(c.wanted, extended), GX_S_OK);
    EXPECT_EQ(extended, c.extended);
    // Only writes to the configuration register count; other registers may be written too.
    const bool written = std::any_of(channel.registerWrites.begin(), channel.registerWrites.end(),
                                     [](const auto& write) { return write.first == CStreamGEV::kGvspConfigurationRegister; });
    EXPECT_EQ(written, c.writesConfiguration);
    EXPECT_EQ(channel.registers[CStreamGEV::kGvspConfigurationRegister], c.configurationAfter);
    stream->Close();
}

// A version 1 device is never written and keeps short IDs; a version 2 device with the capability
// bit is written whether or not extended IDs are wanted and follows the wish; without that bit it
// is left alone and extended IDs are in force even when not wanted.
INSTANTIATE_TEST_SUITE_P(
    Devices, GevBlockIdMode,
    ::testing::Values(
        //          name              version      capability  wanted extended writes after
        BlockIdCase{"Version1Wanted", 0x00010002, 0x40000000, true, false, false, 0x00000001},
        BlockIdCase{"Version1NotWanted", 0x00010002, 0x40000000, false, false, false, 0x00000001},
        BlockIdCase{"Version2Wanted", 0x00020000, 0x40000000, true, true, true, 0x40000001},
        BlockIdCase{"Version2NotWanted", 0x00020001, 0x40000000, false, false, true, 0x00000001},
        BlockIdCase{"Version2WithoutLegacyIds", 0x00020000, 0x00000000, false, true, false, 0x00000001}),
    [](const ::testing::TestParamInfo<BlockIdCase>& info) { return std::string(info.param.name); });

TEST(GevBlockIdModeFailures, UnreadableVersionKeepsShortIds) {
    FakeControlChannel channel;
    channel.failingAddresses = {CStreamGEV::kVersionRegister};
    auto stream = MakeStream(channel);
    ASSERT_EQ(stream->Initialize(), GC_ERR_SUCCESS);
    bool extended = true;
    // An unreadable version register returns the channel's own failure code and forces short IDs
    // although extended ones were asked for.
    EXPECT_EQ(stream->ConfigureGvsp(true, extended), channel.failure);
    EXPECT_FALSE(extended);
    stream->Close();
}

struct LimitCase {
    const char* content;  // null: no file
    uint32_t kib;
};

TEST(GevReceiveBufferLimit, ReadsTheFirstLineInKiB) {
    // The file holds bytes and the result is whole KiB rounded down: 212992 / 1024 = 208, 40000000
    // / 1024 = 39062.5 gives 39062, and 1023 gives 0. Text that is no non-negative number also
    // gives 0, while a missing file gives 64.
    const LimitCase cases[] = {
        {"212992\n", 208}, {"40000000\n", 39062}, {"1023\n", 0}, {"abc\n", 0}, {"-4096\n", 0}, {nullptr, 64},
    };
    // mkstemp creates a unique file; it is closed at once, then rewritten, or removed for the
    // missing case, before each read.
    char path[] = "/tmp/gev-rmem-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    for (const LimitCase& c : cases) {
        if (c.content)
            std::ofstream(path) << c.content;
        else
            std::remove(path);
        EXPECT_EQ(ReadReceiveBufferLimit(path), c.kib) << (c.content ? c.content : "missing");
    }
    std::remove(path);
}

TEST(GevStreamDestinations, TableAndAddressText) {
    const auto destinations =
        DefaultDestinations(inet_addr("169.254.1.1"), inet_addr("169.254.40.2"), 0xFFFF0000);
    EXPECT_EQ(DottedAddress(destinations[1].sin_addr.s_addr), "169.254.1.1");
    EXPECT_EQ(DottedAddress(destinations[2].sin_addr.s_addr), "239.0.0.1");
    EXPECT_EQ(ntohs(destinations[2].sin_port), 49152);
    EXPECT_EQ(DottedAddress(destinations[3].sin_addr.s_addr), "255.255.255.255");
    EXPECT_EQ(DottedAddress(destinations[4].sin_addr.s_addr), "169.254.255.255");
    EXPECT_EQ(ntohs(destinations[4].sin_port), 49154);

    struct Case {
        const char* text;
        bool multicast;
    };
    for (const Case c : {Case{"224.0.0.0", true}, Case{"239.255.255.255", true}, Case{"223.255.255.255", false},
                         Case{"240.0.0.0", false}, Case{"not an address", false}})
        EXPECT_EQ(IsMulticastAddress(inet_addr(c.text)), c.multicast) << c.text;

    // A register full of digits has no terminator: parsing stops at its end.
    const uint8_t full[CStreamGEV::kDestinationAddrBytes] = {'2', '2', '4', '.', '1', '.', '2', '.', '3', '9',
                                                             '9', '9', '9', '9', '9', '9', '9', '9', '9', '9'};
    // The text formed from the whole register, 224.1.2.39999999999, is no valid address, so the
    // result is INADDR_NONE.
    EXPECT_EQ(ParseDestinationAddress(full, sizeof full), INADDR_NONE);
    const uint8_t text[] = {'2', '2', '4', '.', '1', '.', '2', '.', '3', 0, 'x'};
    // The zero ends the text, so the 'x' after it is ignored.
    EXPECT_EQ(ParseDestinationAddress(text, sizeof text), inet_addr("224.1.2.3"));
}

}  // namespace
