// The camera event stream: message decoding, and the channel's life against a recording
// control channel with a real listener in a namespace of the test's own:
//   host 169.254.31.1, camera 169.254.31.2.
#include "gev/CameraEventStreamGEV.h"

#include "RecordingControlChannel.h"
#include "api/HandleRegistry.h"
#include "api/LastError.h"
#include "framework/EventFeatureDevEvent.h"
#include "../gx/NetworkNamespace.h"

#include "support/SocketAddress.h"
#include "support/UdpPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::Address;

using gev_test::RecordingControlChannel;

// Tests the GigE Vision event stream in two parts: decoding of EVENT and EVENTDATA messages on a
// bare stream, then the full path in a fixture. In that path the camera peer sends a message to
// the listener address that the stream handed to the recording control channel. The stream
// acknowledges the message and queues it, and the consumer reads it back through the event
// registered for remote-device events. The fixture builds a veth pair inside a private network
// namespace and opens the stream there, so each test only registers, delivers and reads. kWaitMs
// bounds every wait for an acknowledge or a queued event.
constexpr int kWaitMs = 5000;
constexpr uint16_t kEventCommand = 0x00C0;
constexpr uint16_t kEventDataCommand = 0x00C2;
constexpr uint32_t kMessageSourcePort = 0x0B1C;

// A GVCP EVENT or EVENTDATA request carrying one event item.
std::vector<uint8_t> EventMessage(uint16_t command, uint16_t requestId, uint16_t eventId,
                                  const std::vector<uint8_t>& data = {}) {
    // The message is an 8-byte GVCP header followed by a 16-byte event item, and any data starts
    // at byte 24. The length field counts everything after the header: EVENTDATA with four data
    // bytes gives a 28-byte vector and a length of 20. Bytes 8-9 and 12-23 stay zero. The event id
    // goes big-endian into bytes 10-11, so 0x0102 becomes 0x01, 0x02, which the decoder reads back
    // as 258.
    std::vector<uint8_t> bytes(24 + data.size(), 0);
    const size_t length = 16 + data.size();
    bytes[0] = 0x42;
    bytes[1] = 0x01;  // acknowledge wanted
    bytes[2] = static_cast<uint8_t>(command >> 8);
    bytes[3] = static_cast<uint8_t>(command);
    bytes[4] = static_cast<uint8_t>(length >> 8);
    bytes[5] = static_cast<uint8_t>(length);
    bytes[6] = static_cast<uint8_t>(requestId >> 8);
    bytes[7] = static_cast<uint8_t>(requestId);
    bytes[10] = static_cast<uint8_t>(eventId >> 8);
    bytes[11] = static_cast<uint8_t>(eventId);
    for (size_t i = 0; i < data.size(); ++i)
        bytes[24 + i] = data[i];
    return bytes;
}

// The camera's end: sends events and hears acknowledges and firewall-traversal packets.
class CameraPeer : public test_support::UdpPeer {
public:
    // The peer must be built inside the namespace (see SetUp) so that it can bind the camera end's
    // address.
    CameraPeer() : UdpPeer("169.254.31.2") {}
    // Sends the event and waits for its acknowledge: the listener has handled it then.
    bool Deliver(const std::vector<uint8_t>& message, const sockaddr_in& to) {
        Send(message, to);
        const auto ack = Receive(kWaitMs);
        // An acknowledge counts only if it is exactly 8 bytes and echoes the request id in bytes
        // 6-7. A stray or late acknowledge for another request therefore makes Deliver return
        // false.
        return ack && ack->size() == 8 && (*ack)[6] == message[6] && (*ack)[7] == message[7];
    }
};

