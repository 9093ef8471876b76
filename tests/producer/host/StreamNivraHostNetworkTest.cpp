// The host data stream on the camera simulator in network namespaces of its own: the
// real GVSP grabber fills the internal buffers from the simulated Nivra's frames, the grab
// thread turns them into point clouds in the consumer's buffers.
#include "GevNetworkSupport.h"

#include "host/NivraRegisters.h"
#include "host/PayloadController.h"
#include "host/PixelFormats.h"
#include "host/RegAccessForwarder.h"
#include "host/StreamNivraHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <poll.h>
#include <string>
#include <vector>

using namespace ProducerHost;

namespace {

// The longest wait for each delivered buffer.
constexpr auto kDeadline = std::chrono::seconds(10);
// The simulator's wall, in range steps of 10000 mm / 65535: within one step of 1000 mm.
constexpr float kWallMillimetres = 1000.0f;
// A z within one range step of the wall counts as on the wall.
constexpr float kRangeStep = PayloadController::kRange16Scale;

// Looks the name up in the host register table; an unknown name records a failure and gives
// address 0, so the checks that use it fail too.
uint64_t hostAddress(const std::string& name) {
    for (const auto& info : kNivraRegisterInfo)
        if (name == info.name)
            return info.address;
    ADD_FAILURE() << "no host register " << name;
    return 0;
}

// The camera's registers and memory as bytes over the control channel, as the host
// device port serves them; reads of a length that is no multiple of 4 are read whole.
PortReadFunction portRead(Gx::ControlChannel* channel) {
    // The length is rounded up to whole 4-byte words for the channel and only the asked bytes are
    // copied out: a read of 6 bytes reads 8 and copies 6. The address is cut to 32 bits, and a
    // failing read gives GC_ERR_IO.
    return [channel](uint64_t address, void* buffer, size_t* size) -> int32_t {
        std::vector<uint8_t> words((*size + 3) / 4 * 4);
        if (channel->ReadMemory(static_cast<uint32_t>(address), words.data(), words.size()) != GX_S_OK)
            return GC_ERR_IO;
        std::memcpy(buffer, words.data(), *size);
        return GC_ERR_SUCCESS;
    };
}

PortWriteFunction portWrite(Gx::ControlChannel* channel) {
    // Writes the bytes as given, without rounding; *size is left unchanged and any failure becomes
    // GC_ERR_IO.
    return [channel](uint64_t address, const void* buffer, size_t* size) -> int32_t {
        return channel->WriteMemory(static_cast<uint32_t>(address), buffer, *size) == GX_S_OK ? GC_ERR_SUCCESS
                                                                                                 : GC_ERR_IO;
    };
}

class StreamNivraHostNetwork : public gev_test::GevLab {
protected:
    // The stream goes first, as it uses the controller, the registers and the channel; the channel
    // is closed before the lab is torn down.
    void TearDown() override {
        stream.reset();
        controller.reset();
        registers.reset();
        channel.Reset();
        GevLab::TearDown();
    }

    // Four bytes in host byte order to the host register table at the register's host address.
    void writeHost(const std::string& name, uint32_t value) {
        ASSERT_TRUE(registers->write(hostAddress(name), reinterpret_cast<const uint8_t*>(&value), sizeof value))
            << name;
    }

    // A write-only camera command, written as the host device port would forward it.
    void command(const std::string& name) {
        // The camera address comes from the registers' camera table, and the 1 goes straight to
        // the channel, past the host registers.
        uint64_t address = 0;
        ASSERT_TRUE(registers->getDeviceRegisterAddress(name, address)) << name;
        const uint32_t one = 1;
        ASSERT_EQ(GX_S_OK, channel->WriteMemory(static_cast<uint32_t>(address), &one, sizeof one)) << name;
    }

    // The next delivered buffer's event data; false at the deadline.
    bool nextDelivered(uint64_t (&data)[2]) {
        // Between tries, waits up to 100 ms for the grab event's pipe to become readable, so a
        // delivery wakes the loop early; the event data is asked for again either way.
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < deadline) {
            size_t size = sizeof data;
            if (stream->GetNewBufferEventData(data, &size) == GC_ERR_SUCCESS)
                return true;
            pollfd ready{stream->GetGrabEventHandle()->ReadEnd(), POLLIN, 0};
            poll(&ready, 1, 100);
        }
        return false;
    }

    gev_test::ChannelHolder channel;
    std::shared_ptr<NivraRegisters> registers;
    std::shared_ptr<PayloadController> controller;
    std::shared_ptr<CStreamNivraHost> stream;
};

