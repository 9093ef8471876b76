// The socket stream grabber: properties and the parameter table without traffic, the
// PACKETRESEND layout, and whole frames from a GVSP sender of the test's own inside a
// network namespace (loopback with link-local addresses):
//
//   grabber 169.254.30.1   camera 169.254.30.2   stranger 169.254.30.3
#include "gx/PacketResend.h"
#include "gx/ReceiveBuffer.h"
#include "gx/Socket.h"
#include "gx/StreamGrabber.h"
#include "gx/StreamGrabberSocket.h"

#include "NetworkNamespace.h"
#include "gvsp/GvspTestSupport.h"

#include "support/SocketAddress.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/udp.h>
#include <memory>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using test_support::Address;
using test_support::AsSockaddr;

using gvsptest::ImageByte;
using gvsptest::kLeader;
using gvsptest::kPayload;
using gvsptest::kTrailer;
using gvsptest::MakePacket;
using gvsptest::Packet;

struct GrabberDeleter {
    void operator()(Gx::StreamGrabber* grabber) const { grabber->Release(); }
};
using GrabberPtr = std::unique_ptr<Gx::StreamGrabber, GrabberDeleter>;

GrabberPtr CreateGrabber(const sockaddr_in& device, const sockaddr_in& local) {
    Gx::StreamGrabber* grabber = nullptr;
    EXPECT_EQ(GxCreateStreamGrabber(Gx::kStreamGrabberTypeSocket, 0, AsSockaddr(device), AsSockaddr(local), nullptr,
                                    &grabber),
              GX_S_OK);
    return GrabberPtr(grabber);
}

uint32_t GetU32(Gx::StreamGrabber& grabber, uint32_t id) {
    uint32_t value = 0;
    EXPECT_EQ(grabber.GetProperty(id, &value, sizeof value, nullptr), GX_S_OK) << id;
    return value;
}

TEST(PacketResend, EncodesBothFormsFieldByField) {
    struct Case {
        GxImp::PacketResendRequest request;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {{0x1234, false, 5, 9},
         {0x42, 0x00, 0x00, 0x40, 0x00, 0x0C, 0xAB, 0xCD, 0x00, 0x03, 0x12, 0x34, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00,
          0x00, 0x09}},
        {{0x0102030405060708, true, 0x01000005, 0x01000009},
         {0x42, 0x10, 0x00, 0x40, 0x00, 0x14, 0xAB, 0xCD, 0x00, 0x03, 0x00, 0x00, 0x01, 0x00,
          0x00, 0x05, 0x01, 0x00, 0x00, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
    };
    for (const Case& c : cases) {
        std::array<uint8_t, GxImp::kPacketResendExtendedSize> bytes;
        const size_t size = GxImp::EncodePacketResend(c.request, 0xABCD, 3, bytes);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + size), c.expected);
    }
}

