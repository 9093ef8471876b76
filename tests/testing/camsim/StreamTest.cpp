// The simulator's stream over real UDP in network namespaces: a receiver written for the
// test opens the stream channel from the host namespace and checks what arrives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "BootstrapRegisters.h"
#include "CameraFeatures.h"
#include "GvcpClient.h"
#include "GvcpConstants.h"
#include "GvspTestReceiver.h"
#include "NetnsLab.h"
#include "StreamPattern.h"
#include "UdpSocket.h"
#include "nivra/NivraRegisterTable.h"
#include "nivra/NivraScenePixels.h"

namespace camsim {
namespace {

using namespace std::chrono_literals;
using namespace camsim_test;
using namespace bootstrap;
using Clock = std::chrono::steady_clock;

// Absolute addresses of stream channel 0's port, packet size, destination address and source port
// registers.
constexpr std::uint32_t kScp = kStreamChannelBase + kStreamChannelPortOffset;
constexpr std::uint32_t kScps = kStreamChannelBase + kStreamChannelPacketSizeOffset;
constexpr std::uint32_t kScda = kStreamChannelBase + kStreamChannelDestinationOffset;
constexpr std::uint32_t kScsp = kStreamChannelBase + kStreamChannelSourcePortOffset;
constexpr std::uint32_t kExtendedIdConfig = kGvspConfig64BitBlockId;
// The pixel format the generic camera's leader must report for its 16-bit frames.
constexpr std::uint32_t kMono16 = 0x01100007;
// Upper bound on each wait for stream data; the tests end well before it on a working camera.
constexpr auto kCollectTime = 30s;

// Reverses the four bytes of a word, e.g. 0x00000001 becomes 0x01000000, for registers of the
// nivra table that hold their values in little-endian order while GVCP carries words big-endian.
std::uint32_t LittleEndianWord(std::uint32_t number) {
    return number >> 24 | (number >> 8 & 0xFF00) | (number << 8 & 0xFF0000) | number << 24;
}

std::uint32_t NivraAddress(const char* name) { return FindNivraRegister(name)->address; }

// Scans a snapshot of the camera's log; each call takes a fresh copy of the lines.
bool LogHas(const CamsimProcess& camera, const std::string& text) {
    const auto lines = camera.LogLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Polls the log every 5 ms for up to 20 s; false means the text never appeared.
bool WaitForLog(const CamsimProcess& camera, const std::string& text) {
    const auto deadline = Clock::now() + 20s;
    while (!LogHas(camera, text)) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::size_t CountLog(const CamsimProcess& camera, const std::string& text) {
    const auto lines = camera.LogLines();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// For messages that recur: waits until `count` lines contain the text, so a test can wait for the
// next occurrence after counting the earlier ones.
bool WaitForLogCount(const CamsimProcess& camera, const std::string& text, std::size_t count) {
    const auto deadline = Clock::now() + 20s;
    while (CountLog(camera, text) < count) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class CamsimStreamTest : public ::testing::Test {
protected:
    // Each test is skipped when the machine cannot build network namespaces, before any lab
    // exists.
    void SetUp() override {
        const std::string obstacle = NetworkTestObstacle();
        if (!obstacle.empty()) GTEST_SKIP() << obstacle;
        lab_ = std::make_unique<NetnsLab>(1);
    }

    // The camera process is started first, then the calling thread enters the host namespace, so
    // the control client and the stream receiver open their sockets there and reach the camera
    // over the lab's link.
    void StartCamera(const std::vector<std::string>& arguments) {
        camera_ = std::make_unique<CamsimProcess>(lab_->CameraNamespace(0), lab_->CameraAddress(0), arguments);
        host_ = std::make_unique<ScopedNamespace>(lab_->HostNamespace());
        control_ = std::make_unique<GvcpClient>(CameraControl());
        // The receiver binds to the host's lab address; port 0 is passed, and the test reads the
        // port in use back from Local.
        Peer local{0, 0};
        ParseIpv4(NetnsLab::HostAddress(), local.address);
        receiver_ = std::make_unique<GvspTestReceiver>(local);
    }
    Peer CameraControl() const {
        Peer peer{0, gvcp::kPort};
        ParseIpv4(lab_->CameraAddress(0), peer.address);
        return peer;
    }
    // A write that goes unanswered or fails stops the test, and the message shows the first
    // address written, in hex.
    void Write(std::vector<gvcp::RegisterWrite> writes) {
        const auto result = control_->WriteRegisters(writes);
        ASSERT_TRUE(result.answered);
        ASSERT_EQ(result.status, gvcp::status::kSuccess) << std::hex << writes.front().first;
    }
    // Returns 0 when the camera gives no value, after recording a failure.
    std::uint32_t Read(std::uint32_t address) {
        const auto result = control_->ReadRegisters({address});
        EXPECT_TRUE(result.answered);
        return result.values.empty() ? 0 : result.values[0];
    }
    // Destination address and port go in one concatenated write, the port last; a nonzero port
    // starts the stream, and writing 0 to it stops the stream, as the first test does.
    void OpenChannel() {
        const Peer local = receiver_->Local();
        Write({{kScda, local.address}, {kScp, local.port}});
    }
    // Receives until a packet of block `id` or later has come, so that the camera is
    // under way before a test changes something.
    void ReceiveUntilBlock(std::uint64_t id, Clock::time_point deadline) {
        std::uint64_t newest = 0;
        // Packets of older blocks are skipped; only a packet of block `id` or later ends the wait.
        while (newest < id) {
            auto packet = receiver_->Receive(deadline);
            ASSERT_TRUE(packet) << "no packet of block " << id;
            newest = std::max(newest, packet->blockId);
        }
    }

    std::unique_ptr<NetnsLab> lab_;
    std::unique_ptr<CamsimProcess> camera_;
    std::unique_ptr<ScopedNamespace> host_;
    std::unique_ptr<GvcpClient> control_;
    std::unique_ptr<GvspTestReceiver> receiver_;
};

struct IdCase {
    const char* name;
    bool extendedIds;
};

TEST_F(CamsimStreamTest, GenericCameraStreamsPatternBlocksOnceTheChannelOpens) {
    StartCamera({"--frame-size", "320x200", "--frame-rate", "100"});
    // 320 × 200 pixels at 2 bytes each: 128000 payload bytes per block.
    constexpr std::size_t kPayloadSize = 320 * 200 * 2;
    // The same checks run once with 16-bit and once with 64-bit block ids, on the same camera.
    for (const IdCase& idCase : {IdCase{"standard ids", false}, IdCase{"extended ids", true}}) {
        SCOPED_TRACE(idCase.name);
        Write({{kGvspConfiguration, idCase.extendedIds ? kExtendedIdConfig : 0}, {kScps, 1500}});
        // The raw result is checked here because the camera may answer this write with something
        // other than success only if timestamp reset is broken.
        ASSERT_EQ(control_->WriteRegisters({{kTimestampControl, kTimestampReset}}).status, gvcp::status::kSuccess);
        // The restart makes the next block id 1, so block 1 below is the first block sent with the
        // settings just written.
        camera_->Control("restart");
        OpenChannel();
        // SCSP is read after the channel opens; every packet must come from the port it reports.
        const std::uint16_t sourcePort = static_cast<std::uint16_t>(Read(kScsp));
        ASSERT_NE(sourcePort, 0);

        // Block 1, packet by packet: leader, payload packets filled to the packet size, trailer.
        const std::size_t header = idCase.extendedIds ? 20 : 8;
        // IP and UDP headers take 28 bytes of the 1500, the GVSP header 8 or 20: 1464 payload
        // bytes per packet with standard ids, so 88 packets with the last holding 632 bytes; with
        // extended ids 1452, so 89 packets with the last holding 224.
        const std::size_t perPacket = 1500 - 28 - header;
        const std::uint32_t payloadPackets = static_cast<std::uint32_t>((kPayloadSize + perPacket - 1) / perPacket);
        std::uint32_t expectedId = 0;
        const auto deadline = Clock::now() + kCollectTime;
        bool trailerSeen = false;
        while (!trailerSeen) {
            auto packet = receiver_->Receive(deadline);
            ASSERT_TRUE(packet) << "block 1 incomplete at packet " << expectedId;
            if (packet->blockId != 1) continue;  // from before the restart
            // Packet ids are consecutive from 0: the leader is 0, payload packets 1 to
            // payloadPackets, the trailer the one after.
            ASSERT_EQ(packet->packetId, expectedId);
            EXPECT_EQ(packet->extendedIds, idCase.extendedIds);
            EXPECT_EQ(packet->status, 0);
            EXPECT_EQ(packet->from.port, sourcePort) << "sent from the port SCSP reports";
            if (expectedId == 0) {
                // Formats: 1 is the leader, 3 a payload packet, 2 the trailer.
                ASSERT_EQ(packet->format, 1);
                const auto leader = ParseImageLeader(packet->payload);
                ASSERT_TRUE(leader);
                EXPECT_EQ(leader->payloadType, 1);
                EXPECT_EQ(leader->pixelFormat, kMono16);
                EXPECT_EQ(leader->width, 320u);
                EXPECT_EQ(leader->height, 200u);
                EXPECT_EQ(packet->payload.size(), 36u);
            } else if (expectedId <= payloadPackets) {
                ASSERT_EQ(packet->format, 3);
                // Every payload packet but the last is filled to perPacket; the last holds what
                // remains of the payload.
                const std::size_t size = expectedId < payloadPackets ? perPacket : kPayloadSize - perPacket * (payloadPackets - 1);
                EXPECT_EQ(packet->payload.size(), size);
            } else {
                ASSERT_EQ(packet->format, 2);
                ASSERT_EQ(packet->payload.size(), 8u);
                // Byte 3 of the trailer is the payload type and bytes 6–7 the height, big-endian.
                EXPECT_EQ(packet->payload[3], 1) << "image payload type";
                EXPECT_EQ(packet->payload[6] << 8 | packet->payload[7], 200) << "trailer size y";
                trailerSeen = true;
            }
            ++expectedId;
        }

        // The next blocks, put together: consecutive ids, each byte as the pattern says.
        receiver_->Expect(kPayloadSize, 1500, idCase.extendedIds);
        const auto blocks = receiver_->Collect(4, CameraControl(), false, Clock::now() + kCollectTime);
        ASSERT_EQ(blocks.size(), 4u);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            ASSERT_TRUE(blocks[i].complete) << "block " << blocks[i].blockId;
            if (i > 0) {
                EXPECT_EQ(blocks[i].blockId, blocks[i - 1].blockId + 1);
                // The camera's clock runs on from frame to frame.
                const auto earlier = ParseImageLeader(blocks[i - 1].leader);
                const auto later = ParseImageLeader(blocks[i].leader);
                ASSERT_TRUE(earlier && later);
                // Each leader's timestamp must be later than the one before, after the reset
                // above.
                EXPECT_GT(later->timestamp, earlier->timestamp) << "block " << blocks[i].blockId;
            }
            // FirstPatternMismatch returns the size checked when every byte matches the pattern of
            // that block id.
            EXPECT_EQ(pattern::FirstPatternMismatch(blocks[i].blockId, blocks[i].payload.data(), kPayloadSize), kPayloadSize)
                << "block " << blocks[i].blockId;
        }
        // The stop count before the write, so the wait below sees this stop and not one logged by
        // an earlier round.
        const std::size_t stopsBefore = CountLog(*camera_, "stream stopped");
        Write({{kScp, 0}});
        ASSERT_TRUE(WaitForLogCount(*camera_, "stream stopped", stopsBefore + 1));
        // Drains whatever was sent before the stop; the loop ends after 200 ms with nothing
        // received, and Forget clears the receiver's state for the second round.
        while (receiver_->Receive(Clock::now() + 200ms)) {
        }
        receiver_->Forget();
    }
}

struct LossCase {
    const char* name;
    std::vector<std::string> arguments;
    bool expectsResent;
};

// Each case runs against its own camera with a fixed seed, so the injected losses are the same on
// every run.
TEST_F(CamsimStreamTest, InjectedLossesAreRecoveredByPacketResend) {
    const LossCase cases[] = {
        {"random 1 %", {"--stream-loss", "0.01"}, true},
        {"bursts of 64", {"--stream-burst", "64:2"}, true},
        {"lost trailers", {"--stream-lose-trailer", "2"}, true},
        {"lost tails", {"--stream-lose-tail", "8:2"}, true},
        {"lost blocks", {"--stream-lose-block", "3"}, true},
        {"reordered", {"--stream-reorder", "0.05"}, false},
    };
    for (const LossCase& lossCase : cases) {
        SCOPED_TRACE(lossCase.name);
        // A history long enough for a receiver that falls behind on a loaded machine.
        std::vector<std::string> arguments{"--frame-size", "320x240", "--frame-rate", "60", "--seed", "7",
                                           "--resend-history", "200"};
        arguments.insert(arguments.end(), lossCase.arguments.begin(), lossCase.arguments.end());
        // The receiver, client and namespace scope go before the camera they depend on, and
        // StartCamera builds all of them again.
        receiver_.reset();
        control_.reset();
        host_.reset();
        camera_.reset();
        StartCamera(arguments);
        // 153600 bytes at 1464 per packet: 104 full packets and one of 1344 bytes.
        constexpr std::size_t kPayloadSize = 320 * 240 * 2;  // 105 packets
        receiver_->Expect(kPayloadSize, 1500, false);
        OpenChannel();
        // With resend enabled, Collect asks the camera for missing packets and counts those that
        // came back resent.
        const auto blocks = receiver_->Collect(12, CameraControl(), true, Clock::now() + kCollectTime);
        ASSERT_EQ(blocks.size(), 12u);
        std::uint32_t resent = 0;
        for (const ReceivedBlock& block : blocks) {
            ASSERT_TRUE(block.complete) << "block " << block.blockId;
            EXPECT_EQ(pattern::FirstPatternMismatch(block.blockId, block.payload.data(), kPayloadSize), kPayloadSize);
            resent += block.resentPackets;
        }
        // The first block collected is block 1, so no block at the start was given up.
        EXPECT_EQ(blocks.front().blockId, 1u);
        if (lossCase.expectsResent) {
            // Reordering loses nothing, so that case does not require resends; every other case
            // must have needed at least one.
            EXPECT_GT(resent, 0u);
            EXPECT_GT(receiver_->ResendRequests(), 0u);
            // The camera counts what it lost on purpose and what it sent again.
            const std::string stats = camera_->Control("stream-stats");
            // The reply must begin "ok blocks=", and neither counter may be 0.
            EXPECT_EQ(stats.rfind("ok blocks=", 0), 0u) << stats;
            EXPECT_EQ(stats.find(" lost=0 "), std::string::npos) << stats;
            EXPECT_EQ(stats.find(" resent=0 "), std::string::npos) << stats;
        }
    }
}

TEST_F(CamsimStreamTest, ResendOfABlockOutOfTheHistoryIsAnsweredUnavailable) {
    // The camera keeps only 2 blocks for resend, so after 4 blocks block 1 is out of its history.
    StartCamera({"--frame-size", "64x64", "--frame-rate", "20", "--resend-history", "2"});
    receiver_->Expect(64 * 64 * 2, 1500, false);
    OpenChannel();
    const auto blocks = receiver_->Collect(4, CameraControl(), false, Clock::now() + kCollectTime);
    ASSERT_EQ(blocks.size(), 4u);
    ASSERT_TRUE(blocks.back().complete);

    struct Case {
        const char* name;
        std::uint64_t blockId;
        std::uint32_t first, last;
        std::uint16_t status;
    } const cases[] = {
        {"gone", 1, 1, 3, 0x800C},
        {"kept", blocks.back().blockId, 2, 2, 0x0100},
    };
    std::uint16_t requestId = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendDatagram(receiver_->Socket(), CameraControl(), MakePacketResend(requestId++, c.blockId, c.first, c.last, false));
        const auto deadline = Clock::now() + 10s;
        std::optional<GvspPacket> answer;
        while (auto packet = receiver_->Receive(deadline)) {
            if (packet->blockId == c.blockId && packet->status != 0) {
                answer = packet;
                break;
            }
        }
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        // The answer carries the first packet id asked for.
        EXPECT_EQ(answer->packetId, c.first);
    }
    // The camera also logs the resend it could not serve, with the block and packet range.
    EXPECT_TRUE(WaitForLog(*camera_, "block=1 packets=1..3 unavailable"));
}

// Status SUCCESS, as GigE Vision 1.x cameras mark resent packets, chosen on the command line
// and switched on the control socket.
TEST_F(CamsimStreamTest, ResentPacketsCarryTheChosenStatus) {
    StartCamera({"--frame-size", "64x64", "--frame-rate", "20", "--resend-status", "success"});
    receiver_->Expect(64 * 64 * 2, 1500, false);
    OpenChannel();
    const auto blocks = receiver_->Collect(2, CameraControl(), false, Clock::now() + kCollectTime);
    ASSERT_EQ(blocks.size(), 2u);
    ASSERT_TRUE(blocks.back().complete);
    // Every packet of the block has come: what comes of it now is the answer.
    const std::uint64_t kept = blocks.back().blockId;
    // A status name the camera does not accept is refused with a usage message and changes
    // nothing.
    EXPECT_EQ(camera_->Control("resend-status resend"), "error: usage: resend-status success|packet-resend");
    const struct {
        const char* command;
        std::uint16_t status;
    } steps[] = {{nullptr, 0x0000}, {"resend-status packet-resend", 0x0100}, {"resend-status success", 0x0000}};
    std::uint16_t requestId = 700;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.command ? step.command : "--resend-status success");
        if (step.command) {
            ASSERT_EQ(camera_->Control(step.command), "ok");
        }
        SendDatagram(receiver_->Socket(), CameraControl(), MakePacketResend(requestId++, kept, 2, 2, false));
        const auto deadline = Clock::now() + 10s;
        std::optional<GvspPacket> answer;
        while (auto packet = receiver_->Receive(deadline)) {
            // Matched by block id alone, since a status of 0 does not mark the answer as a resend.
            if (packet->blockId == kept) {
                answer = packet;
                break;
            }
        }
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->packetId, 2u);
        EXPECT_EQ(answer->status, step.status);
    }
}

// A camera that sends a known number of frames: none begins after the limit, resends are
// still served, and a higher limit lets the stream go on.
TEST_F(CamsimStreamTest, FrameLimitEndsTheStreamAfterItsBlocks) {
    // Frame rate 0 sends flat out; the fault limits the stream to 3 frames.
    StartCamera({"--frame-size", "64x32", "--frame-rate", "0", "--fault", "stream-frames 3"});
    receiver_->Expect(64 * 32 * 2, 1500, false);
    OpenChannel();
    const auto deadline = Clock::now() + kCollectTime;
    const auto blocks = receiver_->Collect(3, CameraControl(), false, deadline);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks.front().blockId, 1u);
    EXPECT_TRUE(blocks.back().complete);
    // Flat out, a camera without the limit would be far beyond block 3 by now.
    ASSERT_TRUE(WaitForLog(*camera_, "stream paused after block 3: its frame limit"));
    // The counter stops at 3 blocks; the trailing space keeps a larger count such as 30 from
    // matching.
    EXPECT_EQ(camera_->Control("stream-stats").rfind("ok blocks=3 ", 0), 0u);
    // Resend of packet 1 of block 3 after the pause: still served from the history.
    SendDatagram(receiver_->Socket(), CameraControl(), MakePacketResend(900, 3, 1, 1, false));
    ASSERT_TRUE(WaitForLog(*camera_, "block=3 packets=1..1 resent=1"));
    // A limit that is not a number is refused with a usage message.
    EXPECT_EQ(camera_->Control("stream-frames x"), "error: usage: stream-frames N (0: no limit)");
    ASSERT_EQ(camera_->Control("stream-frames 5"), "ok");
    // Raising the limit to 5 resumes the stream, which pauses again after block 5.
    ASSERT_NO_FATAL_FAILURE(ReceiveUntilBlock(5, deadline));
    ASSERT_TRUE(WaitForLog(*camera_, "stream paused after block 5: its frame limit"));
    EXPECT_EQ(camera_->Control("stream-stats").rfind("ok blocks=5 ", 0), 0u);
}

