// The GigE Vision data stream against the camera simulator in network namespaces of its
// own: a real control channel, packet-size detection over the veth link, 1,000 frames at
// 1 % packet loss with resends, the statistics registers against the simulator's own
// counts, then a clean stop, flush and revoke.
#include "gev/StreamGEV.h"

#include "GevNetworkSupport.h"
#include "StreamGEVConsumer.h"
#include "StreamPattern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>

namespace {

using camsim_test::NetnsLab;
using gev_stream_test::BufferInfo;
using gev_stream_test::ReadU64;
using gev_stream_test::WaitForBuffer;
using gev_test::Address;
using gev_test::ChannelHolder;
using gev_test::GevLab;

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;
constexpr uint64_t kFrameBytes = uint64_t{kWidth} * kHeight * 2;  // Mono16
constexpr size_t kBufferCount = 5;
constexpr uint32_t kFrames = 1000;
constexpr auto kFrameDeadline = std::chrono::seconds(5);

// "ok blocks=1 packets=2 ..." as numbers by name.
std::map<std::string, uint64_t> ParseCounts(const std::string& answer) {
    std::map<std::string, uint64_t> counts;
    std::istringstream words(answer);
    std::string word;
    while (words >> word) {
        const size_t equals = word.find('=');
        if (equals != std::string::npos)
            counts[word.substr(0, equals)] = std::stoull(word.substr(equals + 1));
    }
    return counts;
}

class GevStreamCamsim : public GevLab {
protected:
    // A data stream on an open control channel, from the host namespace.
    std::shared_ptr<CStreamGEV> OpenStream(ChannelHolder& channel) {
        EnterHost();
        EXPECT_EQ(Open(Gx::kAccessControl, channel), GX_S_OK);
        StreamEndpoints endpoints;
        endpoints.adapterAddress = Address(NetnsLab::HostAddress(), 0);
        endpoints.deviceAddress = device_;
        endpoints.subnetMask = 0xFFFF0000;
        auto stream = std::make_shared<CStreamGEV>(nullptr, 0, endpoints, 0, channel.channel, nullptr,
                                                   DEVICE_ACCESS_STATUS_OPEN_READWRITE);
        EXPECT_EQ(stream->Initialize(), GC_ERR_SUCCESS);
        return stream;
    }

    static std::vector<BUFFER_HANDLE> AnnounceAndQueue(CStreamGEV& stream, uint64_t bytes) {
        std::vector<BUFFER_HANDLE> handles(kBufferCount);
        for (BUFFER_HANDLE& handle : handles) {
            EXPECT_EQ(stream.AllocAndAnnounceBuffer(bytes, nullptr, &handle), GC_ERR_SUCCESS);
            EXPECT_EQ(stream.QueueBuffer(handle), GC_ERR_SUCCESS);
        }
        return handles;
    }