TEST(PacketResend, RequestIdsAreNeverZeroWhenGrabbersShareTheCounters) {
    std::vector<std::thread> threads;
    std::atomic<int> zeros{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&zeros, t] {
            for (int i = 0; i < 40000; ++i)
                if (GxImp::NextPacketResendRequestId(t % 2 == 0) == 0)
                    ++zeros;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(zeros.load(), 0);
}

TEST(StreamGrabber, PropertiesFollowTheirTable) {
    GrabberPtr grabber = CreateGrabber(Address("255.255.255.255", 0), Address("0.0.0.0", 0));
    ASSERT_TRUE(grabber);
    auto* socketGrabber = dynamic_cast<GxImp::CStreamGrabberSocket*>(grabber.get());
    ASSERT_NE(socketGrabber, nullptr);

    uint32_t narrow = 0;
    uint64_t thread = 1;
    size_t size = 0;
    EXPECT_EQ(grabber->GetProperty(Gx::kPropertyReceiveThreadId, &narrow, sizeof narrow, nullptr),
              GX_E_INVALID_PARAMETER);
    EXPECT_EQ(grabber->GetProperty(Gx::kPropertyReceiveThreadId, &thread, sizeof thread, &size), GX_S_OK);
    EXPECT_EQ(thread, 0u);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(grabber->GetProperty(14, &narrow, sizeof narrow, nullptr), GX_E_INVALID_PARAMETER);

    struct TimeoutCase {
        uint32_t packetTimeout;
        int receiveTimeout;
    };
    for (const TimeoutCase c : {TimeoutCase{1000, 250}, TimeoutCase{100, 100}, TimeoutCase{1, 1}}) {
        EXPECT_EQ(grabber->SetProperty(Gx::kPropertyPacketTimeout, &c.packetTimeout, 4), GX_S_OK);
        EXPECT_EQ(socketGrabber->ReceiveTimeoutMs(), c.receiveTimeout);
        EXPECT_EQ(GetU32(*grabber, Gx::kPropertyPacketTimeout), c.packetTimeout);
    }
    // 0 would poll without waiting, a negative time-out wait for ever: both refused.
    for (const uint32_t refused : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        EXPECT_EQ(grabber->SetProperty(Gx::kPropertyPacketTimeout, &refused, 4), GX_E_INVALID_PARAMETER) << refused;
        EXPECT_EQ(socketGrabber->ReceiveTimeoutMs(), 1);
        EXPECT_EQ(GetU32(*grabber, Gx::kPropertyPacketTimeout), 1u);
    }
    for (uint32_t id = Gx::kPropertyReceiveThreadId; id <= Gx::kPropertyResendPacketCount; ++id)
        EXPECT_EQ(grabber->SetProperty(id, &narrow, 4), GX_E_INVALID_PARAMETER) << id;
    EXPECT_EQ(grabber->SetProperty(Gx::kPropertyEnableResend, &narrow, 2), GX_E_INVALID_PARAMETER);

    const uint32_t kibibytes = 128;
    EXPECT_EQ(grabber->SetProperty(Gx::kPropertySocketBufferSize, &kibibytes, 4), GX_S_OK);
    EXPECT_EQ(GetU32(*grabber, Gx::kPropertySocketBufferSize), kibibytes);
}

TEST(StreamGrabber, OpenSizesTheReceiveBufferForFourFramesUnlessASizeWasSet) {
    uint64_t systemLimit = 0;
    ASSERT_EQ(GxImp::ReadReceiveBufferMax(&systemLimit), GX_S_OK);
    const uint64_t frame = 10u << 20;
    const uint32_t wantedKibibytes = 4 * frame / 1024;
    const uint32_t chosen = 256;
    {
        GrabberPtr grabber = CreateGrabber(Address("255.255.255.255", 0), Address("0.0.0.0", 0));
        ASSERT_TRUE(grabber);
        ASSERT_EQ(grabber->Open(1, frame, 1500, 0, 0), GX_S_OK);
        // All of it with the right to exceed the system's limit, else up to that limit.
        const uint32_t granted = GetU32(*grabber, Gx::kPropertySocketBufferSize);
        EXPECT_GE(granted, std::min<uint64_t>(wantedKibibytes, systemLimit / 1024));
        EXPECT_LE(granted, wantedKibibytes);
    }
    GrabberPtr grabber = CreateGrabber(Address("255.255.255.255", 0), Address("0.0.0.0", 0));
    ASSERT_TRUE(grabber);
    ASSERT_EQ(grabber->SetProperty(Gx::kPropertySocketBufferSize, &chosen, 4), GX_S_OK);
    ASSERT_EQ(grabber->Open(1, frame, 1500, 0, 0), GX_S_OK);
    // A size chosen by the caller is asked for plainly, so the system's limit holds it.
    EXPECT_EQ(GetU32(*grabber, Gx::kPropertySocketBufferSize), std::min<uint64_t>(chosen, systemLimit / 1024));
}

TEST(StreamGrabber, ParameterHelperMapsIndexesOntoProperties) {
    GrabberPtr grabber = CreateGrabber(Address("255.255.255.255", 0), Address("0.0.0.0", 0));
    ASSERT_TRUE(grabber);
    Gx::StreamParamHelper* helper = nullptr;
    ASSERT_EQ(GxCreateStreamParamHelper(grabber.get(), &helper), GX_S_OK);
    EXPECT_EQ(helper->SetParameter(9, 77), GX_S_OK);  // packet time-out
    EXPECT_EQ(GetU32(*grabber, Gx::kPropertyPacketTimeout), 77u);
    uint64_t wide = 0;
    EXPECT_EQ(helper->GetParameter64(9, &wide), GX_S_OK);
    EXPECT_EQ(wide, 77u);
    uint32_t value = 0;
    EXPECT_EQ(helper->GetParameter(12, &value), GX_E_DEVICE_NOT_IMPLEMENTED);
    EXPECT_EQ(helper->SetParameter(11, 1), GX_E_DEVICE_NOT_IMPLEMENTED);
    helper->SetStreamGrabber(nullptr);
    EXPECT_EQ(helper->GetParameter(9, &value), GX_E_INTERNAL);
    helper->Release();

    bool supported = false;
    EXPECT_EQ(GxIsStreamParameterSupported(3, 0, &supported), GX_E_NO_STREAM_GRABBER);
    EXPECT_EQ(GxIsStreamParameterSupported(2, 11, &supported), GX_S_OK);
    EXPECT_TRUE(supported);
    EXPECT_EQ(GxCreateStreamParamHelper(nullptr, &helper), GX_E_DEVICE_INVALID_PARAMETER);
}

TEST(StreamGrabber, BufferAttachedBeforeCloseDetachesWithoutTheLibrary) {
    GrabberPtr grabber = CreateGrabber(Address("255.255.255.255", 0), Address("0.0.0.0", 0));
    ASSERT_TRUE(grabber);
    std::vector<uint8_t> payload(64);
    ASSERT_EQ(grabber->Open(1, payload.size(), 36 + 16, 0, 0), GX_S_OK);
    Gx::StreamGrabber::AttachedBuffer* attached = nullptr;
    ASSERT_EQ(grabber->AttachBuffer(nullptr, 0, payload.data(), payload.size(), nullptr, 0, nullptr, &attached),
              GX_S_OK);
    EXPECT_EQ(grabber->Close(), GX_S_OK);
    ASSERT_EQ(grabber->Open(1, payload.size(), 36 + 16, 0, 0), GX_S_OK);
    // The old handle could name a buffer of the new pool: it must not be queued there.
    EXPECT_EQ(attached->Queue(), GX_E_INVALID_PARAMETER);
    EXPECT_EQ(attached->Detach(), GX_S_OK);
}

// A grabber receiving from a camera socket of the test, both inside a namespace.
class StreamGrabberNetwork : public ::testing::Test {
protected:
    // Three full payload packets and a short one unless a test asks for other sizes.
    StreamGrabberNetwork(uint16_t packetSize = 36 + 1000, uint64_t imageSize = 3500, bool extendedIds = false)
        : kExtendedIds(extendedIds), kPacketSize(packetSize), kImageSize(imageSize),
          kBytesPerPacket(packetSize - (extendedIds ? 48 : 36)),
          kPayloadPackets(static_cast<uint32_t>((imageSize + kBytesPerPacket - 1) / kBytesPerPacket)) {}

    const bool kExtendedIds;
    const uint16_t kPacketSize;
    const uint64_t kImageSize;
    const uint32_t kBytesPerPacket;
    const uint32_t kPayloadPackets;

    void SetUp() override {
        lab_ = std::make_unique<gx_test::NetworkNamespace>();
        if (!lab_->Unavailable().empty())
            GTEST_SKIP() << lab_->Unavailable();
        for (const char* command : {"ip link set lo up", "ip addr add 169.254.30.1/32 dev lo",
                                    "ip addr add 169.254.30.2/32 dev lo", "ip addr add 169.254.30.3/32 dev lo"})
            ASSERT_EQ(lab_->Shell(command), 0) << command;
        lab_->Run([&] {
            const sockaddr_in cameraAddress = Address("169.254.30.2", 0);
            const sockaddr_in strangerAddress = Address("169.254.30.3", 0);
            ASSERT_EQ(camera_.OpenAndBind(AsSockaddr(cameraAddress), sizeof cameraAddress), GX_S_OK);
            ASSERT_EQ(stranger_.OpenAndBind(AsSockaddr(strangerAddress), sizeof strangerAddress), GX_S_OK);
            sockaddr_in bound{};
            ASSERT_EQ(camera_.GetSockName(&bound), GX_S_OK);
            grabber_ = CreateGrabber(bound, Address("169.254.30.1", 0));
            ASSERT_TRUE(grabber_);
            ASSERT_EQ(grabber_->GetLocalAddress(&grabberAddress_), GX_S_OK);
            grabberAddress_.sin_addr.s_addr = inet_addr("169.254.30.1");
            ASSERT_EQ(pipe2(pipe_, O_NONBLOCK | O_CLOEXEC), 0);
            ASSERT_EQ(grabber_->RegisterEvent(pipe_), GX_S_OK);
            const uint32_t packetTimeout = 50;
            ASSERT_EQ(grabber_->SetProperty(Gx::kPropertyPacketTimeout, &packetTimeout, 4), GX_S_OK);
            ASSERT_EQ(grabber_->Open(2, kImageSize, kPacketSize, 0, kExtendedIds ? 1 : 0), GX_S_OK);
        });
        for (std::vector<uint8_t>& buffer : buffers_) {
            buffer.assign(kImageSize, 0);
            Gx::StreamGrabber::AttachedBuffer* attached = nullptr;
            ASSERT_EQ(grabber_->AttachBuffer(nullptr, 0, buffer.data(), buffer.size(), nullptr, 0, &buffer, &attached),
                      GX_S_OK);
            ASSERT_EQ(attached->Queue(), GX_S_OK);
            attached_.push_back(attached);
        }
    }

    void TearDown() override {
        if (grabber_)
            grabber_->Close();
        for (Gx::StreamGrabber::AttachedBuffer* attached : attached_)
            attached->Detach();
        grabber_.reset();
        for (int fd : pipe_)
            if (fd >= 0)
                close(fd);
    }

    std::vector<uint8_t> ImageBytes(uint64_t block, uint32_t id) const {
        std::vector<uint8_t> bytes;
        for (uint64_t i = uint64_t{id - 1} * kBytesPerPacket; i < uint64_t{id} * kBytesPerPacket && i < kImageSize; ++i)
            bytes.push_back(ImageByte(block, i));
        return bytes;
    }

    Packet PayloadPacket(uint64_t block, uint32_t id) {
        return MakePacket(kExtendedIds, 0, block, kPayload, id, ImageBytes(block, id));
    }

    // The camera's block after `block`: standard ids skip 0 at the wrap.
    uint64_t Following(uint64_t block) const { return kExtendedIds || block < 0xFFFF ? block + 1 : 1; }

    void Send(GxImp::Socket& from, const Packet& packet) {
        ASSERT_EQ(from.SendTo(packet.bytes.data(), packet.bytes.size(), AsSockaddr(grabberAddress_),
                              sizeof grabberAddress_, nullptr),
                  GX_S_OK);
    }

    // Sends `packets` as one datagram the system splits into them again, as a network card
    // that merges datagrams of one sender hands them on: a socket that takes merged
    // datagrams receives them at once. All but the last must be of one size.
    void SendMerged(GxImp::Socket& from, const std::vector<Packet>& packets) {
        std::vector<uint8_t> bytes;
        for (const Packet& packet : packets)
            bytes.insert(bytes.end(), packet.bytes.begin(), packet.bytes.end());
        iovec data{bytes.data(), bytes.size()};
        alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(uint16_t))] = {};
        msghdr message{};
        message.msg_name = &grabberAddress_;
        message.msg_namelen = sizeof grabberAddress_;
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* segment = CMSG_FIRSTHDR(&message);
        segment->cmsg_level = SOL_UDP;
        segment->cmsg_type = UDP_SEGMENT;
        segment->cmsg_len = CMSG_LEN(sizeof(uint16_t));
        const auto segmentSize = static_cast<uint16_t>(packets.front().bytes.size());
        std::memcpy(CMSG_DATA(segment), &segmentSize, sizeof segmentSize);
        ASSERT_EQ(sendmsg(from.Descriptor(), &message, 0), static_cast<ssize_t>(bytes.size())) << strerror(errno);
    }

    void SendFrame(uint64_t block, const std::vector<uint32_t>& skipped = {}) {
        Send(camera_, MakePacket(kExtendedIds, 0, block, kLeader, 0, std::vector<uint8_t>(8, 1)));
        for (uint32_t id = 1; id <= kPayloadPackets; ++id)
            if (std::find(skipped.begin(), skipped.end(), id) == skipped.end())
                Send(camera_, PayloadPacket(block, id));
        Send(camera_, MakePacket(kExtendedIds, 0, block, kTrailer, kPayloadPackets + 1, std::vector<uint8_t>(8, 2)));
    }

    // Waits up to 5 s for a PACKETRESEND at the camera: its bytes and where it came from.
    void ReceiveResendRequest(std::array<uint8_t, 64>& request, sockaddr_in& source) {
        size_t received = 0;
        socklen_t sourceSize = sizeof source;
        ASSERT_EQ(camera_.ReceiveFrom(request.data(), request.size(), 5000, reinterpret_cast<sockaddr*>(&source),
                                      &sourceSize, &received),
                  GX_S_OK);
        ASSERT_EQ(received, GxImp::kPacketResendSize);
    }

    // Waits on the grab-event pipe, as the data stream does, and takes the buffer.
    GxGrabResult Retrieve(std::vector<uint8_t>** buffer) {
        pollfd readable{pipe_[0], POLLIN, 0};
        EXPECT_EQ(poll(&readable, 1, 5000), 1) << "no finished buffer within 5 s";
        GxGrabResult result{};
        void* context = nullptr;
        EXPECT_EQ(grabber_->RetrieveBuffer(&context, &result), GX_S_OK);
        *buffer = static_cast<std::vector<uint8_t>*>(context);
        return result;
    }

    void ExpectImage(const std::vector<uint8_t>& buffer, uint64_t block) {
        std::vector<uint8_t> expected;
        for (uint32_t id = 1; id <= kPayloadPackets; ++id) {
            const std::vector<uint8_t> part = ImageBytes(block, id);
            expected.insert(expected.end(), part.begin(), part.end());
        }
        EXPECT_EQ(buffer, expected);
    }

    // The next finished buffer holds the whole image of `block`; with `requeue` it goes
    // back to the grabber, as a consumer's buffer does.
    void ExpectCompleteImage(uint64_t block, bool requeue = false) {
        std::vector<uint8_t>* buffer = nullptr;
        const GxGrabResult result = Retrieve(&buffer);
        EXPECT_EQ(result.status, GX_S_OK);
        EXPECT_EQ(result.blockId, block);
        ASSERT_NE(buffer, nullptr);
        ExpectImage(*buffer, block);
        if (requeue) {
            ASSERT_EQ(attached_.at(static_cast<size_t>(buffer - buffers_.data()))->Queue(), GX_S_OK);
        }
    }

    // A grab in which one datagram from the camera's own address and port, in the middle
    // of a frame, names a block `ahead` blocks beyond it: every frame still arrives whole,
    // the next ones at once, and only the forged packet counts as failed.
    void ExpectGrabUntouchedByAForgedPacket(uint64_t first, uint64_t ahead) {
        SendFrame(first);
        ASSERT_NO_FATAL_FAILURE(ExpectCompleteImage(first, true));
        const uint64_t forgedIn = Following(first);
        Send(camera_, MakePacket(kExtendedIds, 0, forgedIn, kLeader, 0, std::vector<uint8_t>(8, 1)));
        Send(camera_, PayloadPacket(forgedIn, 1));
        Send(camera_, MakePacket(kExtendedIds, 0, forgedIn + ahead, kPayload, 2,
                                 std::vector<uint8_t>(kBytesPerPacket, 0xEE)));
        for (uint32_t id = 2; id <= kPayloadPackets; ++id)
            Send(camera_, PayloadPacket(forgedIn, id));
        Send(camera_, MakePacket(kExtendedIds, 0, forgedIn, kTrailer, kPayloadPackets + 1, std::vector<uint8_t>(8, 2)));
        ASSERT_NO_FATAL_FAILURE(ExpectCompleteImage(forgedIn, true));
        uint64_t block = forgedIn;
        for (int frame = 0; frame < 4; ++frame) {
            block = Following(block);
            SendFrame(block);
            ASSERT_NO_FATAL_FAILURE(ExpectCompleteImage(block, true));
        }
        EXPECT_EQ(GetU32(*grabber_, Gx::kPropertyFailedPacketCount), 1u);
        EXPECT_EQ(GetU32(*grabber_, Gx::kPropertyFailedBufferCount), 0u);
        EXPECT_EQ(GetU32(*grabber_, Gx::kPropertyBufferUnderrunCount), 0u);
    }

    std::unique_ptr<gx_test::NetworkNamespace> lab_;
    GxImp::Socket camera_;
    GxImp::Socket stranger_;
    GxImp::Socket impostor_;  // the camera's address, another port
    GrabberPtr grabber_;
    sockaddr_in grabberAddress_{};
    int pipe_[2] = {-1, -1};
    std::array<std::vector<uint8_t>, 2> buffers_;
    std::vector<Gx::StreamGrabber::AttachedBuffer*> attached_;
};

