// The message channel listener over real sockets in a namespace of the test's own:
//   listener 169.254.30.1, camera 169.254.30.2, another host 169.254.30.3.
#include "gx/MessageListener.h"

#include "NetworkNamespace.h"

#include "support/SocketAddress.h"
#include "support/UdpPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using test_support::Address;

constexpr uint16_t kEventCommand = 0x00C0;
constexpr uint16_t kEventDataCommand = 0x00C2;

// Builds an 8-byte header followed by payloadSize bytes of fill. Byte 0 is the key that WithoutKey
// clears, byte 1 a flag, then the command, the length and the request id, each big-endian.
// lengthField lets the header claim a length other than the real one, e.g. 12 payload bytes that
// claim 500.
std::vector<uint8_t> Request(uint16_t command, uint16_t requestId, size_t payloadSize, uint8_t fill = 0x5A,
                             std::optional<uint16_t> lengthField = std::nullopt) {
    std::vector<uint8_t> bytes(8 + payloadSize, fill);
    const uint16_t length = lengthField.value_or(static_cast<uint16_t>(payloadSize));
    bytes[0] = 0x42;
    bytes[1] = 0x01;
    bytes[2] = static_cast<uint8_t>(command >> 8);
    bytes[3] = static_cast<uint8_t>(command);
    bytes[4] = static_cast<uint8_t>(length >> 8);
    bytes[5] = static_cast<uint8_t>(length);
    bytes[6] = static_cast<uint8_t>(requestId >> 8);
    bytes[7] = static_cast<uint8_t>(requestId);
    return bytes;
}

std::vector<uint8_t> WithoutKey(std::vector<uint8_t> bytes) {
    bytes[0] = 0;
    return bytes;
}

using Peer = test_support::UdpPeer;

// The acknowledge the listener is expected to send: status 0, the answer command, length 0 and the
// acknowledged id, all big-endian; for an event with id 7 that is 00 00 00 C1 00 00 00 07.
std::vector<uint8_t> Ack(uint16_t answer, uint16_t ackId) {
    return {0, 0, static_cast<uint8_t>(answer >> 8), static_cast<uint8_t>(answer), 0, 0,
            static_cast<uint8_t>(ackId >> 8), static_cast<uint8_t>(ackId)};
}

class MessageListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ns_ = std::make_unique<gx_test::NetworkNamespace>();
        if (!ns_->Unavailable().empty())
            GTEST_SKIP() << ns_->Unavailable();
        // ml1 carries both the camera's and the other host's address, so two peers on one link can
        // reach the listener from different sources.
        for (const char* command :
             {"ip link add ml0 type veth peer name ml1", "ip addr add 169.254.30.1/24 dev ml0",
              "ip addr add 169.254.30.2/24 dev ml1", "ip addr add 169.254.30.3/24 dev ml1", "ip link set ml0 up",
              "ip link set ml1 up"})
            ASSERT_EQ(ns_->Shell(command), 0) << command;
        // The peers and the listener are made on the namespace's worker, so their sockets belong
        // to that namespace even when the test thread uses them later.
        ns_->Run([this] {
            camera_ = std::make_unique<Peer>("169.254.30.2");
            stranger_ = std::make_unique<Peer>("169.254.30.3");
            const sockaddr_in device = Address("169.254.30.2", 3956);
            // Port 0 lets the kernel choose the listener's port; GetLocalAddress then gives the
            // real one, which every send in these tests targets.
            const sockaddr_in local = Address("169.254.30.1", 0);
            ASSERT_EQ(GxCreateMessageListener(&device, &local, &listener_), GX_S_OK);
        });
        ASSERT_TRUE(listener_);
        ASSERT_EQ(listener_->GetLocalAddress(&listenerAddress_), GX_S_OK);
        // The listener is handed a non-blocking pipe before Start; PipeReadable polls its read end
        // to see whether messages wait.
        ASSERT_EQ(::pipe2(pipe_, O_NONBLOCK | O_CLOEXEC), 0);
        listener_->SetWaitObject(pipe_);
        ASSERT_EQ(listener_->Start(Gx::kDefaultMessageSlots), GX_S_OK);
    }
    void TearDown() override {
        if (listener_) {
            EXPECT_EQ(listener_->Stop(), GX_S_OK);
        }
        listener_.reset();
        // pipe_ starts as -1, so a SetUp that ended before pipe2 leaves nothing to close.
        for (int fd : pipe_)
            if (fd >= 0)
                ::close(fd);
    }
    // Sends one event from the camera and returns its acknowledge.
    std::optional<std::vector<uint8_t>> SendEvent(uint16_t requestId, size_t payloadSize = 16) {
        camera_->Send(Request(kEventCommand, requestId, payloadSize), listenerAddress_);
        return camera_->Receive();
    }
    bool PipeReadable() {
        pollfd ready{pipe_[0], POLLIN, 0};
        // A zero time-out makes poll report the current state without waiting.
        return ::poll(&ready, 1, 0) == 1;
    }
    size_t Drain() {
        size_t messages = 0;
        uint8_t buffer[Gx::kMessageSlotSize];
        // GX_S_OK ends once the queue is empty; a null length pointer is accepted.
        while (listener_->GetMessage(buffer, sizeof buffer, nullptr) == GX_S_OK)
            ++messages;
        return messages;
    }

    std::unique_ptr<gx_test::NetworkNamespace> ns_;
    std::unique_ptr<Peer> camera_;
    std::unique_ptr<Peer> stranger_;
    std::unique_ptr<Gx::MessageListener> listener_;
    sockaddr_in listenerAddress_{};
    int pipe_[2] = {-1, -1};
};

