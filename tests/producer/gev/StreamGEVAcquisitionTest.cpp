// The GigE Vision data stream end to end through its C++ module interface: buffers
// announced, queued and started, frames from a GVSP sender of the test's own with packet
// loss (served resends or not), the statistics registers against what the sender counted,
// then stop, flush and revoke. Everything runs in a network namespace of the test:
//
//   host adapter 169.254.41.1   camera 169.254.41.2   (both on the namespace's loopback)
#include "compression/Decompressor.h"
#include "gev/StreamBufferGEV.h"

#include "CompressionEncoder.h"

#include "NetworkNamespace.h"
#include "StreamGEVConsumer.h"
#include "StreamGEVTestSupport.h"
#include "gvsp/GvspTestSupport.h"
#include "gx/Socket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <future>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>

namespace {

using gevtest::Address;
using gevtest::FakeControlChannel;
using gevtest::MakeStream;
using gevtest::TestStreamGEV;
using gev_stream_test::BufferInfo;
using gev_stream_test::ReadU64;
using test_support::AsSockaddr;
using gvsptest::ImageByte;
using gvsptest::kLeader;
using gvsptest::kPayload;
using gvsptest::kTrailer;
using gvsptest::MakePacket;
using gvsptest::PutBigEndian;

// Frame geometry shared by the sender and the checks: 50 × 70 bytes of Mono8 gives kImageSize of
// 3500 bytes.
constexpr uint32_t kWidth = 50;
constexpr uint32_t kHeight = 70;
constexpr uint64_t kImageSize = uint64_t{kWidth} * kHeight;  // Mono8
// 36 bytes of every packet are not image bytes, so each payload packet carries kBytesPerPacket =
// 1000 image bytes. SetUp writes the same size to the stream's packet-size register, so both sides
// build and expect 1036-byte packets.
constexpr uint16_t kPacketSize = 36 + 1000;
constexpr uint32_t kBytesPerPacket = kPacketSize - 36;
// Rounded up: (3500 + 999) / 1000 = 4 payload packets, three of 1000 bytes and a last one of 500.
// The leader is packet 0 and the trailer is packet 5.
constexpr uint32_t kPayloadPackets = (kImageSize + kBytesPerPacket - 1) / kBytesPerPacket;
constexpr size_t kBufferCount = 5;
// With 4 payload packets a frame and a 1 % loss share, 1000 frames are expected to drop about 40
// packets.
constexpr uint32_t kFrames = 1000;
constexpr double kLossShare = 0.01;
// How long WaitForBuffer waits for one frame before it gives up and the frame's assertion fails.
constexpr auto kFrameDeadline = std::chrono::seconds(5);
// ServeResendRequest takes only datagrams of exactly this length as resend requests.
constexpr size_t kResendRequestBytes = 20;
// The sender binds to this port on the camera address because the stream sends its resend requests
// to the camera's control port.
constexpr uint16_t kGvcpPort = 3956;

// A camera's stream side: frames with a pattern (or one fixed payload), packets lost at a
// chosen share, resend requests answered from what it sent.
class GvspSender {
public:
    // When not empty, every frame carries these bytes instead of the pattern.
    std::vector<uint8_t> fixedPayload;
    // SendFrame reads this when it builds each frame's loss distribution, so a change made between
    // frames applies from the next frame. A value of 0 sends every packet.
    double lossShare = kLossShare;

    // The counters that the statistics registers are checked against. sent and resent count
    // datagrams put on the wire. lost counts payload packets dropped on purpose. requests and
    // requestedPackets count accepted resend requests and the packet ids they span.
    uint64_t sent = 0;
    uint64_t lost = 0;
    uint64_t resent = 0;
    uint64_t requests = 0;
    uint64_t requestedPackets = 0;

    // Binds the one socket that both sends the stream and receives resend requests. Its descriptor
    // is the one WaitForBuffer polls.
    GxStatus Open(const sockaddr_in& address) { return socket_.OpenAndBind(AsSockaddr(address), sizeof address); }
    int Descriptor() const { return socket_.Descriptor(); }
    // Set from the channel's stream destination only after StartAcquisition. Until then
    // destination_ is all zeros.
    void SetDestination(const sockaddr_in& destination) { destination_ = destination; }

