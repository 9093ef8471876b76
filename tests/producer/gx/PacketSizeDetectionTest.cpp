// Packet-size detection against a camera of the test's own: its packet size register
// fires test packets from the camera's address, over a path that passes packets only up to
// a chosen size; a stranger may answer first. Inside a network namespace:
//
//   host adapter 169.254.42.1   camera 169.254.42.2   stranger 169.254.42.3
#include "gx/PacketSizeDetection.h"
#include "gx/Socket.h"

#include "FakeControlChannel.h"
#include "NetworkNamespace.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <vector>

namespace {

using gevtest::FakeControlChannel;

constexpr uint32_t kScps = 0x0D04;
constexpr uint32_t kFire = 0x80000000;
constexpr uint32_t kCameraSmallest = 576;
constexpr uint32_t kCameraLargest = 9000;
constexpr uint32_t kOriginalScps = 0x60000000 | 1400;  // do-not-fragment and bit 29 set

sockaddr_in Address(const char* ip, uint16_t port = 0) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr(ip);
    address.sin_port = htons(port);
    return address;
}

const sockaddr* AsSockaddr(const sockaddr_in& address) { return reinterpret_cast<const sockaddr*>(&address); }

// The test packet as a camera fills it: an 8-byte header, then the sequence from 0xFFFF.
std::vector<uint8_t> TestPacket(uint32_t packetSize) {
    std::vector<uint8_t> bytes(packetSize - 28, 0);
    uint16_t state = 0xFFFF;
    for (size_t i = 8; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(state & 0xFF);
        const bool low = state & 1;
        state = static_cast<uint16_t>(state >> 1);
        if (low)
            state ^= 0x8016;
    }
    return bytes;
}

struct DetectionCase {
    const char* name;
    uint32_t pathLimit;  // largest packet the path passes
    std::vector<uint16_t> candidates;
    bool strangerFirst;  // a stranger sends a wrong packet of the right size before the camera
    bool strangerOnly;   // the camera sends nothing at all
    GxStatus status;
    uint16_t best;
    uint32_t scpsAfter;
};

void PrintTo(const DetectionCase& c, std::ostream* os) { *os << c.name; }

class PacketSizeDetection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(PacketSizeDetection, FindsTheLargestSizeThatArrivesIntact) {
    const DetectionCase& c = GetParam();
    gx_test::NetworkNamespace lab;
    if (!lab.Unavailable().empty())
        GTEST_SKIP() << lab.Unavailable();
    for (const char* command : {"ip link set lo up", "ip addr add 169.254.42.1/32 dev lo",
                                "ip addr add 169.254.42.2/32 dev lo", "ip addr add 169.254.42.3/32 dev lo"})
        ASSERT_EQ(lab.Shell(command), 0) << command;

    FakeControlChannel channel;
    channel.registers[kScps] = kOriginalScps;
    GxImp::Socket camera;
    GxImp::Socket stranger;
    lab.Run([&] {
        ASSERT_EQ(camera.OpenAndBind(AsSockaddr(Address("169.254.42.2")), sizeof(sockaddr_in)), GX_S_OK);
        ASSERT_EQ(stranger.OpenAndBind(AsSockaddr(Address("169.254.42.3")), sizeof(sockaddr_in)), GX_S_OK);
    });
    // The camera holds sizes to its range and fires when asked.
    channel.onWrite = [&](uint32_t address, uint32_t value) {
        if (address != kScps)
            return;
        const uint32_t size = std::min(std::max(value & 0xFFFF, kCameraSmallest), kCameraLargest);
        channel.registers[kScps] = (value & 0x7FFF0000) | size;
        if (!(value & kFire))
            return;
        const sockaddr_in probe = channel.StreamDestination();
        std::vector<uint8_t> packet = TestPacket(size);
        if (c.strangerFirst || c.strangerOnly) {
            std::vector<uint8_t> wrong(packet.size(), 0x55);
            stranger.SendTo(wrong.data(), wrong.size(), AsSockaddr(probe), sizeof probe, nullptr);
        }
        if (!c.strangerOnly && size <= c.pathLimit)
            camera.SendTo(packet.data(), packet.size(), AsSockaddr(probe), sizeof probe, nullptr);
    };

    uint16_t best = 1;
    GxStatus status = GX_E_INTERNAL;
    const sockaddr_in adapter = Address("169.254.42.1");
    const sockaddr_in device = Address("169.254.42.2", 3956);
    lab.Run([&] {
        status = GxDetectPacketSize(&channel, 200, 0, static_cast<uint32_t>(c.candidates.size()), c.candidates.data(),
                                    AsSockaddr(adapter), AsSockaddr(device), &best);
    });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(best, c.best);
    EXPECT_EQ(channel.registers[kScps], c.scpsAfter);
    EXPECT_EQ(channel.openStreamChannels, 1);
    EXPECT_EQ(channel.closeStreamChannels, 1);
}

const std::vector<uint16_t> kCandidates = {576, 1500, 3000, 9000};

INSTANTIATE_TEST_SUITE_P(
    Paths, PacketSizeDetection,
    ::testing::Values(
        DetectionCase{"PathOf1500", 1500, kCandidates, false, false, GX_S_OK, 1500, 0x60000000 | 1500},
        DetectionCase{"PathOf1000", 1000, kCandidates, false, false, GX_S_OK, 576, 0x60000000 | 576},
        DetectionCase{"JumboPath", 9000, kCandidates, false, false, GX_S_OK, 9000, 0x60000000 | 9000},
        // The camera holds 16000 to 9000, which already passed: the probing stops there.
        DetectionCase{"CameraClampsTheLargest", 16000, {9000, 16000}, false, false, GX_S_OK, 9000,
                      0x60000000 | 9000},
        DetectionCase{"NothingPasses", 100, kCandidates, false, false, GX_S_FALSE, 0, kOriginalScps},
        DetectionCase{"StrangerIsIgnored", 1500, kCandidates, true, false, GX_S_OK, 1500, 0x60000000 | 1500},
        DetectionCase{"StrangerAloneIsNoCamera", 9000, kCandidates, false, true, GX_S_FALSE, 0, kOriginalScps}),
    [](const ::testing::TestParamInfo<DetectionCase>& info) { return std::string(info.param.name); });

TEST(PacketSizeDetectionArguments, AreCheckedBeforeTheCamera) {
    FakeControlChannel channel;
    const sockaddr_in adapter = Address("169.254.42.1");
    const sockaddr_in device = Address("169.254.42.2");
    const uint16_t small[] = {500};
    uint16_t best = 7;
    EXPECT_EQ(GxDetectPacketSize(&channel, 20, 0, 1, small, AsSockaddr(adapter), AsSockaddr(device), nullptr),
              GX_E_INVALID_PARAMETER);
    EXPECT_EQ(GxDetectPacketSize(&channel, 20, 0, 1, small, nullptr, AsSockaddr(device), &best),
              GX_E_INVALID_PARAMETER);
    EXPECT_EQ(best, 0);
    EXPECT_EQ(GxDetectPacketSize(&channel, 20, 0, 1, small, AsSockaddr(adapter), AsSockaddr(device), &best),
              GX_S_FALSE);
    EXPECT_EQ(GxDetectPacketSize(&channel, 20, 0, 0, nullptr, AsSockaddr(adapter), AsSockaddr(device), &best),
              GX_S_FALSE);
    EXPECT_TRUE(channel.registerWrites.empty());
}

}  // namespace