// Every accepted case must decode id 258 from bytes 10-11 and give the whole length as the size.
// The value comes back as an address inside the caller's own buffer. The rejected cases are a
// command that is neither EVENT nor EVENTDATA, a message one byte under the 24-byte minimum, and a
// wrong first byte.
TEST(CameraEventStreamDecoding, ReadsTheEventIdValueAndSizeOfEventAndEventDataMessages) {
    CCameraEventStreamGEV stream;
    struct Case {
        const char* name;
        std::vector<uint8_t> message;
        bool accepted;
    };
    std::vector<uint8_t> shortMessage = EventMessage(kEventCommand, 1, 0x0102);
    // Dropping the last byte leaves 23 bytes, one under the header plus event item.
    shortMessage.pop_back();
    std::vector<uint8_t> noKey = EventMessage(kEventCommand, 1, 0x0102);
    // Only the key byte differs from the accepted 24-byte EVENT case.
    noKey[0] = 0x43;
    const std::vector<Case> cases{
        {"EVENT of 24 bytes", EventMessage(kEventCommand, 1, 0x0102), true},
        {"EVENTDATA", EventMessage(kEventDataCommand, 1, 0x0102, {1, 2, 3}), true},
        {"command 0x00C4", EventMessage(0x00C4, 1, 0x0102), false},
        {"23 bytes", shortMessage, false},
        {"no GVCP key", noKey, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.accepted) {
            EXPECT_THROW(stream.GetEventData(ICameraEventStream::EVENT_DATA_SELECT_EVENT_ID, c.message.data(),
                                             c.message.size()),
                         std::runtime_error);
            continue;
        }
        EXPECT_EQ(stream.GetEventData(ICameraEventStream::EVENT_DATA_SELECT_EVENT_ID, c.message.data(),
                                      c.message.size()),
                  258u);
        // The expected value is a pointer to byte 8 of the message itself, so the decoder points
        // into the given buffer rather than copying the value.
        EXPECT_EQ(stream.GetEventData(ICameraEventStream::EVENT_DATA_SELECT_VALUE_ADDRESS, c.message.data(),
                                      c.message.size()),
                  reinterpret_cast<uintptr_t>(c.message.data() + 8));
        EXPECT_EQ(stream.GetEventData(ICameraEventStream::EVENT_DATA_SELECT_MESSAGE_SIZE, c.message.data(),
                                      c.message.size()),
                  c.message.size());
    }
    const std::vector<uint8_t> message = EventMessage(kEventCommand, 1, 7);
    try {
        // A selector outside the three known ones is refused with its own text, distinct from the
        // format error below.
        stream.GetEventData(3, message.data(), message.size());
        ADD_FAILURE() << "selector 3 accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unsupported EVENT_DATA type");
    }
    try {
        // The size argument is 23 while the buffer holds 24 bytes, so the length passed in is what
        // gets checked, and it fails as a format error.
        stream.GetEventData(2, message.data(), 23);
        ADD_FAILURE() << "23 bytes accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unsupported data format");
    }
    EXPECT_EQ(stream.GetEventSizeInfo(EVENT_SIZE_MAX), 576u);
    // 568 is 576 minus the 8-byte GVCP header, which is the room left for the event data.
    EXPECT_EQ(stream.GetEventSizeInfo(EVENT_INFO_DATA_SIZE_MAX), 568u);
    EXPECT_EQ(stream.GetEventSizeInfo(EVENT_EVENT_TYPE), 0u);
}