    // Stores block so that later resend requests can be matched to the last frame sent. Leader and
    // trailer are never dropped. Each payload packet takes one draw from the seeded generator, so
    // the loss pattern is the same on every run.
    void SendFrame(uint64_t block) {
        block_ = block;
        std::bernoulli_distribution loss(lossShare);
        Send(LeaderPacket(block), false);
        for (uint32_t id = 1; id <= PayloadPackets(); ++id)
            Send(PayloadPacket(block, id), loss(random_));
        Send(MakePacket(false, 0, block, kTrailer, PayloadPackets() + 1, TrailerBytes()), false);
    }

    // Answers one waiting PACKETRESEND, when there is one.
    void ServeResendRequest() {
        uint8_t request[64] = {};
        size_t length = 0;
        sockaddr_in source{};
        socklen_t sourceSize = sizeof source;
        // A failed receive, a wrong length or unexpected leading bytes makes the call return
        // without counting anything.
        if (socket_.ReceiveFrom(request, sizeof request, 0, reinterpret_cast<sockaddr*>(&source), &sourceSize,
                                &length) != GX_S_OK ||
            length != kResendRequestBytes || request[0] != 0x42 || request[3] != 0x40)
            return;
        ++requests;
        // The request fields are big-endian. The block id is 16 bits from bytes 10–11. The first
        // and last packet ids are 24 bits each, from bytes 13–15 and 17–19.
        const uint64_t block = (uint64_t{request[10]} << 8) | request[11];
        const uint32_t first = (uint32_t{request[13]} << 16) | (uint32_t{request[14]} << 8) | request[15];
        const uint32_t last = (uint32_t{request[17]} << 16) | (uint32_t{request[18]} << 8) | request[19];
        // Counted before the block check and before ids are clamped, so this tracks what was asked
        // for, not what was resent. For example, a request for ids 2 to 3 adds 2 even when its
        // block is stale.
        requestedPackets += last - first + 1;
        // Only the last frame sent can be served. A request for an older block is counted but gets
        // no packets. The comparison uses the low 16 bits because the request carries a 16-bit
        // block id.
        if (block != (block_ & 0xFFFF))
            return;
        // Ids past the frame's last payload packet are skipped. Leader and trailer are never
        // resent.
        for (uint32_t id = first; id <= last && id <= PayloadPackets(); ++id)
            Send(PayloadPacket(block_, id), false, true);
    }

    // Returns the pattern bytes of one payload packet, so the test can rebuild the expected image.
    // For id 4 the kImageSize bound limits it to bytes 3000–3499, which is 500 bytes.
    static std::vector<uint8_t> ImageBytes(uint64_t block, uint32_t id) {
        std::vector<uint8_t> bytes;
        for (uint64_t i = uint64_t{id - 1} * kBytesPerPacket; i < uint64_t{id} * kBytesPerPacket && i < kImageSize; ++i)
            bytes.push_back(ImageByte(block, i));
        return bytes;
    }

private:
    // A 36-byte leader with the block id in both timestamp fields and the width and height at
    // offsets 16 and 20. All other bytes stay zero.
    static gvsptest::Packet LeaderPacket(uint64_t block) {
        std::vector<uint8_t> leader(36, 0);
        PutBigEndian(leader, 2, 0x0001, 2);     // image
        PutBigEndian(leader, 4, block, 4);      // timestamp high
        PutBigEndian(leader, 8, block * 10, 4); // timestamp low
        PutBigEndian(leader, 12, 0x01080001, 4);
        PutBigEndian(leader, 16, kWidth, 4);
        PutBigEndian(leader, 20, kHeight, 4);
        return MakePacket(false, 0, block, kLeader, 0, leader);
    }
    // An 8-byte trailer carrying the payload type and the height.
    static std::vector<uint8_t> TrailerBytes() {
        std::vector<uint8_t> trailer(8, 0);
        PutBigEndian(trailer, 2, 0x0001, 2);
        PutBigEndian(trailer, 4, kHeight, 4);
        return trailer;
    }
    // With a fixed payload, the packet count follows its size rounded up to whole packets.
    // Otherwise it is the pattern frame's 4.
    uint32_t PayloadPackets() const {
        return fixedPayload.empty() ? kPayloadPackets
                                    : static_cast<uint32_t>((fixedPayload.size() + kBytesPerPacket - 1) / kBytesPerPacket);
    }
    gvsptest::Packet PayloadPacket(uint64_t block, uint32_t id) const {
        if (fixedPayload.empty())
            return MakePacket(false, 0, block, kPayload, id, ImageBytes(block, id));
        // The last packet of a fixed payload carries only the remainder; std::min keeps end inside
        // the vector.
        const size_t begin = size_t{id - 1} * kBytesPerPacket;
        const size_t end = std::min(fixedPayload.size(), begin + kBytesPerPacket);
        return MakePacket(false, 0, block, kPayload, id,
                          std::vector<uint8_t>(fixedPayload.begin() + begin, fixedPayload.begin() + end));
    }
    // A dropped packet is counted as lost and never sent. An ASSERT_EQ inside a void member only
    // returns from Send, so a failed send marks the test failed while the frame goes on.
    void Send(const gvsptest::Packet& packet, bool drop, bool resend = false) {
        if (drop) {
            ++lost;
            return;
        }
        ++(resend ? resent : sent);
        ASSERT_EQ(socket_.SendTo(packet.bytes.data(), packet.bytes.size(), AsSockaddr(destination_),
                                 sizeof destination_, nullptr),
                  GX_S_OK);
    }