// A camera that drops frames inside skips their ids: they never leave, and a resend of
// one finds nothing.
TEST_F(CamsimStreamTest, SkippedBlockIdsAreNeverSentAndAnsweredUnavailable) {
    StartCamera({"--frame-size", "64x32", "--frame-rate", "50", "--stream-skip-ids", "6:2", "--fault", "stream-frames 5"});
    OpenChannel();
    // Blocks 1 and 2, ids 3..8 skipped, 9 and 10, ids 11..16 skipped, and 17.
    const std::set<std::uint64_t> sent{1, 2, 9, 10, 17};
    std::set<std::uint64_t> seen, trailers;
    const auto deadline = Clock::now() + kCollectTime;
    // Collects until block 17's trailer; every block id seen and every trailer must belong to the
    // sent set.
    while (trailers.count(17) == 0) {
        auto packet = receiver_->Receive(deadline);
        ASSERT_TRUE(packet) << "no trailer of block 17";
        seen.insert(packet->blockId);
        if (packet->format == 2) trailers.insert(packet->blockId);
    }
    EXPECT_EQ(seen, sent);
    EXPECT_EQ(trailers, sent);
    ASSERT_TRUE(WaitForLog(*camera_, "stream paused after block 5: its frame limit"));
    const std::string stats = camera_->Control("stream-stats");
    // The frame limit counts sent blocks only: 5, though the last id is 17.
    EXPECT_EQ(stats.rfind("ok blocks=5 ", 0), 0u) << stats;
    // Id 5 was skipped, so a resend for it finds nothing, while sent block 9 is still served.
    SendDatagram(receiver_->Socket(), CameraControl(), MakePacketResend(900, 5, 1, 1, false));
    EXPECT_TRUE(WaitForLog(*camera_, "block=5 packets=1..1 unavailable"));
    SendDatagram(receiver_->Socket(), CameraControl(), MakePacketResend(901, 9, 1, 1, false));
    EXPECT_TRUE(WaitForLog(*camera_, "block=9 packets=1..1 resent=1"));
}

