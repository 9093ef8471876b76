// Packet-size detection against a camera of the test's own: its registers answer through
// a control channel stand-in, and its test packets travel for real over the loopback of
// a network namespace whose MTU the test sets, with the don't-fragment bit:
//
//   host 169.254.31.1   camera 169.254.31.2   stranger 169.254.31.3
#include "gx/ControlChannel.h"
#include "gx/PacketSizeDetection.h"
#include "gx/Socket.h"

#include "NetworkNamespace.h"

#include "support/SocketAddress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <map>
#include <memory>
#include <netinet/ip.h>
#include <string>
#include <vector>

namespace {

using test_support::Address;
using test_support::AsSockaddr;

using GxImp::kPacketSizeDoNotFragment;
using GxImp::kPacketSizeFireTestPacket;
using GxImp::kPacketSizeMask;

std::vector<uint8_t> TestPacket(size_t datagramLength) {
    std::vector<uint8_t> bytes(datagramLength, 0);
    GxImp::TestPacketPattern pattern;
    for (size_t i = GxImp::kTestPacketHeaderSize; i < bytes.size(); ++i)
        bytes[i] = pattern.Next();
    return bytes;
}

constexpr uint32_t kDf = kPacketSizeDoNotFragment;
constexpr uint32_t kPowerUpPacketSize = 0x20000000 | 1400;

struct CameraBehaviour {
    uint32_t largestAccepted = 0xFFFF;  // sizes above are clamped to it
    uint32_t granularity = 1;           // accepted sizes are rounded up to a multiple
    size_t extraBytes = 0;              // test packets carry this much more than they should
    bool forgers = false;               // others send perfect test packets of every size
    uint32_t lostPerSize = 0;           // the first test packets fired for each size are lost
};

// The camera's register side: the packet size register with its clamping and rounding,
// the stream channel registers, and a test packet sent from its stream socket on every
// fire bit.
class FakeCamera : public Gx::ControlChannel {
public:
    explicit FakeCamera(CameraBehaviour behaviour) : behaviour_(behaviour) {
        const sockaddr_in camera = Address("169.254.31.2", 0);
        EXPECT_EQ(stream_.OpenAndBind(AsSockaddr(camera), sizeof camera), GX_S_OK);
        const int probeMtu = IP_PMTUDISC_DO;
        EXPECT_EQ(stream_.SetOption(IPPROTO_IP, IP_MTU_DISCOVER, &probeMtu, sizeof probeMtu), GX_S_OK);
        sockaddr_in bound{};
        EXPECT_EQ(stream_.GetSockName(&bound), GX_S_OK);
        sourcePort_ = ntohs(bound.sin_port);
        if (behaviour.forgers) {
            for (const char* ip : {"169.254.31.3", "169.254.31.2"}) {
                forgers_.emplace_back(std::make_unique<GxImp::Socket>());
                const sockaddr_in from = Address(ip, 0);
                EXPECT_EQ(forgers_.back()->OpenAndBind(AsSockaddr(from), sizeof from), GX_S_OK);
            }
        }
        registers_[PacketSize()] = kPowerUpPacketSize;
    }

    uint32_t Register(uint32_t address) { return registers_[address]; }
    static uint32_t PacketSize() { return GxImp::kStreamChannelPacketSize; }
    bool StreamOpen() const { return destination_.sin_port != 0; }
    const std::vector<uint32_t>& Fired() const { return fired_; }

