// The simulator over real UDP, in network namespaces made for each test: a host namespace
// with the test's clients and camera namespaces with camsim processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "BootstrapRegisters.h"
#include "CameraFeatures.h"
#include "GvcpClient.h"
#include "GvcpCodec.h"
#include "GvcpConstants.h"
#include "MakerRegisters.h"
#include "NetnsLab.h"
#include "UdpSocket.h"
#include "process/ChildProcess.h"
#include "paths/BuildTreePath.h"

namespace camsim {
namespace {

using namespace std::chrono_literals;
using namespace camsim_test;
using namespace bootstrap;

// True when a single line contains every part; parts spread over different lines do not match.
bool LogHas(const std::vector<std::string>& lines, const std::vector<std::string>& parts) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return std::all_of(parts.begin(), parts.end(), [&](const std::string& part) { return line.find(part) != std::string::npos; });
    });
}

class CamsimNetworkTest : public ::testing::Test {
protected:
    // Skips when the machine cannot host the namespaces, and otherwise builds a lab with two
    // camera namespaces.
    void SetUp() override {
        const std::string obstacle = NetworkTestObstacle();
        if (!obstacle.empty()) GTEST_SKIP() << obstacle;
        lab_ = std::make_unique<NetnsLab>(2);
    }

    // Each camera is held by a unique_ptr, so the returned reference stays valid when the vector
    // grows.
    CamsimProcess& StartCamera(int index, const std::vector<std::string>& arguments = {}) {
        cameras_.push_back(std::make_unique<CamsimProcess>(lab_->CameraNamespace(index), lab_->CameraAddress(index), arguments));
        return *cameras_.back();
    }
    // The camera's GVCP port at the address the lab gave camera index.
    Peer Camera(int index) const {
        Peer peer{0, gvcp::kPort};
        ParseIpv4(lab_->CameraAddress(index), peer.address);
        return peer;
    }
    static Peer Address(const char* text) {
        Peer peer{0, gvcp::kPort};
        ParseIpv4(text, peer.address);
        return peer;
    }

    std::unique_ptr<NetnsLab> lab_;
    // Declared after lab_ because members are destroyed in reverse order, so the camera processes
    // end before their namespaces go.
    std::vector<std::unique_ptr<CamsimProcess>> cameras_;  // ended before the lab goes
};

TEST_F(CamsimNetworkTest, DiscoveryIsAnsweredOnUnicastSubnetAndLimitedBroadcast) {
    StartCamera(0, {"--manufacturer", "Testmaker", "--serial", "SN-42", "--mac", "02:00:00:00:00:2a"});
    StartCamera(1, {"--serial", "SN-43"});
    ScopedNamespace host(lab_->HostNamespace());
    // Unicast reaches only camera 0; the subnet broadcast and the limited broadcast reach both
    // cameras.
    const std::pair<const char*, std::size_t> destinations[] = {
        {"169.254.10.2", 1}, {"169.254.10.255", 2}, {"255.255.255.255", 2}};
    for (auto [destination, cameras] : destinations) {
        auto answers = Discover(Address(destination), 300ms);
        ASSERT_EQ(answers.size(), cameras) << destination;
        // Sorting by source address puts camera 0 first, as the checks below expect.
        std::sort(answers.begin(), answers.end(),
                  [](const auto& a, const auto& b) { return a.from.address < b.from.address; });
        EXPECT_EQ(answers[0].from, Camera(0)) << "answers come from the GVCP port";
        EXPECT_EQ(answers[0].camera.identity.manufacturer, "Testmaker");
        EXPECT_EQ(answers[0].camera.identity.serialNumber, "SN-42");
        EXPECT_EQ(answers[0].camera.identity.mac[5], 0x2a);
        EXPECT_EQ(FormatIpv4(answers[0].camera.identity.ipAddress), "169.254.10.2");
        EXPECT_EQ(FormatIpv4(answers[0].camera.identity.subnetMask), "255.255.255.0");
        if (cameras == 2) {
            EXPECT_EQ(answers[1].camera.identity.serialNumber, "SN-43");
        }
    }
}