// The test packet's content, from the description of the LFSR, written here on its own.
std::vector<std::uint8_t> ExpectedTestPacketTail(std::size_t size) {
    // One byte per position from 8 up to size, so the result has size − 8 bytes; it starts with
    // 0xFF, the low byte of 0xFFFF, and the next state is 0x7FFF ^ 0x8016 = 0xFFE9, giving 0xE9.
    std::vector<std::uint8_t> bytes;
    std::uint32_t state = 0xFFFF;
    for (std::size_t i = 8; i < size; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(state & 0xFF));
        state = (state >> 1) ^ ((state & 1) ? 0x8016 : 0);
    }
    return bytes;
}

TEST_F(CamsimStreamTest, TestPacketsCarryTheLfsrAndKeepTheDoNotFragmentBit) {
    // The first datagram read below is taken as the test packet, so nothing else may reach the
    // socket while the packet size is written.
    StartCamera({"--stream-start", "acquisition", "--max-packet-size", "8192"});
    OpenChannel();
    // Fired with do-not-fragment on this 1500-byte link: 1500 arrives, 8192 (the clamp of
    // 9000) cannot leave; without the bit the large one arrives in fragments.
    struct Case {
        std::uint32_t written;
        std::uint32_t readBack;
        std::size_t arrives;  // 0: not sent
    } const cases[] = {
        {0xC0000000 | 1500, 0x40000000 | 1500, 1472},
        {0xC0000000 | 9000, 0x40000000 | 8192, 0},
        {0x80000000 | 9000, 8192, 8164},
        {0x80000000 | 576, 576, 548},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        Write({{kScps, c.written}});
        EXPECT_EQ(Read(kScps), c.readBack);
        // The 8192-byte packet with the bit set cannot leave: the camera logs the attempt and the
        // send error.
        if (c.arrives == 0) {
            EXPECT_TRUE(WaitForLog(*camera_, "test packet of 8192 bytes to " + NetnsLab::HostAddress()));
            EXPECT_TRUE(WaitForLog(*camera_, "not sent: Message too long"));
            continue;
        }
        std::vector<std::uint8_t> buffer(16384);
        // Waits up to 10 s for the test packet and reads it whole from the receiver's socket,
        // bypassing the GVSP parser.
        pollfd fd{receiver_->Socket().Get(), POLLIN, 0};
        ASSERT_EQ(::poll(&fd, 1, 10000), 1) << "no test packet";
        const ssize_t size = ::recv(receiver_->Socket().Get(), buffer.data(), buffer.size(), 0);
        ASSERT_EQ(size, static_cast<ssize_t>(c.arrives));
        buffer.resize(static_cast<std::size_t>(size));
        // The first 8 bytes are the header; the rest must match the LFSR sequence.
        EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin() + 8, buffer.end()), ExpectedTestPacketTail(buffer.size()));
    }
}