    GxStatus Release() override { return GX_S_OK; }
    GxStatus GetProperty(uint32_t id, void* buffer, size_t size, size_t*) override {
        if (id != Gx::kPropertyStreamSourcePortSupported || size != 1)
            return GX_E_INVALID_PARAMETER;
        *static_cast<uint8_t*>(buffer) = 1;
        return GX_S_OK;
    }
    GxStatus SetProperty(uint32_t, const void*, size_t) override { return GX_E_NOT_IMPLEMENTED; }
    GxStatus ReadRegisters(const uint32_t* addresses, uint32_t* values, size_t count) override {
        for (size_t i = 0; i < count; ++i)
            values[i] = addresses[i] == GxImp::kStreamChannelSourcePort ? sourcePort_ : registers_[addresses[i]];
        return GX_S_OK;
    }
    GxStatus WriteRegisters(const uint32_t* addresses, const uint32_t* values, size_t count) override {
        for (size_t i = 0; i < count; ++i) {
            if (addresses[i] != PacketSize()) {
                registers_[addresses[i]] = values[i];
                continue;
            }
            uint32_t size = std::max<uint32_t>(values[i] & kPacketSizeMask, 576);
            size = std::min((size + behaviour_.granularity - 1) / behaviour_.granularity * behaviour_.granularity,
                            behaviour_.largestAccepted);
            registers_[PacketSize()] = (values[i] & 0x60000000) | size;
            if (values[i] & kPacketSizeFireTestPacket)
                Fire(size);
        }
        return GX_S_OK;
    }
    GxStatus ReadMemory(uint32_t, void*, size_t) override { return GX_E_NOT_IMPLEMENTED; }
    GxStatus WriteMemory(uint32_t, const void*, size_t) override { return GX_E_NOT_IMPLEMENTED; }
    GxStatus OpenStreamChannel(uint32_t, const sockaddr* destination) override {
        std::memcpy(&destination_, destination, sizeof destination_);
        return GX_S_OK;
    }
    GxStatus CloseStreamChannel(uint32_t) override {
        destination_ = sockaddr_in{};
        return GX_S_OK;
    }
    GxStatus SetHeartbeatTimeout(uint32_t) override { return GX_S_OK; }
    GxStatus SetSendTwice(bool) override { return GX_S_OK; }
    GxStatus SetSurpriseRemovalCallback(SurpriseRemovalCallback*) override { return GX_S_OK; }
    GxStatus OpenMessageChannel(const sockaddr*, uint32_t, uint32_t) override { return GX_E_NOT_IMPLEMENTED; }
    GxStatus CloseMessageChannel() override { return GX_E_NOT_IMPLEMENTED; }
    GxStatus Close() override { return GX_S_OK; }
    void OnSurpriseRemoval() override {}
    bool IsDeviceLost() const override { return false; }

private:
    void Fire(uint32_t size) {
        fired_.push_back(size);
        if (static_cast<uint32_t>(std::count(fired_.begin(), fired_.end(), size)) <= behaviour_.lostPerSize)
            return;
        const std::vector<uint8_t> perfect = TestPacket(size - 28);
        for (const std::unique_ptr<GxImp::Socket>& forger : forgers_)
            forger->SendTo(perfect.data(), perfect.size(), AsSockaddr(destination_), sizeof destination_, nullptr);
        // A camera may stream on the channel meanwhile; that is no test packet.
        const std::vector<uint8_t> streamPacket(size - 28, 0x5A);
        stream_.SendTo(streamPacket.data(), streamPacket.size(), AsSockaddr(destination_), sizeof destination_,
                       nullptr);
        const std::vector<uint8_t> sent = TestPacket(size - 28 + behaviour_.extraBytes);
        // Larger than the path's MTU with don't-fragment: the send fails and nothing arrives.
        stream_.SendTo(sent.data(), sent.size(), AsSockaddr(destination_), sizeof destination_, nullptr);
    }