TEST_F(StreamGrabberNetwork, FrameArrivesByteForByteAndStrangersAreIgnored) {
    // A stranger's leader and payload for the same block come first; they must not count.
    Send(stranger_, MakePacket(false, 0, 1, kLeader, 0, std::vector<uint8_t>(8, 1)));
    Send(stranger_, MakePacket(false, 0, 1, kPayload, 1, std::vector<uint8_t>(1000, 0xEE)));
    SendFrame(1);
    std::vector<uint8_t>* buffer = nullptr;
    const GxGrabResult result = Retrieve(&buffer);
    EXPECT_EQ(result.status, GX_S_OK);
    EXPECT_EQ(result.blockId, 1u);
    EXPECT_EQ(result.payloadBytes, kImageSize);
    ASSERT_NE(buffer, nullptr);
    ExpectImage(*buffer, 1);
    EXPECT_EQ(GetU32(*grabber_, Gx::kPropertyTotalPacketCount), kPayloadPackets + 2);
}

TEST_F(StreamGrabberNetwork, OnceTheSourcePortIsKnownOtherPortsOfTheCameraAreIgnored) {
    lab_->Run([&] {
        const sockaddr_in cameraAddress = Address("169.254.30.2", 0);
        ASSERT_EQ(impostor_.OpenAndBind(AsSockaddr(cameraAddress), sizeof cameraAddress), GX_S_OK);
    });
    sockaddr_in camera{};
    ASSERT_EQ(camera_.GetSockName(&camera), GX_S_OK);
    // The data stream sends its firewall traversals to the camera's stream source port.
    auto* traversal = dynamic_cast<Gx::FirewallTraversalCallback*>(grabber_.get());
    ASSERT_NE(traversal, nullptr);
    ASSERT_EQ(traversal->SendFirewallTraversalPacket(ntohs(camera.sin_port)), GX_S_OK);
    Send(impostor_, MakePacket(false, 0, 1, kLeader, 0, std::vector<uint8_t>(8, 1)));
    Send(impostor_, MakePacket(false, 0, 1, kPayload, 1, std::vector<uint8_t>(1000, 0xEE)));
    SendFrame(1);
    ASSERT_NO_FATAL_FAILURE(ExpectCompleteImage(1));
    EXPECT_EQ(GetU32(*grabber_, Gx::kPropertyTotalPacketCount), kPayloadPackets + 2);
}