TEST_F(MessageListenerTest, ARepeatedRequestIsAcknowledgedAgainAndQueuedOnce) {
    // Id 7 twice: both copies are answered alike, yet only one message is queued.
    EXPECT_EQ(SendEvent(7), Ack(0x00C1, 7));
    EXPECT_EQ(SendEvent(7), Ack(0x00C1, 7));
    camera_->Send(Request(kEventDataCommand, 8, 40), listenerAddress_);
    EXPECT_EQ(camera_->Receive(), Ack(0x00C3, 8));

    uint8_t buffer[Gx::kMessageSlotSize];
    size_t length = 0;
    ASSERT_EQ(listener_->GetMessage(buffer, sizeof buffer, &length), GX_S_OK);
    // 8 header bytes plus 16 payload bytes give 24; byte 7 is the low byte of the id.
    EXPECT_EQ(length, 24u);
    EXPECT_EQ(buffer[7], 7);
    EXPECT_TRUE(PipeReadable());  // one more is queued
    // The event-data message is 48 bytes (8 + 40), but only 16 fit; byte 3 is the low byte of its
    // command.
    ASSERT_EQ(listener_->GetMessage(buffer, 16, &length), GX_S_OK);
    EXPECT_EQ(length, 16u);  // cut to the caller's buffer
    EXPECT_EQ(buffer[3], 0xC2);
    EXPECT_FALSE(PipeReadable());
    // GX_S_FALSE, not an error, marks an empty queue.
    EXPECT_EQ(listener_->GetMessage(buffer, sizeof buffer, &length), GX_S_FALSE);
}

TEST_F(MessageListenerTest, AFullPoolStillAcknowledgesButDropsTheEvent) {
    // One event more than the pool holds, and every one is still acknowledged.
    for (uint16_t id = 1; id <= Gx::kDefaultMessageSlots + 1; ++id)
        ASSERT_EQ(SendEvent(id), Ack(0x00C1, id)) << id;
    EXPECT_TRUE(PipeReadable());
    uint8_t first[Gx::kMessageSlotSize];
    ASSERT_EQ(listener_->GetMessage(first, sizeof first, nullptr), GX_S_OK);
    EXPECT_EQ(first[7], 1);  // oldest first
    // One taken plus kDefaultMessageSlots - 1 drained: exactly a pool's worth came out, so one
    // event was dropped.
    EXPECT_EQ(Drain(), Gx::kDefaultMessageSlots - 1);
    EXPECT_FALSE(PipeReadable());
}