// Run on a stream that was never opened. Any type other than EVENT_REMOTE_DEVICE is refused as not
// implemented, while unregistering and reading report not initialized. The firewall traversal
// interval starts at 10000.
TEST(CameraEventStreamDecoding, RefusesOtherEventTypesAndReadsOnlyWhileOpen) {
    auto stream = std::make_shared<CCameraEventStreamGEV>();
    EVENT_HANDLE handle = nullptr;
    EXPECT_EQ(stream->RegisterEvent(EVENT_MODULE, &handle), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(stream->RegisterEvent(EVENT_NEW_BUFFER, &handle), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(stream->UnregisterEvent(EVENT_REMOTE_DEVICE), GC_ERR_NOT_INITIALIZED);
    std::array<uint8_t, 576> buffer{};
    size_t size = buffer.size();
    EXPECT_EQ(stream->ReadEventData(buffer.data(), &size), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(stream->GetNumInQueue(), 0);
    EXPECT_EQ(stream->GetFirewallTraversalInterval(), 10000u);
}

class CameraEventStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ns_ = std::make_unique<gx_test::NetworkNamespace>();
        // The namespace reports why it cannot be used, for example when privileges are missing,
        // and the fixture is skipped rather than failed.
        if (!ns_->Unavailable().empty())
            GTEST_SKIP() << ns_->Unavailable();
        // A veth pair whose two ends carry the host and camera addresses on one /24 link-local
        // subnet.
        for (const char* command :
             {"ip link add es0 type veth peer name es1", "ip addr add 169.254.31.1/24 dev es0",
              "ip addr add 169.254.31.2/24 dev es1", "ip link set es0 up", "ip link set es1 up"})
            ASSERT_EQ(ns_->Shell(command), 0) << command;
        ns_->Run([this] { camera_ = std::make_unique<CameraPeer>(); });
        // The recording channel answers reads of the message source port register with the camera
        // peer's port, so traversal packets reach the peer's socket.
        channel_.registers[kMessageSourcePort] = camera_->Port();
        stream_ = std::make_shared<CCameraEventStreamGEV>();
        GC_ERROR opened = GC_ERR_ERROR;
        ns_->Run([this, &opened] {
            // The camera is given port 3956, the standard GVCP port. The host port 0 lets the
            // system pick the listener's port, and opening inside the namespace binds the listener
            // there.
            opened = stream_->Open(&channel_, Address("169.254.31.2", 3956), Address("169.254.31.1", 0));
        });
        ASSERT_EQ(opened, GC_ERR_SUCCESS);
    }
    void TearDown() override {
        // stream_ stays null when SetUp skips before creating it.
        if (stream_)
            stream_->Close();
    }

    // The registered event as the consumer reaches it: through its handle.
    std::shared_ptr<IEvent> Register() {
        EVENT_HANDLE handle = nullptr;
        const GC_ERROR status = stream_->RegisterEvent(EVENT_REMOTE_DEVICE, &handle);
        EXPECT_EQ(status, GC_ERR_SUCCESS);
        if (status != GC_ERR_SUCCESS)
            return nullptr;
        // Going through the handle registry checks the handle the consumer would get. A registry
        // miss yields null, which the tests assert against.
        return HandleRegistry::Instance().FindEvent(HandleFromPointer(handle));
    }
    sockaddr_in Listener() {
        // The channel is also touched by the stream, so its fields are read under its mutex.
        std::lock_guard<std::mutex> guard(channel_.mutex);
        return channel_.messageDestination;
    }

    std::unique_ptr<gx_test::NetworkNamespace> ns_;
    std::unique_ptr<CameraPeer> camera_;
    RecordingControlChannel channel_;
    std::shared_ptr<CCameraEventStreamGEV> stream_;
};

TEST_F(CameraEventStreamTest, DeliversTheCamerasEventsThroughTheRegisteredEvent) {
    const std::shared_ptr<IEvent> event = Register();
    ASSERT_TRUE(event);
    {
        std::lock_guard<std::mutex> guard(channel_.mutex);
        EXPECT_TRUE(channel_.messageChannelOpen);
        // Registration opened the message channel with a 3000 ms time-out and one retry.
        EXPECT_EQ(channel_.messageTimeoutMs, 3000u);
        EXPECT_EQ(channel_.messageRetries, 1u);
    }
    EVENT_HANDLE second = nullptr;
    // Only one registration may exist at a time.
    EXPECT_EQ(stream_->RegisterEvent(EVENT_REMOTE_DEVICE, &second), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(stream_->GetNumInQueue(), 0);

    const std::vector<uint8_t> sent = EventMessage(kEventDataCommand, 1, 0x9001, {0xA1, 0xA2, 0xA3, 0xA4});
    // Deliver returns only after the acknowledge, and the listener has handled the event by then,
    // so the queue count below cannot race the delivery.
    ASSERT_TRUE(camera_->Deliver(sent, Listener()));
    EXPECT_EQ(stream_->GetNumInQueue(), 1);

    std::array<uint8_t, 576> record{};
    size_t size = record.size();
    ASSERT_EQ(event->GetData(record.data(), &size, kWaitMs), GC_ERR_SUCCESS);
    // The record is the whole 28-byte message, header included.
    ASSERT_EQ(size, sent.size());
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), record.begin()));
    EXPECT_EQ(stream_->GetNumInQueue(), 0);

    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    uint64_t numericId = 0;
    size_t infoSize = sizeof numericId;
    ASSERT_EQ(event->GetDataInfo(record.data(), size, EVENT_DATA_NUMID, &type, &numericId, &infoSize), GC_ERR_SUCCESS);
    EXPECT_EQ(numericId, 0x9001u);
    char idText[16] = {};
    infoSize = sizeof idText;
    // The text form of id 0x9001 is its four hex digits without a prefix.
    ASSERT_EQ(event->GetDataInfo(record.data(), size, EVENT_DATA_ID, &type, idText, &infoSize), GC_ERR_SUCCESS);
    EXPECT_STREQ(idText, "9001");
    // The value starts at byte 8 and ends with the message, never behind it.
    std::array<uint8_t, 576> value{};
    infoSize = value.size();
    ASSERT_EQ(event->GetDataInfo(record.data(), size, EVENT_DATA_VALUE, &type, value.data(), &infoSize),
              GC_ERR_SUCCESS);
    // 28 bytes minus the 8-byte header leaves 20 bytes of value.
    ASSERT_EQ(infoSize, sent.size() - 8);
    EXPECT_TRUE(std::equal(sent.begin() + 8, sent.end(), value.begin()));

    ASSERT_EQ(stream_->UnregisterEvent(EVENT_REMOTE_DEVICE), GC_ERR_SUCCESS);
    {
        std::lock_guard<std::mutex> guard(channel_.mutex);
        EXPECT_FALSE(channel_.messageChannelOpen);
    }
    size = record.size();
    // The old event no longer yields data, even with a zero wait.
    EXPECT_NE(event->GetData(record.data(), &size, 0), GC_ERR_SUCCESS);
    // A new registration starts afresh.
    const std::shared_ptr<IEvent> again = Register();
    ASSERT_TRUE(again);
    ASSERT_TRUE(camera_->Deliver(EventMessage(kEventCommand, 2, 0x0001), Listener()));
    size = record.size();
    EXPECT_EQ(again->GetData(record.data(), &size, kWaitMs), GC_ERR_SUCCESS);
}