    const CameraBehaviour behaviour_;
    GxImp::Socket stream_;
    std::vector<std::unique_ptr<GxImp::Socket>> forgers_;
    uint16_t sourcePort_ = 0;
    sockaddr_in destination_{};
    std::map<uint32_t, uint32_t> registers_;
    std::vector<uint32_t> fired_;
};

struct DetectionCase {
    const char* name;
    int mtu;
    CameraBehaviour camera;
    std::vector<uint16_t> candidates;
    GxStatus status;
    uint16_t best;
    uint32_t packetSizeAfter;  // the camera's packet size register when detection ends
    std::vector<uint32_t> fired = {};  // the sizes fired, in order, when given
};

void PrintTo(const DetectionCase& c, std::ostream* os) { *os << c.name; }

class PacketSizeDetection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(PacketSizeDetection, ReportsTheLargestSizeThatArrivedWhole) {
    const DetectionCase& c = GetParam();
    gx_test::NetworkNamespace lab;
    if (!lab.Unavailable().empty())
        GTEST_SKIP() << lab.Unavailable();
    const std::string mtu = "ip link set lo mtu " + std::to_string(c.mtu) + " up";
    for (const std::string& command : {mtu, std::string("ip addr add 169.254.31.1/32 dev lo"),
                                       std::string("ip addr add 169.254.31.2/32 dev lo"),
                                       std::string("ip addr add 169.254.31.3/32 dev lo")})
        ASSERT_EQ(lab.Shell(command), 0) << command;
    lab.Run([&] {
        FakeCamera camera(c.camera);
        const sockaddr_in adapter = Address("169.254.31.1", 0);
        const sockaddr_in device = Address("169.254.31.2", 3956);
        uint16_t best = 1;
        EXPECT_EQ(GxDetectPacketSize(&camera, 500, 0, static_cast<uint32_t>(c.candidates.size()),
                                     c.candidates.data(), AsSockaddr(adapter), AsSockaddr(device), &best),
                  c.status);
        EXPECT_EQ(best, c.best);
        EXPECT_EQ(camera.Register(FakeCamera::PacketSize()), c.packetSizeAfter);
        EXPECT_FALSE(camera.StreamOpen());
        if (!c.fired.empty()) {
            EXPECT_EQ(camera.Fired(), c.fired);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PacketSizeDetection,
    ::testing::Values(
        // A size too large for the path is tried three times before it is given up.
        DetectionCase{"Mtu1500", 1500, {}, {1500, 9000}, GX_S_OK, 1500, kDf | 1500, {1500, 9000, 9000, 9000}},
        DetectionCase{"Mtu9000", 9000, {}, {1500, 9000}, GX_S_OK, 9000, kDf | 9000},
        // The camera takes at most 8192: that is what it sends and what is reported.
        // Lost test packets do not make a size that the path carries look too large.
        DetectionCase{"TwoTestPacketsLostPerSize", 9000, {0xFFFF, 1, 0, false, 2}, {1500, 9000}, GX_S_OK, 9000,
                      kDf | 9000, {1500, 1500, 1500, 9000, 9000, 9000}},
        DetectionCase{"CameraClampsTo8192", 9000, {8192}, {1500, 9000}, GX_S_OK, 8192, kDf | 8192},
        // Rounded up past the largest candidate: the longer test packet is still taken whole.
        DetectionCase{"CameraRoundsUp", 9000, {0xFFFF, 8}, {1500}, GX_S_OK, 1504, kDf | 1504},
        // A test packet longer than its size fails it; the register goes back to its size
        // before the probes (the camera's smallest, after the first probe step).
        DetectionCase{"OverlongTestPacket", 9000, {0xFFFF, 1, 64}, {1500, 9000}, GX_S_FALSE, 0, kDf | 576},
        // Only the camera's own test packets count, not a stranger's nor another port's.
        DetectionCase{"ForgedTestPacketsIgnored", 1500, {0xFFFF, 1, 0, true}, {1500, 9000}, GX_S_OK, 1500, kDf | 1500},
        DetectionCase{"NothingWorthProbing", 1500, {}, {500, 575}, GX_S_FALSE, 0, kPowerUpPacketSize}),
    [](const ::testing::TestParamInfo<DetectionCase>& info) { return std::string(info.param.name); });

TEST(PacketSizeDetectionArguments, RefusesMissingAddressesAndResult) {
    FakeCamera* none = nullptr;
    const uint16_t candidates[] = {1500};
    const sockaddr_in address = Address("169.254.31.1", 0);
    uint16_t best = 7;
    EXPECT_EQ(GxDetectPacketSize(none, 100, 0, 1, candidates, AsSockaddr(address), AsSockaddr(address), nullptr),
              GX_E_INVALID_PARAMETER);
    EXPECT_EQ(GxDetectPacketSize(none, 100, 0, 1, candidates, nullptr, AsSockaddr(address), &best),
              GX_E_INVALID_PARAMETER);
    EXPECT_EQ(best, 0);
}

}  // namespace