TEST_F(CamsimStreamTest, MulticastDestinationReceivesTheStream) {
    StartCamera({"--frame-size", "64x64", "--frame-rate", "50"});
    // A receiver on any address of the host, member of the group on the test link.
    GvspTestReceiver member(Peer{0, 0});
    ip_mreq membership{};
    membership.imr_multiaddr.s_addr = htonl(0xEF000001);  // 239.0.0.1
    Peer host{0, 0};
    ParseIpv4(NetnsLab::HostAddress(), host.address);
    // Joins the group on the host's lab interface, the link the camera sends on.
    membership.imr_interface.s_addr = htonl(host.address);
    ASSERT_EQ(setsockopt(member.Socket().Get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership), 0);
    // The group is written as the destination directly, with the member's port.
    Write({{kScda, 0xEF000001}, {kScp, member.Local().port}});
    member.Expect(64 * 64 * 2, 1500, false);
    // The member collects three complete pattern blocks, requesting resends to the camera's
    // control port as needed.
    const auto blocks = member.Collect(3, CameraControl(), true, Clock::now() + kCollectTime);
    ASSERT_EQ(blocks.size(), 3u);
    for (const ReceivedBlock& block : blocks) {
        ASSERT_TRUE(block.complete) << "block " << block.blockId;
        EXPECT_EQ(pattern::FirstPatternMismatch(block.blockId, block.payload.data(), block.payload.size()),
                  block.payload.size());
    }
}