TEST_F(StreamGrabberNetwork, CutDatagramIsNeverCountedAsComplete) {
    const uint32_t off = 0;
    ASSERT_EQ(grabber_->SetProperty(Gx::kPropertyEnableResend, &off, 4), GX_S_OK);
    Send(camera_, MakePacket(false, 0, 1, kLeader, 0, std::vector<uint8_t>(8, 1)));
    Send(camera_, PayloadPacket(1, 1));
    // Longer than the receive slot: the receive cuts it.
    Send(camera_, MakePacket(false, 0, 1, kPayload, 2,
                             std::vector<uint8_t>(GxImp::CStreamGrabberSocket::kReceiveSlotPayload + 64, 0xEE)));
    for (uint32_t id = 3; id <= kPayloadPackets; ++id)
        Send(camera_, PayloadPacket(1, id));
    Send(camera_, MakePacket(false, 0, 1, kTrailer, kPayloadPackets + 1, std::vector<uint8_t>(8, 2)));
    std::vector<uint8_t>* buffer = nullptr;
    const GxGrabResult result = Retrieve(&buffer);
    EXPECT_EQ(result.status, GX_E_BUFFER_INCOMPLETE);
    ASSERT_NE(buffer, nullptr);
    const std::vector<uint8_t> secondPacket(buffer->begin() + 1000, buffer->begin() + 2000);
    EXPECT_NE(secondPacket, std::vector<uint8_t>(1000, 0xEE));
}

