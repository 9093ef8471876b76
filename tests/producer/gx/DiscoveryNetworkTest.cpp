// Discovery over real links: a lab of namespaces (host bridge 169.254.10.1/24) with camera
// simulators in two subnets of one link, and a scripted responder for answers no camera
// would send.
#include "gx/Discovery.h"
#include "gx/DiscoveryJson.h"

#include "NetnsLab.h"
#include "NetworkNamespace.h"

#include "process/ChildProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using camsim_test::CamsimProcess;
using camsim_test::NetnsLab;
using camsim_test::ScopedNamespace;

// How long each discovery call waits for answers.
constexpr uint32_t kCollectMs = 1000;
constexpr const char* kIp = "/usr/sbin/ip";

// One callee call, kept as text: camera source address, serial, model, the adapter address
// reported to the callee, and its port in host order.
struct Answer {
    std::string source;
    std::string serial;
    std::string model;
    std::string adapter;
    uint16_t adapterPort;
};

// The address is in network order, as held in sin_addr, and comes out in dotted form.
std::string Text(in_addr_t address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// Records every answer it is given. It dereferences data, so these tests expect discovery never to
// pass it a null record.
class RecordingCallee final : public Gx::Enumerator::Callee {
public:
    GxStatus operator()(const sockaddr_in& source, const GxDeviceDiscoveryData* data,
                        const sockaddr_in& adapter) override {
        answers.push_back(Answer{Text(source.sin_addr.s_addr), Gx::FieldText(data->serialNumber),
                                 Gx::FieldText(data->modelName), Text(adapter.sin_addr.s_addr), ntohs(adapter.sin_port)});
        return GX_S_OK;
    }
    // Linear search by serial number; answer order is not relied on.
    bool Has(const std::string& serial) const {
        for (const Answer& answer : answers)
            if (answer.serial == serial)
                return true;
        return false;
    }
    std::vector<Answer> answers;
};

class DiscoveryNetwork : public ::testing::Test {
protected:
    // Skips the test when the environment reports why namespaces cannot be used. The tests use
    // camera namespaces 0 to 2 of the lab.
    void SetUp() override {
        const std::string obstacle = camsim_test::NetworkTestObstacle();
        if (!obstacle.empty())
            GTEST_SKIP() << obstacle;
        lab_ = std::make_unique<NetnsLab>(3);
    }
    std::unique_ptr<NetnsLab> lab_;
};

// Camera 1 moves to 169.254.20.3/24 on the same link: another subnet for the host.
TEST_F(DiscoveryNetwork, SubnetDirectedFindsItsSubnetAndBroadcastAcknowledgesFindBoth) {
    const std::string foreign = lab_->CameraNamespace(1);
    ASSERT_EQ(testing_support::RunProcess(kIp, {"-n", foreign, "addr", "flush", "dev", "vc"}).exitCode, 0);
    ASSERT_EQ(testing_support::RunProcess(kIp, {"-n", foreign, "addr", "add", "169.254.20.3/24", "dev", "vc"}).exitCode,
              0);
    // The simulators start in their own namespaces. Only after that does the test enter the host
    // namespace for the discovery calls.
    CamsimProcess local(lab_->CameraNamespace(0), lab_->CameraAddress(0), {"--serial", "LOCAL-1"});
    CamsimProcess other(foreign, "169.254.20.3", {"--serial", "OTHER-2"});
    ScopedNamespace host(lab_->HostNamespace());

    RecordingCallee directed;
    // With no flags and no target, only the camera in the host's subnet answers, and the answer
    // names the host's own address as the adapter.
    EXPECT_EQ(GxDiscoverDevices(&directed, kCollectMs, 0, nullptr), GX_S_OK);
    ASSERT_EQ(directed.answers.size(), 1u);
    EXPECT_EQ(directed.answers[0].serial, "LOCAL-1");
    EXPECT_EQ(directed.answers[0].source, lab_->CameraAddress(0));
    EXPECT_EQ(directed.answers[0].adapter, NetnsLab::HostAddress());

    RecordingCallee broadcast;
    EXPECT_EQ(GxDiscoverDevices(&broadcast, kCollectMs, Gx::kDiscoverAllowBroadcastAcknowledge, nullptr), GX_S_OK);
    EXPECT_TRUE(broadcast.Has("LOCAL-1"));
    EXPECT_TRUE(broadcast.Has("OTHER-2"));
    for (const Answer& answer : broadcast.answers) {
        EXPECT_EQ(answer.adapter, "255.255.255.255");
        EXPECT_NE(answer.adapterPort, 0);
    }
    // The foreign camera's own log must show that it sent its DISCOVERY answer to broadcast.
    bool broadcastAnswerLogged = false;
    for (const std::string& line : other.LogLines())
        broadcastAnswerLogged |= line.find("cmd=DISCOVERY") != std::string::npos &&
                                 line.find("to=broadcast") != std::string::npos;
    EXPECT_TRUE(broadcastAnswerLogged);

    // The adapter selection and a unicast target reach the same camera.
    RecordingCallee onAdapter;
    // Aggregate order of sockaddr_in: family, port 0, address, zero padding. Discovery bound to
    // the host adapter reaches the camera in the other subnet too.
    const sockaddr_in adapter{AF_INET, 0, {inet_addr(NetnsLab::HostAddress().c_str())}, {}};
    EXPECT_EQ(GxDiscoverDevicesOnAdapter(&onAdapter, kCollectMs, reinterpret_cast<const sockaddr*>(&adapter)), GX_S_OK);
    EXPECT_TRUE(onAdapter.Has("OTHER-2"));
    RecordingCallee unicast;
    const sockaddr_in target{AF_INET, 0, {inet_addr(lab_->CameraAddress(0).c_str())}, {}};
    EXPECT_EQ(GxDiscoverDevices(&unicast, kCollectMs, 0, reinterpret_cast<const sockaddr*>(&target)), GX_S_OK);
    ASSERT_EQ(unicast.answers.size(), 1u);
    EXPECT_EQ(unicast.answers[0].serial, "LOCAL-1");
    EXPECT_EQ(unicast.answers[0].adapter, "0.0.0.0");
}

// Answers a discovery command with scripted bytes from a chosen address of its namespace.
class ScriptedResponder {
public:
    // Both sockets are opened inside the camera namespace. The listener takes the GVCP port 3956
    // on any address, while replies leave from the chosen address on an ephemeral port, so that
    // address is the source the host sees. The eventfd wakes the serving thread for shutdown.
    ScriptedResponder(const std::string& ns, const std::string& from) {
        ScopedNamespace inside(ns);
        listen_ = Open("0.0.0.0", 3956);
        answer_ = Open(from.c_str(), 0);
        stop_ = ::eventfd(0, EFD_CLOEXEC);
    }
    // Writing the eventfd ends the poll in Serve. The joinable check covers a responder whose
    // Start was never called.
    ~ScriptedResponder() {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(stop_, &one, sizeof one);
        if (thread_.joinable())
            thread_.join();
        for (int fd : {listen_, answer_, stop_})
            ::close(fd);
    }
    // The reply is stored before the thread starts, so Serve never reads it while it is being set.
    void Start(std::vector<uint8_t> reply) {
        reply_ = std::move(reply);
        thread_ = std::thread([this] { Serve(); });
    }

private:
    // Opens a UDP socket with broadcast allowed and binds it to address and port. A failed bind is
    // reported as a test failure, but the descriptor is still returned.
    static int Open(const char* address, uint16_t port) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
        sockaddr_in local{AF_INET, htons(port), {inet_addr(address)}, {}};
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << address;
        return fd;
    }
    // Blocks until a command or the stop event arrives, and returns on a poll error or on stop.
    // Datagrams shorter than the 8-byte header are ignored. Every other command gets the same
    // scripted reply, sent to its sender from the answer socket.
    void Serve() {
        for (;;) {
            pollfd fds[] = {{listen_, POLLIN, 0}, {stop_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || fds[1].revents)
                return;
            uint8_t command[64];
            sockaddr_in host{};
            socklen_t size = sizeof host;
            if (::recvfrom(listen_, command, sizeof command, 0, reinterpret_cast<sockaddr*>(&host), &size) < 8)
                continue;
            ::sendto(answer_, reply_.data(), reply_.size(), 0, reinterpret_cast<sockaddr*>(&host), sizeof host);
        }
    }
    int listen_ = -1;
    int answer_ = -1;
    int stop_ = -1;
    std::vector<uint8_t> reply_;
    std::thread thread_;
};

// Header: status at bytes 0–1, answer code at 2–3, payload length 248 at 4–5, request id 0xFFFF at
// 6–7. A 256-byte datagram is this 8-byte header plus a 248-byte record.
std::vector<uint8_t> DiscoveryAck(size_t size, uint16_t code, uint16_t status) {
    std::vector<uint8_t> bytes(size, 0);
    bytes[0] = static_cast<uint8_t>(status >> 8);
    bytes[1] = static_cast<uint8_t>(status);
    bytes[2] = static_cast<uint8_t>(code >> 8);
    bytes[3] = static_cast<uint8_t>(code);
    bytes[5] = 248;
    bytes[6] = bytes[7] = 0xFF;
    // A serial number that fills its field: 16 characters, no NUL.
    std::memcpy(bytes.data() + 8 + 216, "SCRIPTED-ANSWER!", 16);
    return bytes;
}

TEST_F(DiscoveryNetwork, AnswersAreCheckedBeforeTheCalleeSeesThem) {
    // Namespace 2 gains a second address outside the host's subnet, so the responder can also
    // answer from there.
    const std::string ns = lab_->CameraNamespace(2);  // 169.254.10.4/24
    ASSERT_EQ(testing_support::RunProcess(kIp, {"-n", ns, "addr", "add", "169.254.20.4/24", "dev", "vc"}).exitCode, 0);
    struct Case {
        const char* what;
        const char* from;
        size_t size;
        uint16_t code;
        uint16_t status;
        bool accepted;
    };
    // Accepted: code 0x0003, at least 256 bytes (longer ones are cut), and a sender in the host's
    // subnet. A nonzero acknowledge status still passes.
    const Case cases[] = {
        {"a well-formed answer", "169.254.10.4", 256, 0x0003, 0, true},
        {"a non-zero acknowledge status", "169.254.10.4", 256, 0x0003, 0x8001, true},
        {"a longer datagram, cut", "169.254.10.4", 300, 0x0003, 0, true},
        {"255 bytes", "169.254.10.4", 255, 0x0003, 0, false},
        {"another answer code", "169.254.10.4", 256, 0x0005, 0, false},
        {"a sender in another subnet", "169.254.20.4", 256, 0x0003, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new responder per case, built inside the camera namespace. The host namespace is
        // entered afterwards, for the discovery call alone.
        ScriptedResponder responder(ns, c.from);
        responder.Start(DiscoveryAck(c.size, c.code, c.status));
        ScopedNamespace host(lab_->HostNamespace());
        RecordingCallee callee;
        EXPECT_EQ(GxDiscoverDevices(&callee, 500, 0, nullptr), GX_S_OK);
        if (c.accepted) {
            ASSERT_EQ(callee.answers.size(), 1u);
            EXPECT_EQ(callee.answers[0].serial, "SCRIPTED-ANSWER!");
        } else {
            EXPECT_TRUE(callee.answers.empty());
        }
    }
}

// A namespace with only loopback: even a 60-second wait must return at once with no answers.
TEST(DiscoveryWithoutAdapters, ReturnsAtOnceAndSendsNothing) {
    gx_test::NetworkNamespace loopbackOnly;
    if (!loopbackOnly.Unavailable().empty())
        GTEST_SKIP() << loopbackOnly.Unavailable();
    loopbackOnly.Run([] {
        RecordingCallee callee;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(GxDiscoverDevices(&callee, 60000, Gx::kDiscoverAllowBroadcastAcknowledge, nullptr), GX_S_OK);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_TRUE(callee.answers.empty());

        // The JSON listing: an empty device list, and the two-step size protocol.
        uint64_t size = 0;
        // A null buffer returns BUFFER_TOO_SMALL and sets size to the listing length plus its
        // terminating NUL.
        EXPECT_EQ(DiscoverDevicesAsJson(Gx::kDiscoverDevicesAsJson, nullptr, &size), GX_E_BUFFER_TOO_SMALL);
        const std::string expected = "{\n    \"Devices\": \"\"\n}\n";
        EXPECT_EQ(size, expected.size() + 1);
        // A null buffer with a claimed size large enough succeeds, and size is set to the exact
        // length needed.
        uint64_t large = 4096;
        EXPECT_EQ(DiscoverDevicesAsJson(Gx::kDiscoverDevicesAsJson, nullptr, &large), GX_S_OK);
        EXPECT_EQ(large, size);
        // Prefilled with 'x', so a missing terminator would show up in the string comparison.
        std::vector<char> text(size, 'x');
        EXPECT_EQ(DiscoverDevicesAsJson(Gx::kDiscoverDevicesAsJson, text.data(), &size), GX_S_OK);
        EXPECT_EQ(std::string(text.data()), expected);
    });
}

// IPv6 targets are refused with IPV4_ONLY, here with a null callee. An unknown property id and a
// null size pointer are refused as invalid parameters.
TEST(DiscoveryArguments, RefusesNonIpv4AddressesAndUnknownProperties) {
    sockaddr_in6 target{};
    target.sin6_family = AF_INET6;
    EXPECT_EQ(GxDiscoverDevices(nullptr, 0, 0, reinterpret_cast<const sockaddr*>(&target)), GX_E_IPV4_ONLY);
    EXPECT_EQ(GxDiscoverDevicesEx(nullptr, 0, 0, true, reinterpret_cast<const sockaddr*>(&target)), GX_E_IPV4_ONLY);
    uint64_t size = 0;
    EXPECT_EQ(DiscoverDevicesAsJson(0x93D2, nullptr, &size), GX_E_INVALID_PARAMETER);
    EXPECT_EQ(DiscoverDevicesAsJson(Gx::kDiscoverDevicesAsJson, nullptr, nullptr), GX_E_INVALID_PARAMETER);
}

}  // namespace