    static void StopAndRevoke(CStreamGEV& stream, const std::vector<BUFFER_HANDLE>& handles) {
        EXPECT_EQ(stream.FlushQueue(ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
        for (BUFFER_HANDLE handle : handles)
            EXPECT_EQ(stream.RevokeBuffer(handle, nullptr, nullptr), GC_ERR_SUCCESS);
        stream.Close();
    }
};

TEST_F(GevStreamCamsim, ThousandFramesAtOnePercentLossMatchTheCamerasCounts) {
    StartCamera({"--frame-rate", "250", "--frame-size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                 "--stream-loss", "0.01", "--seed", "7", "--capabilities", "+packetresend"});
    ChannelHolder channel;
    const auto stream = OpenStream(channel);
    ASSERT_FALSE(HasFailure());
    // Resends follow the camera's PACKETRESEND capability.
    uint32_t enableResend = 0;
    size_t size = sizeof enableResend;
    ASSERT_EQ(stream->ReadPort(CStreamGEV::REG_ENABLE_RESEND, &enableResend, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(enableResend, 1u);

    const std::vector<BUFFER_HANDLE> handles = AnnounceAndQueue(*stream, kFrameBytes);
    ASSERT_EQ(stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    // The detected size holds for the veth link of the lab.
    const uint16_t packetSize = stream->ReadPacketSize();
    EXPECT_GE(packetSize, 576);
    EXPECT_LE(packetSize, 9000);

    uint64_t complete = 0;
    uint64_t lastFrame = 0;
    for (uint32_t delivered = 0; delivered < kFrames; ++delivered) {
        BUFFER_HANDLE buffer = WaitForBuffer(*stream, kFrameDeadline);
        ASSERT_NE(buffer, nullptr) << "frame " << delivered << " did not arrive";
        const uint64_t frame = BufferInfo<uint64_t>(*stream, buffer, BUFFER_INFO_FRAMEID);
        EXPECT_GT(frame, lastFrame);
        lastFrame = frame;
        if (BufferInfo<uint8_t>(*stream, buffer, BUFFER_INFO_IS_INCOMPLETE) == 0) {
            ++complete;
            EXPECT_EQ(BufferInfo<size_t>(*stream, buffer, BUFFER_INFO_WIDTH), kWidth);
            const auto* bytes = static_cast<const uint8_t*>(BufferInfo<void*>(*stream, buffer, BUFFER_INFO_BASE));
            ASSERT_EQ(camsim::pattern::FirstPatternMismatch(frame, bytes, kFrameBytes), kFrameBytes)
                << "frame " << frame;
        }
        ASSERT_EQ(stream->QueueBuffer(buffer), GC_ERR_SUCCESS);
    }
    // Buffer counts before the stop, whose flush finishes the queued buffers as cancelled.
    const uint64_t totalBuffers = ReadU64(*stream, CStreamGEV::REG_STATISTIC_TOTAL_BUFFER_COUNT);
    const uint64_t failedBuffers = ReadU64(*stream, CStreamGEV::REG_STATISTIC_FAILED_BUFFER_COUNT);
    const uint64_t underruns = ReadU64(*stream, CStreamGEV::REG_STATISTIC_BUFFER_UNDERRUN_COUNT);
    ASSERT_EQ(stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    // The channel is closed at the camera and the grabber stopped: packet counts stand still.
    const auto counts = ParseCounts(camera_->Control("stream-stats"));
    // Each queued buffer finishes once more at most: filled, or cancelled by the stop.
    const uint64_t finishedAfterStop = ReadU64(*stream, CStreamGEV::REG_STATISTIC_TOTAL_BUFFER_COUNT);
    EXPECT_GE(finishedAfterStop, totalBuffers);
    EXPECT_LE(finishedAfterStop, totalBuffers + kBufferCount);
    const uint64_t packets = ReadU64(*stream, CStreamGEV::REG_STATISTIC_TOTAL_PACKET_COUNT);
    const uint64_t resendRequests = ReadU64(*stream, CStreamGEV::REG_STATISTIC_RESEND_REQUEST_COUNT);

    EXPECT_GT(counts.at("lost"), 0u);
    EXPECT_GT(counts.at("resent"), 0u);
    EXPECT_GT(resendRequests, 0u);
    // Resends make up for the losses; on a loaded machine a resend may still come too
    // late for its block's retention time.
    EXPECT_GE(complete, kFrames * 98 / 100);
    // Every buffer the grabber finished was either delivered here or is one of the few
    // still waiting; frames the camera began beyond those met no buffer (underruns) or
    // were still on their way.
    EXPECT_GE(totalBuffers, kFrames);
    EXPECT_LE(totalBuffers, kFrames + kBufferCount);
    EXPECT_LE(failedBuffers, totalBuffers - complete);
    EXPECT_LE(totalBuffers + underruns, counts.at("blocks"));
    // What the camera handed to the network reached the grabber, less the packets of the
    // frames the grabber never finished (in flight at the stop), each with its resends.
    const uint64_t unfinished = counts.at("blocks") - totalBuffers - underruns;
    const uint64_t packetsPerFrame = kFrameBytes / (packetSize - 36) + 3;
    EXPECT_LE(packets, counts.at("packets"));
    EXPECT_LE(counts.at("packets") - packets, (unfinished + 1) * 2 * packetsPerFrame)
        << "camera " << counts.at("packets") << " grabber " << packets << " unfinished frames " << unfinished;

    StopAndRevoke(*stream, handles);
}

// The system's default limit allows a receive buffer of a fraction of one large frame,
// which a camera on a fast link fills in well under a millisecond: the grabber must keep
// draining it rather than pause and leave resends to make up for what overflowed.
TEST_F(GevStreamCamsim, LargeFramesArriveWholeThroughTheDefaultReceiveBufferLimit) {
    constexpr uint32_t kLargeWidth = 640;
    constexpr uint32_t kLargeHeight = 480;
    constexpr uint64_t kLargeFrameBytes = uint64_t{kLargeWidth} * kLargeHeight * 2;
    constexpr uint32_t kLargeFrames = 100;
    constexpr uint32_t kDefaultLimitKiB = 208;  // rmem_max as the kernel sets it
    StartCamera({"--frame-rate", "50", "--frame-size",
                 std::to_string(kLargeWidth) + "x" + std::to_string(kLargeHeight), "--capabilities",
                 "+packetresend"});
    ChannelHolder channel;
    const auto stream = OpenStream(channel);
    ASSERT_FALSE(HasFailure());
    size_t size = sizeof kDefaultLimitKiB;
    ASSERT_EQ(stream->WritePort(CStreamGEV::REG_SOCKET_BUFFER_SIZE, &kDefaultLimitKiB, &size), GC_ERR_SUCCESS);
    const std::vector<BUFFER_HANDLE> handles = AnnounceAndQueue(*stream, kLargeFrameBytes);
    ASSERT_EQ(stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);

    uint32_t complete = 0;
    for (uint32_t delivered = 0; delivered < kLargeFrames; ++delivered) {
        BUFFER_HANDLE buffer = WaitForBuffer(*stream, kFrameDeadline);
        ASSERT_NE(buffer, nullptr) << "frame " << delivered << " did not arrive";
        if (BufferInfo<uint8_t>(*stream, buffer, BUFFER_INFO_IS_INCOMPLETE) == 0)
            ++complete;
        ASSERT_EQ(stream->QueueBuffer(buffer), GC_ERR_SUCCESS);
    }
    ASSERT_EQ(stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    // A loaded machine may still lose a frame's tail beyond what resends recover in time;
    // pausing for a fixed millisecond lost about every second frame.
    EXPECT_GE(complete, kLargeFrames * 9 / 10);
    StopAndRevoke(*stream, handles);
}

}  // namespace