// Packets larger than the usual receive slot arrive whole instead of being cut short.
class StreamGrabberLargePackets : public StreamGrabberNetwork {
protected:
    StreamGrabberLargePackets() : StreamGrabberNetwork(36 + 20000, 2 * 20000) {}
};

TEST_F(StreamGrabberLargePackets, FrameArrivesByteForByte) {
    SendFrame(3);
    ASSERT_NO_FATAL_FAILURE(ExpectCompleteImage(3));
}

// An oversized datagram spills beyond its receive slot: it is refused by its length and
// counted as failed, and the packets received with it arrive untouched.
TEST_F(StreamGrabberNetwork, OversizedPacketIsRefusedAndItsNeighboursArriveWhole) {
    Send(camera_, MakePacket(false, 0, 1, kLeader, 0, std::vector<uint8_t>(8, 1)));
    Send(camera_, MakePacket(false, 0, 1, kPayload, 2, std::vector<uint8_t>(3 * kBytesPerPacket, 0xEE)));
    for (uint32_t id = 1; id <= kPayloadPackets; ++id)
        Send(camera_, PayloadPacket(1, id));
    Send(camera_, MakePacket(false, 0, 1, kTrailer, kPayloadPackets + 1, std::vector<uint8_t>(8, 2)));
    ASSERT_NO_FATAL_FAILURE(ExpectCompleteImage(1));
    EXPECT_EQ(GetU32(*grabber_, Gx::kPropertyFailedPacketCount), 1u);
    EXPECT_EQ(GetU32(*grabber_, Gx::kPropertyTotalPacketCount), kPayloadPackets + 3);
}