TEST_F(CamsimStreamTest, CameraRestartStartsTheBlockIdsAgainAtOne) {
    StartCamera({"--frame-size", "64x32", "--frame-rate", "50"});
    OpenChannel();
    const auto deadline = Clock::now() + kCollectTime;
    // Waits until block 3 so the restart happens while the stream runs.
    ASSERT_NO_FATAL_FAILURE(ReceiveUntilBlock(3, deadline));
    ASSERT_EQ(camera_->Control("restart"), "ok");
    for (;;) {
        auto packet = receiver_->Receive(deadline);
        ASSERT_TRUE(packet) << "no block 1 after the restart";
        // Block 1's leader marks the new numbering; every packet before it must still be of the
        // old numbering, block 3 or later.
        if (packet->format == 1 && packet->blockId == 1) break;
        EXPECT_GE(packet->blockId, 3u) << "only the old blocks before block 1";
    }
}

// 320 × 64 × 2 = 40960 bytes at 1464 per packet: 28 payload packets.
TEST_F(CamsimStreamTest, RestartMidFrameCutsTheFrameAndStartsTheBlockIdsAgainAtOne) {
    // 320 x 64 Mono16 at 1500-byte packets: 28 payload packets, less than one of the
    // camera's send batches, so the cut falls inside a batch.
    StartCamera({"--frame-size", "320x64", "--frame-rate", "50"});
    Write({{kScps, 1500}});
    OpenChannel();
    // An unknown argument is refused with a usage message and no restart.
    EXPECT_EQ(camera_->Control("restart later"), "error: usage: restart [mid-frame]");
    const auto deadline = Clock::now() + kCollectTime;
    ASSERT_NO_FATAL_FAILURE(ReceiveUntilBlock(3, deadline));
    ASSERT_EQ(camera_->Control("restart mid-frame"), "ok");
    // Every packet of the old numbering up to block 1's leader: the cut block is the last
    // one begun, and its trailer never comes.
    std::map<std::uint64_t, std::vector<std::uint8_t>> formatsPerBlock;
    // Records the formats of every old block's packets until block 1 appears, which must begin
    // with a leader.
    for (;;) {
        auto packet = receiver_->Receive(deadline);
        ASSERT_TRUE(packet) << "no block 1 after the restart";
        if (packet->blockId == 1) {
            EXPECT_EQ(packet->format, 1) << "block 1 begins with its leader";
            break;
        }
        formatsPerBlock[packet->blockId].push_back(packet->format);
    }
    ASSERT_FALSE(formatsPerBlock.empty());
    // The highest old id is the block cut by the restart: some of its packets arrived but no
    // trailer.
    const auto& cut = *formatsPerBlock.rbegin();
    EXPECT_EQ(std::count(cut.second.begin(), cut.second.end(), 2), 0) << "block " << cut.first << " was not cut";
    EXPECT_GT(cut.second.size(), 0u);
    // The stream goes on from block 1 with whole blocks.
    std::set<std::uint64_t> trailers;
    // Until block 2's trailer, only ids of the new numbering (at most 3) may arrive, and block 1
    // must be whole with its trailer.
    while (trailers.count(2) == 0) {
        auto packet = receiver_->Receive(deadline);
        ASSERT_TRUE(packet) << "no whole block after the restart";
        EXPECT_LE(packet->blockId, 3u) << "only the new numbering after block 1";
        if (packet->format == 2) trailers.insert(packet->blockId);
    }
    EXPECT_EQ(trailers.count(1), 1u);
}

