// The GigE Vision data stream against the camera simulator in network namespaces of its
// own: a real control channel, packet-size detection over the veth link, 1,000 frames at
// 1 % packet loss with resends, the statistics registers against the simulator's own
// counts, then a clean stop, flush and revoke.
#include "gev/StreamGEV.h"

#include "NetnsLab.h"
#include "StreamPattern.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <map>
#include <poll.h>
#include <sstream>

namespace {

using camsim_test::CamsimProcess;
using camsim_test::NetnsLab;
using camsim_test::NetworkTestObstacle;
using camsim_test::ScopedNamespace;

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;
constexpr uint64_t kFrameBytes = uint64_t{kWidth} * kHeight * 2;  // Mono16
constexpr size_t kBufferCount = 5;
constexpr uint32_t kFrames = 1000;
constexpr auto kFrameDeadline = std::chrono::seconds(5);
constexpr uint16_t kGvcpPort = 3956;

sockaddr_in Address(const std::string& ip, uint16_t port = 0) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr(ip.c_str());
    address.sin_port = htons(port);
    return address;
}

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

uint64_t ReadU64(CStreamGEV& stream, uint64_t address) {
    uint64_t value = 0;
    size_t size = sizeof value;
    EXPECT_EQ(stream.ReadPort(address, &value, &size), GC_ERR_SUCCESS);
    return value;
}

template <class T>
T BufferInfo(CStreamGEV& stream, BUFFER_HANDLE buffer, BUFFER_INFO_CMD command) {
    T value{};
    size_t size = sizeof value;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    EXPECT_EQ(stream.GetBufferInfo(buffer, command, &type, &value, &size), GC_ERR_SUCCESS) << command;
    return value;
}

struct ChannelRelease {
    void operator()(Gx::ControlChannel* channel) const { channel->Release(); }
};

class GevStreamCamsim : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string obstacle = NetworkTestObstacle();
        if (!obstacle.empty())
            GTEST_SKIP() << obstacle;
        lab_ = std::make_unique<NetnsLab>(1);
        camera_ = std::make_unique<CamsimProcess>(
            lab_->CameraNamespace(0), lab_->CameraAddress(0),
            std::vector<std::string>{"--frame-rate", "250", "--frame-size",
                                     std::to_string(kWidth) + "x" + std::to_string(kHeight), "--stream-loss", "0.01",
                                     "--seed", "7", "--capabilities", "+packetresend"});
    }

    std::unique_ptr<NetnsLab> lab_;
    std::unique_ptr<CamsimProcess> camera_;
};

// The next delivered buffer, or null after the deadline.
BUFFER_HANDLE WaitForBuffer(CStreamGEV& stream) {
    const auto deadline = std::chrono::steady_clock::now() + kFrameDeadline;
    for (;;) {
        uint64_t eventData[2] = {};
        size_t size = sizeof eventData;
        const GC_ERROR status = stream.GetNewBufferEventData(eventData, &size);
        if (status == GC_ERR_SUCCESS)
            return reinterpret_cast<BUFFER_HANDLE>(static_cast<uintptr_t>(eventData[0]));
        EXPECT_EQ(status, GC_ERR_NO_DATA);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return nullptr;
        pollfd wait{stream.GetGrabSignal()->ReadEnd(), POLLIN, 0};
        poll(&wait, 1, static_cast<int>(left.count()));
    }
}

TEST_F(GevStreamCamsim, ThousandFramesAtOnePercentLossMatchTheCamerasCounts) {
    ScopedNamespace host(lab_->HostNamespace());
    const sockaddr_in device = Address(lab_->CameraAddress(0), kGvcpPort);
    Gx::ControlChannel* opened = nullptr;
    ASSERT_EQ(GxOpenControlChannel(reinterpret_cast<const sockaddr*>(&device), nullptr, Gx::kAccessControl, 3000,
                                   false, &opened),
              GX_S_OK);
    std::unique_ptr<Gx::ControlChannel, ChannelRelease> channel(opened);

    StreamEndpoints endpoints;
    endpoints.adapterAddress = Address(NetnsLab::HostAddress());
    endpoints.deviceAddress = device;
    endpoints.subnetMask = 0xFFFF0000;
    auto stream = std::make_shared<CStreamGEV>(nullptr, 0, endpoints, 0, channel.get(), nullptr,
                                               DEVICE_ACCESS_STATUS_OPEN_READWRITE);
    ASSERT_EQ(stream->Initialize(), GC_ERR_SUCCESS);
    // Resends follow the camera's PACKETRESEND capability.
    uint32_t enableResend = 0;
    size_t size = sizeof enableResend;
    ASSERT_EQ(stream->ReadPort(CStreamGEV::REG_ENABLE_RESEND, &enableResend, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(enableResend, 1u);

    std::vector<BUFFER_HANDLE> handles(kBufferCount);
    for (BUFFER_HANDLE& handle : handles) {
        ASSERT_EQ(stream->AllocAndAnnounceBuffer(kFrameBytes, nullptr, &handle), GC_ERR_SUCCESS);
        ASSERT_EQ(stream->QueueBuffer(handle), GC_ERR_SUCCESS);
    }
    ASSERT_EQ(stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    // The detected size holds for the veth link of the lab.
    const uint16_t packetSize = stream->ReadPacketSize();
    EXPECT_GE(packetSize, 576);
    EXPECT_LE(packetSize, 9000);

    uint64_t complete = 0;
    uint64_t lastFrame = 0;
    for (uint32_t delivered = 0; delivered < kFrames; ++delivered) {
        BUFFER_HANDLE buffer = WaitForBuffer(*stream);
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
    // Resends make up for the losses: only a lost leader or trailer can spoil a frame.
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

    EXPECT_EQ(stream->FlushQueue(ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    for (BUFFER_HANDLE handle : handles)
        EXPECT_EQ(stream->RevokeBuffer(handle, nullptr, nullptr), GC_ERR_SUCCESS);
    stream->Close();
}

}  // namespace