TEST_F(CamsimNetworkTest, SecondClientIsRefusedWhileTheFirstHoldsControl) {
    CamsimProcess& camera = StartCamera(0);
    ScopedNamespace host(lab_->HostNamespace());
    GvcpClient first(Camera(0)), second(Camera(0));

    // While the first client holds control, the second can still read the privilege register but
    // cannot write the width or take control.
    ASSERT_EQ(first.WriteRegisters({{kControlChannelPrivilege, kCcpControl}}).status, gvcp::status::kSuccess);
    const auto refused = second.WriteRegisters({{device_register::kWidth, 800}});
    ASSERT_TRUE(refused.answered);
    EXPECT_EQ(refused.status, gvcp::status::kAccessDenied);
    EXPECT_EQ(second.WriteRegisters({{kControlChannelPrivilege, kCcpControl}}).status, gvcp::status::kAccessDenied);
    const auto ccp = second.ReadRegisters({kControlChannelPrivilege});
    ASSERT_EQ(ccp.status, gvcp::status::kSuccess);
    EXPECT_EQ(ccp.values, std::vector<std::uint32_t>{kCcpControl});
    EXPECT_EQ(first.WriteRegisters({{device_register::kWidth, 800}}).status, gvcp::status::kSuccess);

    // Writing 0 gives control up, after which the second client's write succeeds.
    ASSERT_EQ(first.WriteRegisters({{kControlChannelPrivilege, 0}}).status, gvcp::status::kSuccess);
    EXPECT_EQ(second.WriteRegisters({{device_register::kWidth, 1024}}).status, gvcp::status::kSuccess);
    const std::string secondClient = "from=" + NetnsLab::HostAddress() + ":" + std::to_string(second.Local().port);
    // The refused width write of 800 (0x320) is logged under the second client's address and port.
    EXPECT_TRUE(LogHas(camera.LogLines(), {secondClient, "cmd=WRITEREG", "0x10000=0x320", "status=0x8006"}));
}

TEST_F(CamsimNetworkTest, ControlIsReleasedAfterTheHeartbeatTimeOutPassesInSilence) {
    CamsimProcess& camera = StartCamera(0);
    ScopedNamespace host(lab_->HostNamespace());
    GvcpClient first(Camera(0)), second(Camera(0));
    constexpr std::uint32_t kTimeoutMs = 1000;
    ASSERT_EQ(first.WriteRegisters({{kControlChannelPrivilege, kCcpControl}, {kHeartbeatTimeout, kTimeoutMs}}).status,
              gvcp::status::kSuccess);

    // Heartbeats, far more often than the time-out, keep control well past it.
    auto lastBeat = std::chrono::steady_clock::now();
    // Eight writes 150 ms apart span 1.2 s, past the 1000 ms time-out, while control is still
    // held.
    for (int i = 0; i < 8; ++i) {
        std::this_thread::sleep_for(150ms);
        lastBeat = std::chrono::steady_clock::now();
        ASSERT_EQ(first.WriteRegisters({{kHeartbeatTimeout, kTimeoutMs}}).status, gvcp::status::kSuccess);
    }
    EXPECT_EQ(second.WriteRegisters({{kControlChannelPrivilege, kCcpControl}}).status, gvcp::status::kAccessDenied);

    // In silence the camera lets go, not before the time-out has passed.
    const auto deadline = lastBeat + 10s;
    // Polls every 20 ms until the privilege reads 0, failing if that takes more than 10 s after
    // the last beat.
    while (second.ReadRegisters({kControlChannelPrivilege}).values != std::vector<std::uint32_t>{0}) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "control never released";
        std::this_thread::sleep_for(20ms);
    }
    // The release must come no sooner than the full time-out after the last beat, and the first
    // client has then lost control.
    EXPECT_GE(std::chrono::steady_clock::now() - lastBeat, std::chrono::milliseconds(kTimeoutMs));
    EXPECT_EQ(second.WriteRegisters({{kControlChannelPrivilege, kCcpControl}}).status, gvcp::status::kSuccess);
    EXPECT_EQ(first.WriteRegisters({{kHeartbeatTimeout, kTimeoutMs}}).status, gvcp::status::kAccessDenied);
    EXPECT_TRUE(LogHas(camera.LogLines(), {"released after heartbeat time-out"}));
}

// A fault command for the camera's control interface, the check run while it is active, and text
// its log must show.
struct FaultCase {
    const char* command;
    std::function<void(GvcpClient&, const Peer&)> check;
    const char* logged;  // what the request log says about the faulty request
};