TEST_F(CameraEventStreamTest, KeepsAHundredUnreadEventsUntilFlushed) {
    const std::shared_ptr<IEvent> event = Register();
    ASSERT_TRUE(event);
    // Request id and event id are both i. Each delivery waits for its own acknowledge, so all 105
    // have been handled before the queue is inspected.
    for (uint16_t i = 1; i <= 105; ++i)
        ASSERT_TRUE(camera_->Deliver(EventMessage(kEventCommand, i, i), Listener())) << i;
    EXPECT_EQ(stream_->GetNumInQueue(), 1);
    std::array<uint8_t, 576> record{};
    size_t size = record.size();
    ASSERT_EQ(stream_->ReadEventData(record.data(), &size), GC_ERR_SUCCESS);
    // The first read yields event id 1, the oldest message delivered.
    EXPECT_EQ(stream_->GetEventData(ICameraEventStream::EVENT_DATA_SELECT_EVENT_ID, record.data(), size), 1u);
    EXPECT_EQ(event->Flush(), GC_ERR_SUCCESS);
    EXPECT_EQ(stream_->GetNumInQueue(), 0);
    size = record.size();
    // After the flush nothing is left, so a zero wait times out.
    EXPECT_EQ(event->GetData(record.data(), &size, 0), GC_ERR_TIMEOUT);
}