TEST_F(StreamNivraHostNetwork, SimulatedFramesArriveAsPointClouds) {
    // The simulated Nivra streams at 30 frames per second; the test then enters the host's
    // namespace, finds the camera and opens it with control access.
    StartCamera({"--camera", "nivra", "--identity", "nivra", "--frame-rate", "30"});
    EnterHost();
    const auto camera = Discover();
    ASSERT_TRUE(camera);
    ASSERT_EQ(GX_S_OK, Open(Gx::kAccessControl, channel));

    registers = std::make_shared<NivraRegisters>(
        std::make_shared<RegAccessForwarder>(portRead(channel.channel), portWrite(channel.channel)));
    controller = std::make_shared<PayloadController>(registers);
    // Set before the stream exists, so the payload size it reports below already reflects a width
    // of 64.
    writeHost("Width_pValue", 64);

    StreamEndpoints endpoints;
    // The host's own address in the lab: the camera streams to it.
    endpoints.adapterAddress = gev_test::Address(camsim_test::NetnsLab::HostAddress(), 0);
    endpoints.deviceAddress = camera->source;
    endpoints.subnetMask = 0xFFFFFF00;
    stream = std::make_shared<CStreamNivraHost>(nullptr, 0, endpoints, 0, channel.channel, nullptr,
                                                DEVICE_ACCESS_STATUS_OPEN_READWRITE, registers, controller);
    ASSERT_EQ(stream->Initialize(), GC_ERR_SUCCESS);

    const uint64_t payloadSize = stream->GetDecompressedPayloadSize();
    // A deque: announced memory stays where it is as more buffers are added.
    std::deque<std::vector<uint8_t>> memory;
    for (int i = 0; i < 3; ++i) {
        memory.emplace_back(payloadSize);
        BUFFER_HANDLE handle = nullptr;
        ASSERT_EQ(stream->AnnounceBuffer(memory.back().data(), payloadSize, nullptr, &handle), GC_ERR_SUCCESS);
        ASSERT_EQ(stream->QueueBuffer(handle), GC_ERR_SUCCESS);
    }
    // The stream is started, and its buffers queued, before the camera is told to send.
    ASSERT_EQ(stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    command("AcquisitionStart_pValue");

    uint64_t lastFrame = 0;
    for (int frame = 0; frame < 5; ++frame) {
        SCOPED_TRACE(frame);
        uint64_t data[2] = {};
        ASSERT_TRUE(nextDelivered(data));
        // The first word of the event data is the buffer handle.
        auto* buffer = reinterpret_cast<BUFFER_HANDLE>(static_cast<uintptr_t>(data[0]));
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        bool8_t incomplete = 1;
        uint64_t frameId = 0;
        size_t size = sizeof incomplete;
        ASSERT_EQ(stream->GetBufferInfo(buffer, BUFFER_INFO_IS_INCOMPLETE, &type, &incomplete, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(incomplete, 0);
        size = sizeof frameId;
        ASSERT_EQ(stream->GetBufferInfo(buffer, BUFFER_INFO_FRAMEID, &type, &frameId, &size), GC_ERR_SUCCESS);
        // IDs only need to grow, so frames skipped between deliveries are allowed.
        EXPECT_GT(frameId, lastFrame);
        lastFrame = frameId;

        uint32_t parts = 0;
        ASSERT_EQ(stream->GetNumBufferParts(buffer, &parts), GC_ERR_SUCCESS);
        bool foundCloud = false;
        for (uint32_t part = 0; part < parts; ++part) {
            uint64_t format = 0;
            size = sizeof format;
            ASSERT_EQ(stream->GetBufferPartInfo(buffer, part, BUFFER_PART_INFO_DATA_FORMAT, &type, &format, &size),
                      GC_ERR_SUCCESS);
            // Only the point cloud part is checked; other parts are skipped.
            if (format != PixelFormat::Coord3D_ABC32f)
                continue;
            foundCloud = true;
            void* base = nullptr;
            size_t bytes = 0;
            size = sizeof base;
            ASSERT_EQ(stream->GetBufferPartInfo(buffer, part, BUFFER_PART_INFO_BASE, &type, &base, &size),
                      GC_ERR_SUCCESS);
            size = sizeof bytes;
            ASSERT_EQ(stream->GetBufferPartInfo(buffer, part, BUFFER_PART_INFO_DATA_SIZE, &type, &bytes, &size),
                      GC_ERR_SUCCESS);
            // 64 columns by 480 rows, three floats per point: 64 × 480 × 3 × 4 = 368640 bytes.
            ASSERT_EQ(bytes, size_t{64} * 480 * 3 * sizeof(float));
            const auto* points = static_cast<const float*>(base);
            size_t offWall = 0;
            // The third float of each point is its z; any z more than one range step from the wall
            // counts as off.
            for (size_t i = 0; i < bytes / sizeof(float) / 3; ++i)
                offWall += std::fabs(points[3 * i + 2] - kWallMillimetres) > kRangeStep;
            EXPECT_EQ(offWall, 0u) << "first point's z: " << points[2];
        }
        EXPECT_TRUE(foundCloud);
        ASSERT_EQ(stream->QueueBuffer(buffer), GC_ERR_SUCCESS);
    }

    // The camera stops sending before the stream stops acquiring.
    command("AcquisitionStop_pValue");
    EXPECT_EQ(stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_FALSE(stream->IsStarted());
    stream->Close();
}

}  // namespace