    GxImp::Socket socket_;
    sockaddr_in destination_{};
    uint64_t block_ = 0;
    // Fixed seed, so every run loses the same packets.
    std::mt19937 random_{1234};
};

// One run of the acquisition test: whether the stream may request resends, and the gtest parameter
// name.
struct Scenario {
    const char* name;
    bool resend;
};

// Makes gtest print the parameter by its name rather than its bytes.
void PrintTo(const Scenario& scenario, std::ostream* os) { *os << scenario.name; }

class GevStreamInNamespace : public ::testing::Test {
protected:
    void SetUp() override {
        // Where no namespace can be made, the test is skipped rather than failed, with
        // Unavailable's text as the reason.
        lab_ = std::make_unique<gx_test::NetworkNamespace>();
        if (!lab_->Unavailable().empty())
            GTEST_SKIP() << lab_->Unavailable();
        for (const char* command :
             {"ip link set lo up", "ip link set lo multicast on", "ip addr add 169.254.41.1/32 dev lo",
              "ip addr add 169.254.41.2/32 dev lo", "ip route add 224.0.0.0/4 dev lo"})
            ASSERT_EQ(lab_->Shell(command), 0) << command;
        // A GigE Vision 1.2 camera: the sender's 16-bit block IDs stay in force.
        channel_.registers[CStreamGEV::kVersionRegister] = 0x00010002;
        channel_.registers[CStreamGEV::kGvspCapabilityRegister] = 0x40000000;
        channel_.registers[CStreamGEV::kScpsOffset] = kPacketSize;
        // The sender's socket and the stream are created inside the namespace, so they bind its
        // addresses.
        lab_->Run([&] {
            // Resend requests go to the camera's control port.
            ASSERT_EQ(sender_.Open(Address("169.254.41.2", kGvcpPort)), GX_S_OK);
            // The stream runs between the host adapter and the camera address. The fake channel
            // answers its register reads and writes. Initialize must succeed before any buffer is
            // announced.
            stream_ = MakeStream(channel_, "169.254.41.1", "169.254.41.2");
            ASSERT_EQ(stream_->Initialize(), GC_ERR_SUCCESS);
        });
    }

    // Close runs inside the namespace, where the sockets were opened. A test skipped in SetUp has
    // no stream and closes nothing.
    void TearDown() override {
        if (stream_)
            lab_->Run([&] { stream_->Close(); });
        stream_.reset();
    }

    // The next delivered buffer; resend requests are served while waiting.
    BUFFER_HANDLE WaitForBuffer() {
        // Passing the sender's descriptor lets the wait wake on a resend request and answer it on
        // the same thread. The request is therefore served while the stream still holds the
        // incomplete frame.
        return gev_stream_test::WaitForBuffer(*stream_, kFrameDeadline, sender_.Descriptor(),
                                              [this] { sender_.ServeResendRequest(); });
    }