TEST_F(CameraEventStreamTest, SendsFirewallTraversalPacketsToTheMessageSourcePortWhenAnnounced) {
    {
        std::lock_guard<std::mutex> guard(channel_.mutex);
        // The channel now reports that the camera announces a message source port.
        channel_.messageSourcePortAnnounced = true;
    }
    // An interval of 0 turns traversal off, so registering must not read the source port at all.
    stream_->SetFirewallTraversalInterval(0);
    ASSERT_TRUE(Register());
    {
        std::lock_guard<std::mutex> guard(channel_.mutex);
        EXPECT_TRUE(channel_.readAddresses.empty()) << "interval 0 reads no source port";
    }
    ASSERT_EQ(stream_->UnregisterEvent(EVENT_REMOTE_DEVICE), GC_ERR_SUCCESS);

    stream_->SetFirewallTraversalInterval(10000);
    ASSERT_TRUE(Register());
    // One 16-byte all-zero packet arrives right after registration, without waiting a full
    // interval.
    const auto packet = camera_->Receive();
    ASSERT_TRUE(packet);
    EXPECT_EQ(*packet, std::vector<uint8_t>(16, 0));
    std::lock_guard<std::mutex> guard(channel_.mutex);
    // The source port was read exactly once, for this second registration.
    EXPECT_EQ(channel_.readAddresses, std::vector<uint32_t>{kMessageSourcePort});
}

TEST_F(CameraEventStreamTest, AnUnreadableSourcePortLeavesNothingStartedAndARetryWorks) {
    {
        std::lock_guard<std::mutex> guard(channel_.mutex);
        channel_.messageSourcePortAnnounced = true;
        // Reads of the message source port register now fail.
        channel_.failReads.insert(kMessageSourcePort);
    }
    EVENT_HANDLE handle = nullptr;
    // The failure is reported as stored, and its code and text are fetched with CopyLastError.
    ASSERT_EQ(stream_->RegisterEvent(EVENT_REMOTE_DEVICE, &handle), GC_ERR_LAST_ERROR_STORED);
    GC_ERROR code = GC_ERR_SUCCESS;
    char text[1024] = {};
    size_t textSize = sizeof text;
    ASSERT_EQ(CopyLastError(&code, text, &textSize), GC_ERR_SUCCESS);
    EXPECT_EQ(code, GC_ERR_ERROR);
    // rfind with position 0 checks that the text starts with this prefix.
    EXPECT_EQ(std::string(text).rfind("failed to read MCSP needed to send firewall traversal packages: ", 0), 0u)
        << text;
    EXPECT_NE(std::string(text).find("(0xE1000007)"), std::string::npos) << text;
    {
        std::lock_guard<std::mutex> guard(channel_.mutex);
        // A failed registration leaves the message channel closed and nothing registered, so
        // unregistering finds nothing.
        EXPECT_FALSE(channel_.messageChannelOpen);
    }
    EXPECT_EQ(stream_->UnregisterEvent(EVENT_REMOTE_DEVICE), GC_ERR_NOT_INITIALIZED);

    // Registering again succeeds, sends a 16-byte traversal packet, and delivers events as usual.
    const std::shared_ptr<IEvent> event = Register();
    ASSERT_TRUE(event);
    const auto packet = camera_->Receive();
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->size(), 16u);
    ASSERT_TRUE(camera_->Deliver(EventMessage(kEventCommand, 3, 0x0042), Listener()));
    std::array<uint8_t, 576> record{};
    size_t size = record.size();
    EXPECT_EQ(event->GetData(record.data(), &size, kWaitMs), GC_ERR_SUCCESS);
}

TEST_F(CameraEventStreamTest, UnregisteringSucceedsWhenTheCameraCannotCloseAndWakesAWaiter) {
    const std::shared_ptr<IEvent> event = Register();
    ASSERT_TRUE(event);
    {
        std::lock_guard<std::mutex> guard(channel_.mutex);
        // Closing the message channel will now report a time-out on the camera side.
        channel_.closeMessageChannelStatus = GX_E_TIMEOUT;
    }
    GC_ERROR waited = GC_ERR_SUCCESS;
    std::thread waiter([&] {
        std::array<uint8_t, 576> record{};
        size_t size = record.size();
        // The waiter blocks with no time limit until data arrives or the event is shut down.
        waited = event->GetData(record.data(), &size, GENTL_INFINITE);
    });
    // Whether the waiter is already blocked or not, the shut-down event aborts it.
    EXPECT_EQ(stream_->UnregisterEvent(EVENT_REMOTE_DEVICE), GC_ERR_SUCCESS);
    waiter.join();
    // The aborted wait returns a failure, not data.
    EXPECT_NE(waited, GC_ERR_SUCCESS);
}

}  // namespace