// Neither acknowledged nor queued; a later event of the camera shows the listener went on.
TEST_F(MessageListenerTest, RequestsItMustNotServeAreIgnored) {
    struct Case {
        const char* what;
        bool fromCamera;
        std::vector<uint8_t> request;
    };
    const Case cases[] = {
        {"an event from another host", false, Request(kEventCommand, 21, 16)},
        {"a register read", true, Request(0x0080, 22, 4)},
        {"a stop request from the network", true, Request(0x00FE, 0, 0)},
        {"a datagram without the GVCP key", true, WithoutKey(Request(kEventCommand, 23, 16))},
    };
    // Ids from 101 on stay clear of the ids 21 to 23 in the cases, so the follow-up event is never
    // taken for a repeat.
    uint16_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        (c.fromCamera ? camera_ : stranger_)->Send(c.request, listenerAddress_);
        ++id;
        // Had the ignored request been answered, that answer would arrive first and this
        // comparison would fail.
        EXPECT_EQ(SendEvent(id), Ack(0x00C1, id));  // the first answer the camera sees
        EXPECT_FALSE(stranger_->Receive(0));
        // Only the follow-up event is queued.
        EXPECT_EQ(Drain(), 1u);
    }
}

TEST_F(MessageListenerTest, AShortDatagramCarriesNoBytesOfAnEarlierOne) {
    camera_->Send(Request(kEventCommand, 1, 200, 0xAA), listenerAddress_);
    ASSERT_TRUE(camera_->Receive());
    uint8_t buffer[Gx::kMessageSlotSize];
    size_t length = 0;
    ASSERT_EQ(listener_->GetMessage(buffer, sizeof buffer, &length), GX_S_OK);
    // 200 payload bytes of 0xAA plus the 8-byte header.
    EXPECT_EQ(length, 208u);

    // The same slot again: 20 bytes that claim 500.
    camera_->Send(Request(kEventCommand, 2, 12, 0x11, 500), listenerAddress_);
    ASSERT_TRUE(camera_->Receive());
    // With the buffer zeroed, any 0xAA byte past the new datagram would show data left from the
    // earlier one.
    std::fill(std::begin(buffer), std::end(buffer), 0);
    ASSERT_EQ(listener_->GetMessage(buffer, sizeof buffer, &length), GX_S_OK);
    // The length is the 20 bytes received (8 + 12), not the 500 the header claims; byte 19 is the
    // last one sent and byte 20 stays zero.
    EXPECT_EQ(length, 20u);
    EXPECT_EQ(buffer[19], 0x11);
    EXPECT_EQ(buffer[20], 0x00);
}

TEST_F(MessageListenerTest, FirewallTraversalSendsSixteenZeroBytesToTheCamera) {
    // Port 0 is rejected before anything is sent.
    EXPECT_EQ(listener_->SendFirewallTraversalPacket(0), GX_E_INVALID_PARAMETER);
    ASSERT_EQ(listener_->SendFirewallTraversalPacket(camera_->Port()), GX_S_OK);
    EXPECT_EQ(camera_->Receive(), std::vector<uint8_t>(16, 0));
}

TEST_F(MessageListenerTest, StopsAndStartsAgainWithAnEmptyPool) {
    ASSERT_EQ(SendEvent(1), Ack(0x00C1, 1));
    ASSERT_EQ(listener_->Stop(), GX_S_OK);
    uint8_t buffer[Gx::kMessageSlotSize];
    // Stop leaves the pool empty.
    EXPECT_EQ(listener_->GetMessage(buffer, sizeof buffer, nullptr), GX_S_FALSE);
    ASSERT_EQ(listener_->Start(2), GX_S_OK);
    // After the restart, with a pool of 2 slots, id 1 is queued again instead of being taken for a
    // repeat.
    EXPECT_EQ(SendEvent(1), Ack(0x00C1, 1));  // a new session: no saved acknowledge
    EXPECT_EQ(Drain(), 1u);
}

}  // namespace