// A frame of several receive batches sent back to back: batches end inside the frame.
class StreamGrabberManyPackets : public StreamGrabberNetwork {
protected:
    StreamGrabberManyPackets()
        : StreamGrabberNetwork(36 + 1000, 3 * GxImp::CStreamGrabberSocket::kReceiveBatch * 1000 + 500) {}
};

TEST_F(StreamGrabberManyPackets, FrameArrivesByteForByte) {
    SendFrame(5);
    ASSERT_NO_FATAL_FAILURE(ExpectCompleteImage(5));
    EXPECT_EQ(GetU32(*grabber_, Gx::kPropertyTotalPacketCount), kPayloadPackets + 2);
}

// Datagrams merged on the way arrive in one receive; each is still its own packet, and a
// stranger's merge for the same block is left out whole.
TEST_F(StreamGrabberManyPackets, MergedDatagramsArriveByteForByte) {
    const int segmentSize = 0;  // asks only whether the system segments at all
    if (setsockopt(camera_.Descriptor(), SOL_UDP, UDP_SEGMENT, &segmentSize, sizeof segmentSize) != 0)
        GTEST_SKIP() << "this system cannot send segmented datagrams: " << strerror(errno);
    SendMerged(stranger_, {MakePacket(false, 0, 5, kPayload, 1, std::vector<uint8_t>(kBytesPerPacket, 0xEE)),
                           MakePacket(false, 0, 5, kPayload, 2, std::vector<uint8_t>(kBytesPerPacket, 0xEE))});
    Send(camera_, MakePacket(false, 0, 5, kLeader, 0, std::vector<uint8_t>(8, 1)));
    // Merges of 40 (40 kB, within one IP packet); the last ends with the short packet.
    std::vector<Packet> merge;
    for (uint32_t id = 1; id <= kPayloadPackets; ++id) {
        merge.push_back(PayloadPacket(5, id));
        if (merge.size() == 40 || id == kPayloadPackets) {
            SendMerged(camera_, merge);
            merge.clear();
        }
    }
    Send(camera_, MakePacket(false, 0, 5, kTrailer, kPayloadPackets + 1, std::vector<uint8_t>(8, 2)));
    ASSERT_NO_FATAL_FAILURE(ExpectCompleteImage(5));
    EXPECT_EQ(GetU32(*grabber_, Gx::kPropertyTotalPacketCount), kPayloadPackets + 2);
}