TEST_F(CamsimNetworkTest, FaultInjectionDoesWhatItSays) {
    CamsimProcess& camera = StartCamera(0);
    ScopedNamespace host(lab_->HostNamespace());
    const FaultCase cases[] = {
        {"drop 1",
         [](GvcpClient& client, const Peer&) { EXPECT_FALSE(client.ReadRegisters({kVersion}).answered); },
         "ack=dropped"},
        {"status 0x8007",
         [](GvcpClient& client, const Peer&) {
             const auto write = client.WriteRegisters({{device_register::kHeight, 600}});
             EXPECT_TRUE(write.answered);
             EXPECT_EQ(write.status, gvcp::status::kBusy);
         },
         "forced status=0x8007"},
        {"silent on",
         [](GvcpClient& client, const Peer& camera) {
             EXPECT_FALSE(client.ReadRegisters({kVersion}).answered);
             EXPECT_TRUE(Discover(camera, 200ms).empty());
         },
         "ack=silent"},
        {"duplicate on",
         [](GvcpClient& client, const Peer&) {
             // A raw READREG with request id 0x77; collecting for 300 ms must bring back two
             // identical acks.
             const auto datagrams = client.SendAndCollect(gvcp::EncodeReadRegCmd(0x77, {kVersion}), 300ms);
             ASSERT_EQ(datagrams.size(), 2u);
             EXPECT_EQ(datagrams[0].bytes, datagrams[1].bytes);
         },
         "ack=duplicated"},
        {"delay 1 400",
         [](GvcpClient& client, const Peer&) {
             // With a 150 ms wait the 400 ms delayed ack is missed; the next request, given 1500
             // ms, must get its own answer.
             client.SetTimeout(150ms);
             EXPECT_FALSE(client.ReadRegisters({kVersion}).answered);
             client.SetTimeout(1500ms);
             EXPECT_TRUE(client.ReadRegisters({kVersion}).answered) << "the stale first ack is skipped";
         },
         "ack=delayed=400"},
    };
    // Each fault is set, checked, cleared, and followed by a normal read that must be answered, so
    // no fault outlives its case.
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.command);
        GvcpClient client(Camera(0));
        ASSERT_EQ(camera.Control(c.command), "ok");
        c.check(client, Camera(0));
        ASSERT_EQ(camera.Control("clear"), "ok");
        EXPECT_TRUE(client.ReadRegisters({kVersion}).answered);
        EXPECT_TRUE(LogHas(camera.LogLines(), {c.logged}));
    }
    // The forced busy status came with the write of height 600, and the height is still 480.
    EXPECT_EQ(GvcpClient(Camera(0)).ReadRegisters({device_register::kHeight}).values, std::vector<std::uint32_t>{480})
        << "a forced status has no effect";
    // "drop 2" is refused with a reply that starts with "error:".
    EXPECT_EQ(camera.Control("drop 2").rfind("error:", 0), 0u);
}

TEST_F(CamsimNetworkTest, FaultsFromTheCommandLineApplyFromTheStart) {
    StartCamera(0, {"--silent"});
    ScopedNamespace host(lab_->HostNamespace());
    EXPECT_TRUE(Discover(Camera(0), 300ms).empty());
}

TEST_F(CamsimNetworkTest, SlowRegisterIsAnsweredWithPendingAckFirst) {
    // Register 0x10014 is made to take 300 ms; pending acks are switched on before the slow write.
    StartCamera(0, {"--slow", "0x10014:300"});
    ScopedNamespace host(lab_->HostNamespace());
    GvcpClient client(Camera(0));
    ASSERT_EQ(client.WriteRegisters({{kGvcpConfiguration, gvcp_config::kPendingAckEnable}}).status, gvcp::status::kSuccess);

    const auto datagrams = client.SendAndCollect(gvcp::EncodeWriteRegCmd(0x55, {{device_register::kAcquisitionStart, 1}}), 700ms);
    ASSERT_EQ(datagrams.size(), 2u);
    // First a pending ack carrying 300 for request 0x55, then the write ack with status 0 and the
    // value 1.
    EXPECT_EQ(datagrams[0].bytes, gvcp::EncodePendingAck(0x55, 300));
    EXPECT_EQ(datagrams[1].bytes, gvcp::EncodeWriteAck(gvcp::kWriteRegAck, 0, 0x55, 1));
}

