// The GigE Vision data stream on the camera simulator, with and without compressed
// transfer: a real control channel, the camera's compression register map and descriptor,
// frames coded by the camera and delivered decompressed, byte for byte the frames the
// camera sends plain.
#include "GevNetworkSupport.h"

#include "compression/Decompressor.h"
#include "gev/StreamGEV.h"

#include "StreamGEVConsumer.h"
#include "StreamPattern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using gev_test::Address;
using gev_test::ChannelHolder;
using gev_test::GevLab;
using gev_stream_test::BufferInfo;

// 320 × 240 Mono8 is 76800 bytes, the plain payload size.
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
constexpr size_t kImageSize = size_t{kWidth} * kHeight;  // Mono8
// The test writes kMono8 here before the stream is created, so the camera sends 8-bit frames.
constexpr uint32_t kPixelFormatRegister = 0x00010008;
constexpr uint32_t kMono8 = 0x01080001;
constexpr size_t kBufferCount = 4;
constexpr int kFrames = 8;
// How long each frame may take before WaitForBuffer returns null.
constexpr auto kFrameDeadline = std::chrono::seconds(10);

// One transfer mode: extra simulator arguments, plus the payload size the stream must report and
// fill.
struct TransferCase {
    const char* name;
    std::vector<std::string> cameraArguments;
    size_t deliveredSize;
};

void PrintTo(const TransferCase& transfer, std::ostream* os) { *os << transfer.name; }

class GevStreamOnCamsim : public GevLab, public ::testing::WithParamInterface<TransferCase> {
protected:
    // The stream is closed before the control channel is reset and the lab torn down, because the
    // stream was built on that channel.
    void TearDown() override {
        if (stream_)
            stream_->Close();
        stream_.reset();
        channel_.Reset();
        GevLab::TearDown();
    }

    // The next delivered buffer, or null at the deadline.
    BUFFER_HANDLE WaitForBuffer() { return gev_stream_test::WaitForBuffer(*stream_, kFrameDeadline); }

    ChannelHolder channel_;
    std::shared_ptr<CStreamGEV> stream_;
};

TEST_P(GevStreamOnCamsim, DeliversTheCameraFramesByteForByte) {
    const TransferCase& transfer = GetParam();
    // Eight frames are all the test needs; a faster camera only costs a sanitized simulator,
    // which codes every frame, the time it needs to answer the control channel.
    std::vector<std::string> arguments = {"--frame-size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                          "--frame-rate", "30"};
    arguments.insert(arguments.end(), transfer.cameraArguments.begin(), transfer.cameraArguments.end());
    // The camera starts first; the host side is entered afterwards to open the control channel and
    // the stream.
    StartCamera(arguments);
    EnterHost();
    ASSERT_EQ(Open(Gx::kAccessControl, channel_), GX_S_OK);
    const uint32_t pixelFormat = kMono8;
    ASSERT_EQ(channel_->WriteRegisters(&kPixelFormatRegister, &pixelFormat, 1), GX_S_OK);

    StreamEndpoints endpoints;
    endpoints.adapterAddress = Address(camsim_test::NetnsLab::HostAddress(), 0);
    endpoints.deviceAddress = Address(lab_->CameraAddress(0), Gx::kGvcpPort);
    // A /16 subnet mask.
    endpoints.subnetMask = 0xFFFF0000;
    // The stream runs on the real control channel, so its payload size and compression settings
    // come from the simulator's registers.
    stream_ = std::make_shared<CStreamGEV>(nullptr, 0, endpoints, 0, channel_.channel, nullptr,
                                           DEVICE_ACCESS_STATUS_OPEN_READWRITE);
    ASSERT_EQ(stream_->Initialize(), GC_ERR_SUCCESS);

    size_t payloadSize = 0;
    size_t size = sizeof payloadSize;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    ASSERT_EQ(stream_->GetInfo(STREAM_INFO_PAYLOAD_SIZE, &type, &payloadSize, &size), GC_ERR_SUCCESS);
    // Compressed cases report the decompressed size, so the buffers fit the delivered frames.
    ASSERT_EQ(payloadSize, transfer.deliveredSize);
    for (size_t i = 0; i < kBufferCount; ++i) {
        BUFFER_HANDLE buffer = nullptr;
        ASSERT_EQ(stream_->AllocAndAnnounceBuffer(payloadSize, nullptr, &buffer), GC_ERR_SUCCESS);
        ASSERT_EQ(stream_->QueueBuffer(buffer), GC_ERR_SUCCESS);
    }
    ASSERT_EQ(stream_->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);

    // Block ids come from the camera, so each buffer is checked against its own frame id rather
    // than the loop count.
    for (int frame = 0; frame < kFrames; ++frame) {
        SCOPED_TRACE(frame);
        BUFFER_HANDLE buffer = WaitForBuffer();
        ASSERT_NE(buffer, nullptr);
        ASSERT_EQ(BufferInfo<uint8_t>(*stream_, buffer, BUFFER_INFO_IS_INCOMPLETE), 0);
        EXPECT_EQ(BufferInfo<size_t>(*stream_, buffer, BUFFER_INFO_SIZE_FILLED), transfer.deliveredSize);
        EXPECT_EQ(BufferInfo<size_t>(*stream_, buffer, BUFFER_INFO_WIDTH), kWidth);
        EXPECT_EQ(BufferInfo<size_t>(*stream_, buffer, BUFFER_INFO_HEIGHT), kHeight);
        const uint64_t blockId = BufferInfo<uint64_t>(*stream_, buffer, BUFFER_INFO_FRAMEID);
        const auto* bytes = static_cast<const uint8_t*>(BufferInfo<void*>(*stream_, buffer, BUFFER_INFO_BASE));
        ASSERT_NE(bytes, nullptr);
        // FirstPatternMismatch returns kImageSize when no byte differs.
        EXPECT_EQ(camsim::pattern::FirstPatternMismatch(blockId, bytes, kImageSize), kImageSize)
            << "block " << blockId;
        ASSERT_EQ(stream_->QueueBuffer(buffer), GC_ERR_SUCCESS);
    }
    EXPECT_EQ(stream_->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
}

// Three cases: plain, compressed, and compressed with a little-endian register map and mode 2.
INSTANTIATE_TEST_SUITE_P(
    Transfer, GevStreamOnCamsim,
    ::testing::Values(
        TransferCase{"plain", {}, kImageSize},
        TransferCase{"compressed", {"--compression", "mode=1"},
                     Compression::CDecompressor::ComputeDecompressedPayloadSize(kImageSize, 0)},
        TransferCase{"compressed_little_endian_map",
                     {"--maker-registers", "little-endian", "--compression", "mode=2"},
                     Compression::CDecompressor::ComputeDecompressedPayloadSize(kImageSize, 0)}),
    [](const ::testing::TestParamInfo<TransferCase>& info) { return std::string(info.param.name); });

}  // namespace