TEST_F(StreamGrabberNetwork, ForgedPacketFarAheadCostsNoFrame) {
    ExpectGrabUntouchedByAForgedPacket(7, 1000);
}

// The forged block lies beyond the wrap of the 16-bit ids, and the camera's frames that
// follow cross it.
TEST_F(StreamGrabberNetwork, ForgedPacketFarAheadAcrossTheBlockIdWrapCostsNoFrame) {
    ExpectGrabUntouchedByAForgedPacket(0xFFFC, 1000);
}

class StreamGrabberExtendedIds : public StreamGrabberNetwork {
protected:
    StreamGrabberExtendedIds() : StreamGrabberNetwork(48 + 1000, 3500, true) {}
};

TEST_F(StreamGrabberExtendedIds, ForgedPacketFarAheadCostsNoFrame) {
    ExpectGrabUntouchedByAForgedPacket(0x100000000ull, uint64_t{1} << 40);
}

// A packet of a format no buffer takes, sent before the real packet of its id: the real
// one is stored and the frame completes.
TEST_F(StreamGrabberNetwork, PacketOfUnknownFormatLeavesTheRealPacketItsPlace) {
    Send(camera_, MakePacket(false, 0, 1, kLeader, 0, std::vector<uint8_t>(8, 1)));
    Send(camera_, PayloadPacket(1, 1));
    Send(camera_, MakePacket(false, 0, 1, 0x05, 2, std::vector<uint8_t>(kBytesPerPacket, 0xEE)));
    for (uint32_t id = 2; id <= kPayloadPackets; ++id)
        Send(camera_, PayloadPacket(1, id));
    Send(camera_, MakePacket(false, 0, 1, kTrailer, kPayloadPackets + 1, std::vector<uint8_t>(8, 2)));
    ASSERT_NO_FATAL_FAILURE(ExpectCompleteImage(1));
    EXPECT_EQ(GetU32(*grabber_, Gx::kPropertyFailedPacketCount), 1u);
}