TEST_F(CamsimNetworkTest, MalformedDatagramsAreDroppedAndServingGoesOn) {
    CamsimProcess& camera = StartCamera(0);
    ScopedNamespace host(lab_->HostNamespace());
    GvcpClient client(Camera(0));
    // A 3-byte datagram, 1500 bytes of 0x42, and a READMEM with request id 9 whose length field
    // claims 0xFFFF bytes that are not there.
    const std::vector<std::vector<std::uint8_t>> junk{
        {0x01, 0x02, 0x03}, std::vector<std::uint8_t>(1500, 0x42), {0x42, 0x01, 0x00, 0x84, 0xFF, 0xFF, 0x00, 0x09}};
    for (const auto& datagram : junk) client.SendAndCollect(datagram, 50ms);
    const auto read = client.ReadRegisters({kVersion});
    ASSERT_TRUE(read.answered);
    // Serving goes on: the version read after the junk returns 0x00020000.
    EXPECT_EQ(read.values, std::vector<std::uint32_t>{0x00020000});
    EXPECT_TRUE(LogHas(camera.LogLines(), {"cmd=MALFORMED", "size=3"}));
    EXPECT_TRUE(LogHas(camera.LogLines(), {"cmd=READMEM", "req=9", "status=0x800E"}));
}

TEST_F(CamsimNetworkTest, SecondCameraOnAServedAddressFailsToStart) {
    CamsimProcess& camera = StartCamera(0);
    // `timeout` turns a second camera that wrongly keeps running into a failure, not a hang.
    const auto second =
        testing_support::RunProcess("/usr/bin/timeout", {"10", "/sbin/ip", "netns", "exec", lab_->CameraNamespace(0),
                                                         testing_support::BuildTreePath(CAMSIM_EXECUTABLE),
                                                         "--bind-address", lab_->CameraAddress(0)});
    // The second process must exit with code 1 and name the address and port it found already
    // served.
    EXPECT_EQ(second.exitCode, 1) << second.out << second.err;
    EXPECT_NE(second.err.find(lab_->CameraAddress(0) + ":3956 is already served"), std::string::npos) << second.err;

    ScopedNamespace host(lab_->HostNamespace());
    GvcpClient client(Camera(0));
    ASSERT_TRUE(client.ReadRegisters({kVersion}).answered);
    const std::string fromClient = "from=" + NetnsLab::HostAddress() + ":" + std::to_string(client.Local().port);
    EXPECT_TRUE(LogHas(camera.LogLines(), {fromClient, "cmd=READREG"})) << "the first camera still serves";
}