TEST_F(CamsimStreamTest, SilentCameraSendsNoStreamUntilItSpeaksAgain) {
    StartCamera({"--frame-size", "64x32", "--frame-rate", "100"});
    OpenChannel();
    const auto deadline = Clock::now() + kCollectTime;
    ASSERT_TRUE(receiver_->Receive(deadline)) << "the stream runs";
    ASSERT_EQ(camera_->Control("silent on"), "ok");
    // The counters at the moment silence begins; they must not have moved after a quarter of a
    // second.
    const std::string before = camera_->Control("stream-stats");
    // At 100 frames per second a quarter of a second is 25 frames: none may leave.
    while (receiver_->Receive(Clock::now() + 250ms)) {
    }
    EXPECT_EQ(camera_->Control("stream-stats"), before);
    ASSERT_EQ(camera_->Control("silent off"), "ok");
    // The stream resumes once the camera speaks again; a negative frame rate is refused with a
    // usage message.
    EXPECT_TRUE(receiver_->Receive(deadline)) << "the stream resumes";
    EXPECT_EQ(camera_->Control("frame-rate -1"), "error: usage: frame-rate HZ (0: flat out)");
}

TEST_F(CamsimStreamTest, NivraCameraStreamsItsSceneBetweenAcquisitionStartAndStop) {
    // A tilted scene from 800 mm to 1600 mm with every 7th pixel invalid; the same scene is
    // rebuilt below to compute the expected pixels.
    StartCamera({"--camera", "nivra", "--scene", "tilted:800:1600", "--invalid-every", "7", "--frame-rate", "50"});
    OpenChannel();
    const std::uint32_t width = 640;
    struct Case {
        const char* name;
        bool intensity;
        std::uint32_t height;
    } const cases[] = {{"range and intensity", true, 960}, {"range only", false, 480}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Component 0 stays selected while enabling or disabling intensity; the height reported
        // changes from 960 (two 480-line planes) to 480 (range only).
        Write({{NivraAddress("ComponentSelector_pValue"), LittleEndianWord(0)},
               {NivraAddress("ComponentEnable_pValue"), LittleEndianWord(c.intensity ? 1 : 0)}});
        EXPECT_EQ(LittleEndianWord(Read(NivraAddress("Height_pValue"))), c.height);
        // A restart before locking and starting acquisition, so each case starts its stream
        // afresh.
        camera_->Control("restart");
        Write({{NivraAddress("TLParamsLocked_pValue"), LittleEndianWord(1)},
               {NivraAddress("AcquisitionStart_pValue"), LittleEndianWord(1)}});
        // 640 × 960 × 2 = 1228800 bytes with intensity, half that without.
        const std::size_t payloadSize = std::size_t{width} * c.height * 2;
        receiver_->Expect(payloadSize, 1500, false);
        const auto blocks = receiver_->Collect(3, CameraControl(), true, Clock::now() + kCollectTime);
        ASSERT_EQ(blocks.size(), 3u);
        NivraScene scene;
        scene.kind = NivraScene::Kind::Tilted;
        scene.nearMillimetres = 800;
        scene.farMillimetres = 1600;
        scene.invalidEvery = 7;
        for (const ReceivedBlock& block : blocks) {
            ASSERT_TRUE(block.complete);
            const auto leader = ParseImageLeader(block.leader);
            ASSERT_TRUE(leader);
            EXPECT_EQ(leader->width, width);
            EXPECT_EQ(leader->height, c.height);
            const std::uint8_t* pixels = block.payload.data();
            const std::uint32_t planeHeight = 480;
            std::size_t wrong = 0;
            // The range plane is the first 480 lines, little-endian 16-bit; with intensity the
            // intensity plane follows it at width × 480 × 2 = 614400 bytes.
            for (std::uint32_t line = 0; line < planeHeight; ++line) {
                for (std::uint32_t column = 0; column < width; ++column) {
                    const std::size_t at = (std::size_t{line} * width + column) * 2;
                    const std::uint16_t range = static_cast<std::uint16_t>(pixels[at] | pixels[at + 1] << 8);
                    wrong += range != nivra_pixels::RangeValue(scene, width, line, column);
                    if (c.intensity) {
                        const std::size_t plane = std::size_t{width} * planeHeight * 2;
                        const std::uint16_t intensity =
                            static_cast<std::uint16_t>(pixels[plane + at] | pixels[plane + at + 1] << 8);
                        wrong += intensity != nivra_pixels::IntensityValue(line, column);
                    }
                }
            }
            EXPECT_EQ(wrong, 0u) << "block " << block.blockId;
        }
        // Spot values, worked out by hand: an invalid pixel, 801.25 mm, the far edge.
        const std::uint8_t* first = blocks[0].payload.data();
        EXPECT_EQ(first[0] | first[1] << 8, 0) << "pixel 0 is invalid";
        EXPECT_EQ(first[2] | first[3] << 8, 5251) << "800 mm + 800 mm / 639";
        const std::size_t last = (std::size_t{width} - 1) * 2;
        EXPECT_EQ(first[last] | first[last + 1] << 8, 10486) << "1600 mm";

        // Counts earlier stops so the wait sees this one; acquisition stop and unlocking go in one
        // write.
        const std::size_t stopsBefore = CountLog(*camera_, "stream stopped after block ");
        Write({{NivraAddress("AcquisitionStop_pValue"), LittleEndianWord(1)},
               {NivraAddress("TLParamsLocked_pValue"), LittleEndianWord(0)}});
        ASSERT_TRUE(WaitForLogCount(*camera_, "stream stopped after block ", stopsBefore + 1));
        std::uint64_t lastBlock = 0;
        for (const std::string& line : camera_->LogLines()) {
            const auto at = line.find("stream stopped after block ");
            // Starts 27 characters into the match, the length of "stream stopped after block ",
            // and keeps the number from the last such line.
            if (at != std::string::npos) lastBlock = std::stoull(line.substr(at + 27));
        }
        // What is still on its way belongs to blocks sent before the stop.
        while (auto packet = receiver_->Receive(Clock::now() + 200ms)) {
            if (packet->status == 0) {
                EXPECT_LE(packet->blockId, lastBlock) << "sent after the stop";
            }
        }
        // Clears the receiver's state so the next case starts with no old blocks.
        receiver_->Forget();
    }
}

}  // namespace
}  // namespace camsim