TEST_F(StreamGrabberNetwork, LostPacketIsAskedForAndServed) {
    SendFrame(7, {2});
    std::array<uint8_t, 64> request{};
    sockaddr_in source{};
    ASSERT_NO_FATAL_FAILURE(ReceiveResendRequest(request, source));
    EXPECT_EQ(source.sin_port, grabberAddress_.sin_port);
    const std::vector<uint8_t> fixed(request.begin(), request.begin() + 6);
    EXPECT_EQ(fixed, (std::vector<uint8_t>{0x42, 0x00, 0x00, 0x40, 0x00, 0x0C}));
    EXPECT_NE(request[6] << 8 | request[7], 0);
    const std::vector<uint8_t> rest(request.begin() + 8, request.begin() + 20);
    EXPECT_EQ(rest, (std::vector<uint8_t>{0, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0, 2}));
    Send(camera_, PayloadPacket(7, 2));

    ASSERT_NO_FATAL_FAILURE(ExpectCompleteImage(7));
    EXPECT_GE(GetU32(*grabber_, Gx::kPropertyResendRequestCount), 1u);
}

// The receiver sleeps without a time-out only while no block is under way: a camera that
// falls silent in the middle of a frame still has the frame's tail asked for on the packet
// time-out, and the frame handed over once its retention passes.
TEST_F(StreamGrabberNetwork, FrameCutOffBySilenceIsAskedForAndHandedOverIncomplete) {
    Send(camera_, MakePacket(false, 0, 9, kLeader, 0, std::vector<uint8_t>(8, 1)));
    Send(camera_, PayloadPacket(9, 1));
    std::array<uint8_t, 64> request{};
    sockaddr_in source{};
    ASSERT_NO_FATAL_FAILURE(ReceiveResendRequest(request, source));
    // Block 9 from the packet after the last one received.
    const std::vector<uint8_t> blockAndFirst(request.begin() + 8, request.begin() + 16);
    EXPECT_EQ(blockAndFirst, (std::vector<uint8_t>{0, 0, 0, 9, 0, 0, 0, 2}));
    std::vector<uint8_t>* buffer = nullptr;
    const GxGrabResult result = Retrieve(&buffer);
    EXPECT_EQ(result.status, GX_E_BUFFER_INCOMPLETE);
    EXPECT_EQ(result.blockId, 9u);
}

}  // namespace