    std::unique_ptr<gx_test::NetworkNamespace> lab_;
    FakeControlChannel channel_;
    GvspSender sender_;
    std::shared_ptr<TestStreamGEV> stream_;
};

class GevStreamAcquisition : public GevStreamInNamespace, public ::testing::WithParamInterface<Scenario> {};

// Frames go out one at a time, and each buffer is requeued before the next frame. At most one of
// the five buffers is ever out, so the underrun count must stay at zero.
TEST_P(GevStreamAcquisition, ThousandFramesWithLossThenACleanStop) {
    const Scenario& scenario = GetParam();
    std::vector<BUFFER_HANDLE> handles(kBufferCount);
    for (BUFFER_HANDLE& handle : handles) {
        // Each buffer holds exactly one frame of 3500 bytes.
        ASSERT_EQ(stream_->AllocAndAnnounceBuffer(kImageSize, nullptr, &handle), GC_ERR_SUCCESS);
        ASSERT_EQ(stream_->QueueBuffer(handle), GC_ERR_SUCCESS);
    }
    gevtest::WriteU32(*stream_, CStreamGEV::REG_ENABLE_RESEND, scenario.resend ? 1 : 0);
    gevtest::WriteU32(*stream_, CStreamGEV::REG_PACKET_TIMEOUT, 20);
    // Without resends an incomplete frame is given up soon: the sender never sends what it
    // lost. With them the default retention leaves time to serve the requests.
    if (!scenario.resend)
        gevtest::WriteU32(*stream_, CStreamGEV::REG_FRAME_RETENTION, 40);
    // Starting opens the stream channel through the fake channel, which records the destination
    // the sender must use.
    lab_->Run([&] { ASSERT_EQ(stream_->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS); });
    ASSERT_EQ(channel_.openStreamChannels, 1);
    sockaddr_in destination = channel_.StreamDestination();
    ASSERT_EQ(destination.sin_addr.s_addr, inet_addr("169.254.41.1"));
    // The grabbing-port register must report the port the stream actually receives on.
    EXPECT_EQ(gevtest::ReadU32(*stream_, CStreamGEV::REG_DESTINATION_PORT_GRABBING), ntohs(destination.sin_port));
    EXPECT_EQ(gevtest::ReadU32(*stream_, CStreamGEV::REG_STATUS_IS_PREPARED), 1u);
    sender_.SetDestination(destination);

    uint64_t incomplete = 0;
    // The frame number doubles as the block id, so each buffer's frame id must equal it.
    for (uint32_t frame = 1; frame <= kFrames; ++frame) {
        lab_->Run([&] { sender_.SendFrame(frame); });
        BUFFER_HANDLE buffer = nullptr;
        lab_->Run([&] { buffer = WaitForBuffer(); });
        ASSERT_NE(buffer, nullptr) << "frame " << frame << " did not arrive; packets sent " << sender_.sent << " to port " << ntohs(destination.sin_port) << ", received " << ReadU64(*stream_, CStreamGEV::REG_STATISTIC_TOTAL_PACKET_COUNT) << " failed " << ReadU64(*stream_, CStreamGEV::REG_STATISTIC_FAILED_PACKET_COUNT) << " buffers " << ReadU64(*stream_, CStreamGEV::REG_STATISTIC_TOTAL_BUFFER_COUNT) << " raised " << stream_->GetGrabSignal()->IsRaised();
        EXPECT_EQ(BufferInfo<uint64_t>(*stream_, buffer, BUFFER_INFO_FRAMEID), frame);
        // Incomplete frames are only counted, not compared, because their missing packets leave
        // gaps.
        const bool isIncomplete = BufferInfo<uint8_t>(*stream_, buffer, BUFFER_INFO_IS_INCOMPLETE) != 0;
        incomplete += isIncomplete ? 1 : 0;
        if (!isIncomplete) {
            EXPECT_EQ(BufferInfo<size_t>(*stream_, buffer, BUFFER_INFO_WIDTH), kWidth);
            EXPECT_EQ(BufferInfo<size_t>(*stream_, buffer, BUFFER_INFO_SIZE_FILLED), kImageSize);
            const auto* bytes = static_cast<const uint8_t*>(BufferInfo<void*>(*stream_, buffer, BUFFER_INFO_BASE));
            std::vector<uint8_t> expected;
            // Rebuilds the whole image from the pattern bytes of the four packets, exactly what
            // the sender transmitted.
            for (uint32_t id = 1; id <= kPayloadPackets; ++id) {
                const std::vector<uint8_t> part = GvspSender::ImageBytes(frame, id);
                expected.insert(expected.end(), part.begin(), part.end());
            }
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), bytes)) << "frame " << frame;
        }
        // The buffer is requeued before the next frame. Without this, the queue would run dry
        // after five frames.
        ASSERT_EQ(stream_->QueueBuffer(buffer), GC_ERR_SUCCESS);
    }

    // The seeded generator must have dropped packets, or neither scenario tests recovery.
    EXPECT_GT(sender_.lost, 0u);
    // With resends, every loss must be repaired before the frame is given up. Without them, at
    // least one frame stays incomplete and no request is ever sent.
    if (scenario.resend) {
        EXPECT_EQ(incomplete, 0u);
        EXPECT_GT(sender_.requests, 0u);
    } else {
        EXPECT_GT(incomplete, 0u);
        EXPECT_EQ(sender_.requests, 0u);
    }
    EXPECT_EQ(ReadU64(*stream_, CStreamGEV::REG_STATISTIC_TOTAL_BUFFER_COUNT), kFrames);
    EXPECT_EQ(ReadU64(*stream_, CStreamGEV::REG_STATISTIC_FAILED_BUFFER_COUNT), incomplete);
    EXPECT_EQ(ReadU64(*stream_, CStreamGEV::REG_STATISTIC_BUFFER_UNDERRUN_COUNT), 0u);
    // Lost packets never reach the stream, so its packet count is sent plus resent. The resend
    // packet count must equal the ids requested, not the ones served.
    EXPECT_EQ(ReadU64(*stream_, CStreamGEV::REG_STATISTIC_TOTAL_PACKET_COUNT), sender_.sent + sender_.resent);
    EXPECT_EQ(ReadU64(*stream_, CStreamGEV::REG_STATISTIC_RESEND_REQUEST_COUNT), sender_.requests);
    EXPECT_EQ(ReadU64(*stream_, CStreamGEV::REG_STATISTIC_RESEND_PACKET_COUNT), sender_.requestedPackets);

    // Stop closes the stream channel once and clears the prepared flag. Only after that are the
    // queue flushed and the buffers revoked.
    lab_->Run([&] { EXPECT_EQ(stream_->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS); });
    EXPECT_EQ(channel_.closeStreamChannels, 1);
    EXPECT_EQ(gevtest::ReadU32(*stream_, CStreamGEV::REG_STATUS_IS_PREPARED), 0u);
    // Discarding empties the queue so that all five buffers can be revoked.
    EXPECT_EQ(stream_->FlushQueue(ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    for (BUFFER_HANDLE handle : handles)
        EXPECT_EQ(stream_->RevokeBuffer(handle, nullptr, nullptr), GC_ERR_SUCCESS);
    uint64_t delivered = 0;
    size_t size = sizeof delivered;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    // Delivered counts every frame handed out, complete or not: 1000.
    ASSERT_EQ(stream_->GetInfo(STREAM_INFO_NUM_DELIVERED, &type, &delivered, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(delivered, kFrames);
}

INSTANTIATE_TEST_SUITE_P(Loss, GevStreamAcquisition,
                         ::testing::Values(Scenario{"Resent", true}, Scenario{"NotResent", false}),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// CPU time of the whole process, every thread of it, as the kernel accounts it.
std::chrono::nanoseconds ProcessCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // Seconds and nanoseconds are summed into one duration.
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A camera that sends nothing, and a consumer that tried a packet time-out the receive
// loop cannot work with (0 polls without waiting, -1 waits for ever): the open stream
// idles without spinning, and its close does not wait on the camera.
class GevStreamSilentCamera : public GevStreamInNamespace, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(GevStreamSilentCamera, IdlesAndClosesAtOnce) {
    uint32_t value = GetParam();
    size_t size = sizeof value;
    // The value is rejected with std::out_of_range before acquisition starts.
    EXPECT_THROW(stream_->WritePort(CStreamGEV::REG_PACKET_TIMEOUT, &value, &size), std::out_of_range);
    BUFFER_HANDLE handle = nullptr;
    ASSERT_EQ(stream_->AllocAndAnnounceBuffer(kImageSize, nullptr, &handle), GC_ERR_SUCCESS);
    ASSERT_EQ(stream_->QueueBuffer(handle), GC_ERR_SUCCESS);
    // One buffer is queued and the camera sends nothing, so the receive loop has nothing to do but
    // wait.
    lab_->Run([&] { ASSERT_EQ(stream_->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS); });

    // A spinning receive loop takes a whole core, and still about half of one on a machine
    // loaded with twice as many busy threads as it has cores. Waiting, it wakes once per
    // packet time-out (40 ms): the idle process's share lies near 1 % on a quiet machine,
    // and has reached 7 % on a CI machine whose kernel was busy with the other tests'
    // network namespaces. A quarter of a core lies well between the two.
    const auto cpuBefore = ProcessCpuTime();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // CPU seconds divided by wall seconds. For example, 0.08 s of CPU over 2 s is 0.04, or 4 % of
    // a core.
    const double busy = std::chrono::duration<double>(ProcessCpuTime() - cpuBefore).count() /
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    EXPECT_LT(busy, 0.25) << "share of a core the idle stream used";

    // On a thread of its own, so that a close that never returns fails the test instead of
    // holding it; the stream is then left to that thread. The thread lets go of it before it
    // reports, so that a stream it destroys is gone before the test ends.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> closed = done->get_future();
    // The lambda owns a copy of the shared pointer, so the stream lives until this thread drops
    // it, even after the test has dropped its own.
    std::thread([held = stream_, done]() mutable {
        held->Close();
        held.reset();
        done->set_value();
    }).detach();
    if (closed.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
        // Dropping the test's reference leaves TearDown nothing to close, so a close that never
        // returns does not hang TearDown as well.
        stream_.reset();
        FAIL() << "the close waits on the camera";
    }
}

// The two rejected packet time-outs, named MinusOne and Zero.
INSTANTIATE_TEST_SUITE_P(PacketTimeout, GevStreamSilentCamera, ::testing::Values(0xFFFFFFFFu, 0u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return info.param == 0 ? std::string("Zero") : std::string("MinusOne");
                         });

// While the channel is open, writes to registers the open channel depends on are refused, and the
// grabber is kept.
TEST_F(GevStreamInNamespace, AnOpenChannelKeepsItsGrabberAndDestination) {
    BUFFER_HANDLE handle = nullptr;
    ASSERT_EQ(stream_->AllocAndAnnounceBuffer(kImageSize, nullptr, &handle), GC_ERR_SUCCESS);
    ASSERT_EQ(stream_->QueueBuffer(handle), GC_ERR_SUCCESS);
    lab_->Run([&] { ASSERT_EQ(stream_->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS); });

    // Opening again touches nothing.
    EXPECT_EQ(stream_->PrepareGrab(), GC_ERR_SUCCESS);
    EXPECT_EQ(stream_->GxOpenStream(1, 1), GC_ERR_SUCCESS);
    // Still only one channel opened.
    EXPECT_EQ(channel_.openStreamChannels, 1);

    // Nothing completed: a retrieval without waiting ends at once.
    CStreamBufferGEV* none = nullptr;
    // errno is cleared first, so ETIME can only come from this retrieval.
    errno = 0;
    EXPECT_EQ(stream_->GxRetrieveBuffer(&none, 0), GC_ERR_NO_DATA);
    EXPECT_EQ(errno, ETIME);
    EXPECT_EQ(none, nullptr);

    // Kept to show that the refused writes do not rebuild the grabber.
    Gx::StreamGrabber* const grabber = stream_->grabber.get();
    const char* const refused = "Failed to set stream grabber property (";
    // rfind(refused, 0) is 0 only when the thrown text begins with the prefix.
    for (const auto& [address, value] : {std::pair<uint64_t, uint32_t>{CStreamGEV::REG_TRANSMISSION_TYPE, 2},
                                         {CStreamGEV::REG_DESTINATION_PORT, 50000},
                                         {CStreamGEV::REG_TYPE, 2}})
        EXPECT_EQ(gevtest::ThrownText([&] { gevtest::WriteU32(*stream_, address, value); }).rfind(refused, 0), 0u)
            << address;
    EXPECT_EQ(stream_->grabber.get(), grabber);
    // After the refused writes the registers still read 1 and 0.
    EXPECT_EQ(gevtest::ReadU32(*stream_, CStreamGEV::REG_TRANSMISSION_TYPE), 1u);
    EXPECT_EQ(gevtest::ReadU32(*stream_, CStreamGEV::REG_DESTINATION_PORT), 0u);

    lab_->Run([&] { EXPECT_EQ(stream_->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS); });
    EXPECT_EQ(gevtest::ReadU32(*stream_, CStreamGEV::REG_STATUS_IS_PREPARED), 0u);
}

TEST_F(GevStreamInNamespace, CompressedFramesArriveInStagingAndAreDeliveredDecompressed) {
    namespace E = CompressionEncoder;
    // A synthetic image of the test's geometry. The encoder codes it with tables built from that
    // same image.
    const E::Image image = E::SyntheticImage(0x01080001, kWidth, kHeight, 8, 7);
    E::Descriptor descriptor;
    const std::vector<uint8_t> mapping = {0, 1, 1, 0};
    descriptor.tables = E::TablesForImage(descriptor.shape, mapping, 2, image);
    std::vector<uint8_t> descriptorBytes = descriptor.Serialize();
    // Every frame carries the same encoded chunk payload in place of the pattern, so each
    // decompressed frame must equal image.bytes.
    sender_.fixedPayload =
        E::BuildChunkPayload({E::Chunk{E::CompressedChunkId, E::EncodeImage(descriptor, mapping, image).Serialize()}},
                             false);
    // No loss, so every frame must arrive complete.
    sender_.lossShare = 0;

    constexpr uint32_t kIdentificationAddress = 0x20000;
    constexpr uint32_t kDescriptorAddress = 0x30000;
    // The staging area gets 4096 bytes beyond the coded payload.
    const uint32_t stagingBytes = static_cast<uint32_t>(sender_.fixedPayload.size() + 4096);
    // The fake channel exposes a compression map that points to the identification and descriptor
    // stored in its memory.
    channel_.hasCompressionMap = true;
    channel_.compressionMap.version = 1;
    channel_.compressionMap.mode = 1;
    channel_.compressionMap.descriptorLength = static_cast<uint32_t>(descriptorBytes.size());
    channel_.compressionMap.descriptorAddress = kDescriptorAddress;
    channel_.compressionMap.identificationLength = 4;
    channel_.compressionMap.identificationAddress = kIdentificationAddress;
    channel_.compressionMap.payloadSize = stagingBytes;
    channel_.memory[kIdentificationAddress] = {9, 8, 7, 6};
    // Padded with zeros to whole 32-bit words (13 bytes become 16), while descriptorLength keeps
    // the unpadded size.
    descriptorBytes.resize((descriptorBytes.size() + 3) / 4 * 4, 0);
    channel_.memory[kDescriptorAddress] = descriptorBytes;
    const size_t decompressedSize = Compression::CDecompressor::ComputeDecompressedPayloadSize(kImageSize, 0);
    channel_.decompressedPayloadSize = decompressedSize;

    size_t payloadSize = 0;
    size_t size = sizeof payloadSize;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    ASSERT_EQ(stream_->GetInfo(STREAM_INFO_PAYLOAD_SIZE, &type, &payloadSize, &size), GC_ERR_SUCCESS);
    // With the map present, the reported payload size is the decompressed size, so delivered
    // buffers are sized for decompressed frames rather than staging.
    EXPECT_EQ(payloadSize, decompressedSize);
    std::vector<BUFFER_HANDLE> handles(2);
    for (BUFFER_HANDLE& handle : handles) {
        ASSERT_EQ(stream_->AllocAndAnnounceBuffer(payloadSize, nullptr, &handle), GC_ERR_SUCCESS);
        ASSERT_EQ(stream_->QueueBuffer(handle), GC_ERR_SUCCESS);
    }
    lab_->Run([&] { ASSERT_EQ(stream_->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS); });
    // Starting creates the decompressor; stopping releases it, which the last check confirms.
    ASSERT_NE(stream_->decompressor, nullptr);
    sender_.SetDestination(channel_.StreamDestination());

    for (uint32_t frame = 1; frame <= 20; ++frame) {
        lab_->Run([&] { sender_.SendFrame(frame); });
        BUFFER_HANDLE buffer = nullptr;
        lab_->Run([&] { buffer = WaitForBuffer(); });
        ASSERT_NE(buffer, nullptr) << "frame " << frame;
        ASSERT_EQ(BufferInfo<uint8_t>(*stream_, buffer, BUFFER_INFO_IS_INCOMPLETE), 0) << "frame " << frame;
        EXPECT_EQ(BufferInfo<size_t>(*stream_, buffer, BUFFER_INFO_WIDTH), kWidth);
        EXPECT_EQ(BufferInfo<size_t>(*stream_, buffer, BUFFER_INFO_SIZE_FILLED), decompressedSize);
        const auto* bytes = static_cast<const uint8_t*>(BufferInfo<void*>(*stream_, buffer, BUFFER_INFO_BASE));
        ASSERT_TRUE(std::equal(image.bytes.begin(), image.bytes.end(), bytes)) << "frame " << frame;
        ASSERT_EQ(stream_->QueueBuffer(buffer), GC_ERR_SUCCESS);
    }
    lab_->Run([&] { EXPECT_EQ(stream_->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS); });
    EXPECT_EQ(stream_->decompressor, nullptr);
}

TEST_F(GevStreamInNamespace, FirewallTraversalReachesTheCameraStreamPortWhileOpen) {
    // The camera's stream source port is the sender's socket.
    channel_.sourcePortRegisters = 1;
    channel_.registers[CStreamGEV::kScspOffset] = kGvcpPort;
    BUFFER_HANDLE handle = nullptr;
    // The buffer is only announced, not queued; traversal needs no queued buffer.
    ASSERT_EQ(stream_->AllocAndAnnounceBuffer(kImageSize, nullptr, &handle), GC_ERR_SUCCESS);
    lab_->Run([&] { ASSERT_EQ(stream_->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS); });

    // The timer sends its first packet as it starts: 16 zero bytes from the stream socket.
    pollfd readable{sender_.Descriptor(), POLLIN, 0};
    ASSERT_EQ(poll(&readable, 1, 5000), 1) << "no firewall-traversal packet within 5 s";
    uint8_t packet[64];
    sockaddr_in source{};
    socklen_t sourceSize = sizeof source;
    const ssize_t length =
        recvfrom(sender_.Descriptor(), packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&source), &sourceSize);
    ASSERT_EQ(length, 16);
    // All 16 bytes must be zero.
    EXPECT_EQ(std::count(packet, packet + 16, 0), 16);
    // The packet must come from the stream's receive port.
    EXPECT_EQ(ntohs(source.sin_port), gevtest::ReadU32(*stream_, CStreamGEV::REG_DESTINATION_PORT_GRABBING));

    lab_->Run([&] { EXPECT_EQ(stream_->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS); });
}

TEST_F(GevStreamInNamespace, MulticastDestinationStaysInItsRange) {
    lab_->Run([&] {
        gevtest::WriteU32(*stream_, CStreamGEV::REG_TRANSMISSION_TYPE, CStreamGEV::TRANSMISSION_MULTICAST);
    });
    EXPECT_EQ(gevtest::ReadText(*stream_, CStreamGEV::REG_DESTINATION_ADDR), "239.0.0.1");
    EXPECT_EQ(gevtest::ReadU32(*stream_, CStreamGEV::REG_DESTINATION_PORT), 49152u);

    // Each accepted destination change rebuilds the grabber, which grabberCreations counts.
    const int created = stream_->grabberCreations;
    std::string thrown;
    lab_->Run([&] { thrown = gevtest::ThrownText([&] { gevtest::WriteText(*stream_, CStreamGEV::REG_DESTINATION_ADDR, "224.1.2.3"); }); });
    // An empty string means the write threw nothing.
    EXPECT_EQ(thrown, "");
    EXPECT_EQ(stream_->grabberCreations, created + 1);
    ASSERT_NE(stream_->grabber, nullptr);
    EXPECT_EQ(gevtest::ReadText(*stream_, CStreamGEV::REG_DESTINATION_ADDR), "224.1.2.3");

    // A unicast address, a non-address and a malformed address all get the same range message.
    // Each leaves the address and the grabber as they were.
    for (const char* outside : {"10.0.0.1", "not an address", "239.255.255.255999999"}) {
        lab_->Run([&] { thrown = gevtest::ThrownText([&] { gevtest::WriteText(*stream_, CStreamGEV::REG_DESTINATION_ADDR, outside); }); });
        EXPECT_EQ(thrown, "The valid range of destination address is 224.0.0.0 - 239.255.255.255 in multicast mode.")
            << outside;
        EXPECT_EQ(gevtest::ReadText(*stream_, CStreamGEV::REG_DESTINATION_ADDR), "224.1.2.3") << outside;
        EXPECT_EQ(stream_->grabberCreations, created + 1) << outside;
    }
}

}  // namespace