TEST_F(CamsimNetworkTest, AcknowledgesThatCannotBeSentAreLogged) {
    CamsimProcess& camera = StartCamera(0);
    // A host address the camera has no route back to; the camera must still accept what
    // comes from it, whatever the machine's reverse path filter default is.
    const std::string stranded = "169.254.20.1";
    // Gives the host namespace a /32 address on br0 that the camera has no route back to. Reverse
    // path filtering is switched off in the camera namespace so the camera still accepts requests
    // from that address.
    for (const auto& command : std::vector<std::vector<std::string>>{
             {"-n", lab_->HostNamespace(), "addr", "add", stranded + "/32", "dev", "br0"},
             {"netns", "exec", lab_->CameraNamespace(0), "sysctl", "-qw", "net.ipv4.conf.all.rp_filter=0",
              "net.ipv4.conf.vc.rp_filter=0"}}) {
        const auto result = testing_support::RunProcess("/sbin/ip", command);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    ScopedNamespace host(lab_->HostNamespace());
    Peer strandedLocal{0, 0};
    ParseIpv4(stranded, strandedLocal.address);
    // Bound to the stranded address, so the camera's acks to it fail to send; the other client is
    // an ordinary one.
    GvcpClient lost(Camera(0), strandedLocal);
    GvcpClient client(Camera(0));
    lost.SetTimeout(100ms);
    const std::string fromLost = "from=" + stranded + ":" + std::to_string(lost.Local().port);

    // At once: the camera serves requests in order, so once the client's later request
    // is answered the lost one's lines are written.
    EXPECT_FALSE(lost.ReadRegisters({kVersion}).answered);
    ASSERT_TRUE(client.ReadRegisters({kVersion}).answered);
    EXPECT_TRUE(LogHas(camera.LogLines(), {fromLost, "cmd=READREG req=1"}));
    EXPECT_TRUE(LogHas(camera.LogLines(), {"# t=", "ack of READREG req=1 to " + stranded, "not sent: sendto"}));

    // Held back: the lost acknowledge is due before the client's, so it has failed once
    // the client's arrives.
    ASSERT_EQ(camera.Control("delay 1 100"), "ok");
    EXPECT_FALSE(lost.ReadRegisters({kGvcpCapability}).answered);
    client.SetTimeout(2000ms);
    ASSERT_TRUE(client.ReadRegisters({kVersion}).answered);
    EXPECT_TRUE(LogHas(camera.LogLines(), {"# t=", "ack of READREG req=2 to " + stranded, "not sent: sendto"}));
}

TEST_F(CamsimNetworkTest, StrictCameraWithLittleEndianMakerRegisters) {
    StartCamera(0, {"--fault", "strict on", "--maker-registers", "little-endian", "--compression", "id=0102030405"});
    ScopedNamespace host(lab_->HostNamespace());
    GvcpClient client(Camera(0));
    const auto directory = client.ReadMemory(maker::kMakerDirectoryAddress, 40);
    ASSERT_EQ(directory.status, gvcp::status::kSuccess);
    EXPECT_EQ(std::vector<std::uint8_t>(directory.data.begin(), directory.data.begin() + 4),
              (std::vector<std::uint8_t>{0x93, 0x23, 0x5F, 0x4B}));
    // In strict mode a 5-byte read is refused with kBadAlignment, while an 8-byte read succeeds
    // padded with zeros.
    EXPECT_EQ(client.ReadMemory(maker::kIdentificationAddress, 5).status, gvcp::status::kBadAlignment);
    EXPECT_EQ(client.ReadMemory(maker::kIdentificationAddress, 8).data,
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));
    // A request id of 0 is answered with kInvalidHeader.
    const auto zero = client.Transact(gvcp::EncodeReadRegCmd(0, {kVersion}), 0);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->header.status, gvcp::status::kInvalidHeader);
}

TEST_F(CamsimNetworkTest, MessageChannelRetriesUnansweredEventsAndLogsAcknowledges) {
    CamsimProcess& camera = StartCamera(0);
    ScopedNamespace host(lab_->HostNamespace());
    std::uint32_t hostAddress = 0;
    ParseIpv4(NetnsLab::HostAddress(), hostAddress);
    UniqueFd listener = OpenUdpSocket(Peer{hostAddress, 0}, BindOptions{});

    // Before a destination is written, events are refused with an explanation.
    EXPECT_EQ(camera.Control("event 0x9001"), "error: the host has not opened the message channel");
    GvcpClient client(Camera(0));
    // A 100 ms transmission time-out and 2 retries, so an unanswered event is sent three times.
    ASSERT_EQ(client.WriteRegisters({{kMessageChannelDestination, hostAddress},
                                     {kMessageChannelPort, LocalAddress(listener).port},
                                     {kMessageChannelTransmissionTimeout, 100},
                                     {kMessageChannelRetryCount, 2}})
                  .status,
              gvcp::status::kSuccess);

    // Unanswered: the first try and two retries, then the next queued event.
    ASSERT_EQ(camera.Control("event 0x9001"), "ok");
    ASSERT_EQ(camera.Control("event 0x9002"), "ok");
    int firstTries = 0;
    std::optional<Datagram> second;
    // Counts the tries of event 1 until the first datagram with another request id arrives, which
    // must be event 0x9002 with id 2.
    while (!second) {
        auto datagram = ReceiveDatagram(listener, 5s);
        ASSERT_TRUE(datagram) << "no event after " << firstTries << " tries";
        const auto command = gvcp::DecodeCommand(datagram->bytes.data(), datagram->bytes.size());
        ASSERT_TRUE(command);
        EXPECT_EQ(command->header.command, gvcp::kEventCmd);
        EXPECT_EQ(datagram->from.address, Camera(0).address);
        if (command->header.requestId == 1) ++firstTries;
        else second = std::move(datagram);
    }
    EXPECT_EQ(firstTries, 3);
    const auto event = gvcp::DecodeCommand(second->bytes.data(), second->bytes.size());
    EXPECT_EQ(event->header.requestId, 2);
    // The 16-byte payload holds the event id in bytes 2..3.
    ASSERT_EQ(event->payload.size(), 16u);
    EXPECT_EQ(event->payload[2], 0x90);  // event id 0x9002
    EXPECT_EQ(event->payload[3], 0x02);

    // Answered: the next event follows at once, as EVENTDATA with its data.
    ASSERT_EQ(camera.Control("eventdata 0x9003 0a0b0c"), "ok");
    // Acking event 2 lets the queued EVENTDATA go at once, with request id 3.
    SendDatagram(listener, second->from, gvcp::EncodeAck(0, gvcp::kEventAck, 2, {}));
    const auto third = ReceiveDatagram(listener, 5s);
    ASSERT_TRUE(third);
    const auto data = gvcp::DecodeCommand(third->bytes.data(), third->bytes.size());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->header.command, gvcp::kEventDataCmd);
    EXPECT_EQ(data->header.requestId, 3);
    // Bytes 8..15 are copied from the received payload, so they are not checked; the data 0a 0b 0c
    // follows them.
    EXPECT_EQ(data->payload, (std::vector<std::uint8_t>{0, 0, 0x90, 0x03, 0xFF, 0xFF, 0, 0, data->payload[8],
                                                        data->payload[9], data->payload[10], data->payload[11],
                                                        data->payload[12], data->payload[13], data->payload[14],
                                                        data->payload[15], 0x0a, 0x0b, 0x0c}));
    // A schedule sends without further commands.
    SendDatagram(listener, third->from, gvcp::EncodeAck(0, gvcp::kEventDataAck, 3, {}));
    // A 20 ms schedule sends 0x9005 with the next request id, 4; "event-every 0 0" stops it.
    ASSERT_EQ(camera.Control("event-every 20 0x9005"), "ok");
    const auto scheduled = ReceiveDatagram(listener, 5s);
    ASSERT_TRUE(scheduled);
    const auto tick = gvcp::DecodeCommand(scheduled->bytes.data(), scheduled->bytes.size());
    ASSERT_TRUE(tick);
    EXPECT_EQ(tick->header.requestId, 4);
    EXPECT_EQ(tick->payload.at(3), 0x05);
    ASSERT_EQ(camera.Control("event-every 0 0"), "ok");

    const auto lines = camera.LogLines();
    // The log must show event 1 given up unanswered and the EVENT_ACK for event 2 accepted.
    EXPECT_TRUE(LogHas(lines, {"EVENT req=1", "unacknowledged, given up"}));
    EXPECT_TRUE(LogHas(lines, {"answer=EVENT_ACK ack=2 status=0x0000 accepted"}));
}

// A host that lets events through a firewall sends to the port MCSP names: it must be the
// one the events come from.
TEST_F(CamsimNetworkTest, MessageChannelSourcePortIsTheOneEventsComeFrom) {
    CamsimProcess& camera = StartCamera(0);
    ScopedNamespace host(lab_->HostNamespace());
    std::uint32_t hostAddress = 0;
    ParseIpv4(NetnsLab::HostAddress(), hostAddress);
    UniqueFd listener = OpenUdpSocket(Peer{hostAddress, 0}, BindOptions{});
    GvcpClient client(Camera(0));
    ASSERT_EQ(client.WriteRegisters({{kMessageChannelDestination, hostAddress},
                                     {kMessageChannelPort, LocalAddress(listener).port}})
                  .status,
              gvcp::status::kSuccess);
    // The source port register must be nonzero once the channel is set, and it must match the port
    // the event is sent from.
    const auto sourcePort = client.ReadRegisters({kMessageChannelSourcePort});
    ASSERT_EQ(sourcePort.status, gvcp::status::kSuccess);
    ASSERT_EQ(sourcePort.values.size(), 1u);
    EXPECT_NE(sourcePort.values[0], 0u);

    ASSERT_EQ(camera.Control("event 0x9001"), "ok");
    const auto event = ReceiveDatagram(listener, 5s);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->from.port, sourcePort.values[0]);
}

}  // namespace
}  // namespace camsim
