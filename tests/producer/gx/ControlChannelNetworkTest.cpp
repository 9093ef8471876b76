// The control channel against the camera simulator, each in a network namespace of its
// own joined by a veth pair: privilege, heartbeat, device loss, and acknowledges that do
// not come from the camera.
#include "gx/CompressionRegisterMap.h"
#include "gx/ConnectionGuard.h"
#include "gx/ControlChannel.h"
#include "gx/GvcpProtocol.h"
#include "gx/MonotonicClock.h"

#include "GvcpClient.h"
#include "NetnsLab.h"
#include "UniqueFd.h"
#include "TempDirectory.h"

#include "compression/DecompressedPayloadSize.h"

#include "support/ControlChannelHolder.h"
#include "support/SocketAddress.h"
#include "paths/BuildTreePath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using test_support::Address;
using test_support::AsSockaddr;

using camsim_test::CamsimProcess;
using camsim_test::NetnsLab;
using camsim_test::NetworkTestObstacle;
using camsim_test::ScopedNamespace;
namespace Bootstrap = GxImp::Bootstrap;

// Upper bound, in milliseconds, for every wait in this file: log polling, the device-lost callback
// and the guard record. Ten seconds leaves room for a slow machine, while a channel that never
// answers still fails the test instead of blocking it.
constexpr int64_t kDeadlineMs = 10000;

// Releases a channel that a test still holds when it ends.
using ChannelHolder = test_support::ControlChannelHolder;

// One matched line of the simulator's request log. ms is the number after the leading "t=" and is
// used to measure heartbeat periods and answer delays. text is the whole line, searched later for
// "from=", " req=" and register values.
struct LogEntry {
    int64_t ms = 0;
    std::string text;
};

// Lines of the simulator's request log that hold every one of `parts`.
std::vector<LogEntry> Matching(const CamsimProcess& camera, const std::vector<std::string>& parts) {
    std::vector<LogEntry> found;
    for (const std::string& line : camera.LogLines()) {
        // Only lines that begin with "t=" can match, so comment lines such as "# control:
        // expire-control" are never returned, and std::stoll below always finds a timestamp right
        // after those two characters.
        bool all = line.rfind("t=", 0) == 0;
        for (const std::string& part : parts)
            all = all && line.find(part) != std::string::npos;
        if (all)
            found.push_back({std::stoll(line.substr(2)), line});
    }
    return found;
}

bool WaitForLines(const CamsimProcess& camera, const std::vector<std::string>& parts, size_t count) {
    // Reads the whole log again every 20 ms until at least count lines match. It returns false
    // once the deadline passes, and callers wrap it in ASSERT_TRUE, so a camera that never logs
    // the lines fails the test instead of hanging it.
    const int64_t deadline = GxImp::MonotonicMilliseconds() + kDeadlineMs;
    while (Matching(camera, parts).size() < count) {
        if (GxImp::MonotonicMilliseconds() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The host's end of the control channel, as the camera saw it on the channel's first write.
sockaddr_in ChannelSource(const CamsimProcess& camera) {
    // Opening with control writes 0x2 to 0xA00 (see the first test), so the first such log line
    // shows which local port the channel's socket uses. The IP in the line is ignored; the host
    // side is always NetnsLab::HostAddress.
    const std::vector<LogEntry> opened = Matching(camera, {"cmd=WRITEREG", "0xA00=0x2"});
    EXPECT_FALSE(opened.empty());
    // On an empty log the EXPECT above has already recorded the failure. A zeroed address is
    // returned instead of parsing a field that is not there.
    if (opened.empty())
        return {};
    // Example: a line holding "from=<address>:40123 ..." gives port 40123. std::stoi reads the
    // digits after the colon and stops at the first non-digit.
    const std::string from = opened[0].text.substr(opened[0].text.find("from=") + 5);
    const uint16_t port = static_cast<uint16_t>(std::stoi(from.substr(from.find(':') + 1)));
    return Address(NetnsLab::HostAddress(), port);
}

// Heartbeat writes of 0x938 that the camera logged.
size_t HeartbeatWrites(const CamsimProcess& camera) {
    // Counts every logged write of the heartbeat time-out, whatever its status, including the one
    // made while opening. Callers compare against a count taken earlier and wait for a few more,
    // which shows that the heartbeat is still running.
    return Matching(camera, {"cmd=WRITEREG", "0x938="}).size();
}

// A thread of this process has the name (as the system keeps it, 15 characters).
bool ThreadNamed(const std::string& name) {
    // Each entry of /proc/self/task is a thread of this process, and its comm file holds that
    // thread's name. Linux keeps at most 15 characters of it, so the wanted name is cut to the
    // same length before comparing. std::getline drops the trailing newline.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string text;
        std::getline(comm, text);
        if (text == name.substr(0, 15))
            return true;
    }
    return false;
}

// Surprise-removal callback that records how often it ran, on which thread, and under which thread
// name. Tests use it to check that a loss is reported exactly once, or never, and not on the
// test's own thread. Every field is guarded by mutex_ because the channel calls in from another
// thread.
class DeviceLostRecorder : public Gx::ControlChannel::SurpriseRemovalCallback {
public:
    void OnDeviceLost() override {
        // PR_GET_NAME writes at most 16 bytes, including the terminating zero, so this buffer
        // holds any thread name, and the zero fill keeps it terminated.
        char name[16] = {};
        ::prctl(PR_GET_NAME, name);
        std::lock_guard<std::mutex> lock(mutex_);
        ++calls_;
        thread_ = std::this_thread::get_id();
        threadName_ = name;
        // Wakes WaitForCall. The predicate there reads calls_ under the same mutex, so a notify
        // can never be missed.
        changed_.notify_all();
    }
    bool WaitForCall() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is checked before the first wait, so a call made before WaitForCall began
        // still returns true at once. Returns false after kDeadlineMs with no call at all.
        return changed_.wait_for(lock, std::chrono::milliseconds(kDeadlineMs), [&] { return calls_ > 0; });
    }
    int Calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    std::thread::id Thread() {
        std::lock_guard<std::mutex> lock(mutex_);
        return thread_;
    }
    std::string ThreadName() {
        std::lock_guard<std::mutex> lock(mutex_);
        return threadName_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    std::thread::id thread_;
    std::string threadName_;
};

// Each test gets a fresh lab with one camera namespace, a simulator started on demand, and
// device_, the camera's address and GVCP port that every channel is opened against.
class ControlChannelNetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string obstacle = NetworkTestObstacle();
        // When the machine cannot build network namespaces, the reason is reported as a skip; lab_
        // stays null and the test body does not run.
        if (!obstacle.empty())
            GTEST_SKIP() << obstacle;
        lab_ = std::make_unique<NetnsLab>(1);
        device_ = Address(lab_->CameraAddress(0), GxImp::Gvcp::kPort);
    }

    CamsimProcess& StartCamera(const std::vector<std::string>& arguments = {}) {
        camera_.reset();  // one camera per address: the old one must be gone before the next binds
        camera_ = std::make_unique<CamsimProcess>(lab_->CameraNamespace(0), lab_->CameraAddress(0), arguments);
        return *camera_;
    }

    GxStatus Open(uint32_t access, uint32_t heartbeatMs, ChannelHolder& holder) {
        // The flag passed as false here starts the connection guard; only the guard test passes
        // true.
        return GxOpenControlChannel(AsSockaddr(device_), nullptr, access, heartbeatMs, false, &holder.channel);
    }

    // A raw UDP socket in the camera's namespace: datagrams made by hand (header and
    // payload) leave from the camera's own address and GVCP port while the camera holds it,
    // from where the channel takes its answers.
    camsim::UniqueFd ForgerAtTheCamera() {
        // The socket keeps the camera's namespace after cameraSide restores the previous one,
        // because a socket stays in the namespace it was created in. With SOCK_RAW and IPPROTO_UDP
        // the caller writes the UDP header and the kernel adds the IP header. That lets the source
        // port be the GVCP port even though the simulator has it bound.
        ScopedNamespace cameraSide(lab_->CameraNamespace(0));
        return camsim::UniqueFd(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_UDP));
    }

    // Members are destroyed in reverse order of declaration, so the simulator in camera_ stops
    // before lab_ tears down the namespaces it runs in.
    std::unique_ptr<NetnsLab> lab_;
    std::unique_ptr<CamsimProcess> camera_;
    sockaddr_in device_{};
};

TEST_F(ControlChannelNetworkTest, ControlIsTakenKeptByHeartbeatsAndGivenBack) {
    CamsimProcess& camera = StartCamera();
    // The camera is started first; the host namespace is then entered before Open, so the
    // channel's socket is created on the host side of the veth pair.
    ScopedNamespace host(lab_->HostNamespace());
    ChannelHolder channel;
    ASSERT_EQ(Open(Gx::kAccessControl, 500, channel), GX_S_OK);

    // Opening with control must show one accepted privilege write and one read of each of four
    // bootstrap registers. The trailing space in each "addr=" part keeps "addr=0x4 " from also
    // matching addr=0x40.
    EXPECT_EQ(Matching(camera, {"cmd=WRITEREG", "0xA00=0x2", "status=0x0000"}).size(), 1u);
    for (const char* read : {"addr=0x4 ", "addr=0x930 ", "addr=0x92C ", "addr=0x934 "})
        EXPECT_EQ(Matching(camera, {"cmd=READREG", read}).size(), 1u) << read;

    // Heartbeats every 500 / 4 ms.
    const std::vector<std::string> heartbeat = {"cmd=WRITEREG", "0x938=0x1F4", "status=0x0000"};
    // Waits for nine accepted writes of 500 ms (0x1F4). The period leaves out beats[0] and divides
    // the span from beats[1] to the last beat by its intervals: nine lines give seven intervals.
    // The expected 500 / 4 = 125 ms sits inside 110 to 200, which allows for scheduling delay.
    ASSERT_TRUE(WaitForLines(camera, heartbeat, 9));
    const std::vector<LogEntry> beats = Matching(camera, heartbeat);
    const double period = double(beats.back().ms - beats[1].ms) / double(beats.size() - 2);
    EXPECT_GT(period, 110.0);
    EXPECT_LT(period, 200.0);

    // Only the process's first heartbeat thread takes the name, and this test opens the
    // program's first channel only on its first run (later runs of a repeat come after all
    // the other tests' channels).
    static bool firstRun = true;
    // std::exchange returns the old value and stores false, so only the first run in the process
    // checks the thread name.
    if (std::exchange(firstRun, false)) {
        EXPECT_TRUE(ThreadNamed("GEV Heartbeat"));
    }

    uint32_t ccp = 0;
    const uint32_t ccpAddress = Bootstrap::kControlChannelPrivilege;
    // Reading the privilege register back through the channel shows that the camera granted
    // control.
    ASSERT_EQ(channel->ReadRegisters(&ccpAddress, &ccp, 1), GX_S_OK);
    EXPECT_EQ(ccp, Gx::kAccessControl);

    EXPECT_EQ(channel->Release(), GX_S_OK);
    // Cleared after the explicit Release so that the holder does not release the channel a second
    // time. The log must then show exactly one accepted write of 0x0 to 0xA00.
    channel.channel = nullptr;
    EXPECT_EQ(Matching(camera, {"cmd=WRITEREG", "0xA00=0x0", "status=0x0000"}).size(), 1u);
}

TEST_F(ControlChannelNetworkTest, ASecondClientIsRefusedWhileTheFirstHoldsTheCamera) {
    StartCamera();
    ScopedNamespace host(lab_->HostNamespace());
    // Each case gives the first channel's access, the access the second asks for, and the result
    // the second open must return.
    struct Case {
        uint32_t firstAccess;
        uint32_t secondAccess;
        GxStatus secondResult;
    };
    const Case cases[] = {
        {Gx::kAccessControl, Gx::kAccessControl, GX_E_DEVICE_ACCESS_DENIED},
        {Gx::kAccessExclusive, Gx::kAccessControl, GX_E_DEVICE_ACCESS_DENIED},
        {Gx::kAccessControl, Gx::kAccessMonitor, GX_S_OK},
        // Under exclusive access the camera refuses even the monitor's reads.
        {Gx::kAccessExclusive, Gx::kAccessMonitor, GX_E_DEVICE_ACCESS_DENIED},
    };
    // Each iteration opens its own pair. The holders are destroyed at the end of the iteration,
    // which gives the camera back before the next case. After the second open, the first channel
    // must still read a register, so a refused second client leaves the holder of control
    // undisturbed.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.firstAccess) + " then " + std::to_string(c.secondAccess));
        ChannelHolder first, second;
        ASSERT_EQ(Open(c.firstAccess, 3000, first), GX_S_OK);
        EXPECT_EQ(Open(c.secondAccess, 3000, second), c.secondResult);
        // A channel pointer is handed out exactly when the open succeeds; a refused open leaves it
        // null.
        EXPECT_EQ(second.channel != nullptr, c.secondResult == GX_S_OK);
        uint32_t value = 0;
        const uint32_t address = Bootstrap::kGvcpCapability;
        EXPECT_EQ(first->ReadRegisters(&address, &value, 1), GX_S_OK);
    }
}

TEST_F(ControlChannelNetworkTest, AMonitorChannelReadsTheHeartbeatRegisterAndWritesNothing) {
    CamsimProcess& camera = StartCamera();
    ScopedNamespace host(lab_->HostNamespace());
    ChannelHolder channel;
    ASSERT_EQ(Open(Gx::kAccessMonitor, 500, channel), GX_S_OK);
    // A monitor holds no control, so its heartbeat reads 0x938 instead of writing it. Three reads
    // show that it runs, and the log must hold no register write and no memory read at all.
    ASSERT_TRUE(WaitForLines(camera, {"cmd=READREG", "addr=0x938 "}, 3));
    EXPECT_TRUE(Matching(camera, {"cmd=WRITEREG"}).empty());
    EXPECT_TRUE(Matching(camera, {"cmd=READMEM"}).empty());
}

TEST_F(ControlChannelNetworkTest, ASilentCameraIsLostOnceAndReportedOnAThreadOfItsOwn) {
    CamsimProcess& camera = StartCamera();
    ScopedNamespace host(lab_->HostNamespace());
    ChannelHolder channel;
    ASSERT_EQ(Open(Gx::kAccessControl, 500, channel), GX_S_OK);
    DeviceLostRecorder recorder;
    ASSERT_EQ(channel->SetSurpriseRemovalCallback(&recorder), GX_S_OK);

    // After "silent on" the simulator logs requests, marked "ack=silent", without answering them,
    // so the next heartbeat goes unanswered.
    ASSERT_EQ(camera.Control("silent on"), "ok");
    ASSERT_TRUE(recorder.WaitForCall());
    EXPECT_NE(recorder.Thread(), std::this_thread::get_id());
    // The callback must run on a thread other than the test's, and that thread's name must be the
    // one shown, cut to 15 characters.
    EXPECT_EQ(recorder.ThreadName(), std::string("CSurpriseRemovalCallback::ThreadProc").substr(0, 15));

    // The heartbeat that found the camera gone sent its request three times.
    const std::vector<LogEntry> unanswered = Matching(camera, {"cmd=WRITEREG", "ack=silent"});
    // The first three unanswered writes must end in the same " req=" suffix: one request sent
    // three times. The channel's timeout counter must read 3 to match.
    ASSERT_GE(unanswered.size(), 3u);
    const std::string id = unanswered[0].text.substr(unanswered[0].text.find(" req="));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(unanswered[i].text.substr(unanswered[i].text.find(" req=")), id);
    uint32_t timeouts = 0;
    ASSERT_EQ(channel->GetProperty(Gx::kPropertyTimeoutCount, &timeouts, sizeof timeouts), GX_S_OK);
    EXPECT_EQ(timeouts, 3u);

    uint32_t value = 0;
    const uint32_t address = Bootstrap::kGvcpCapability;
    EXPECT_EQ(channel->ReadRegisters(&address, &value, 1), GX_E_DISCONNECTED);
    // A second surprise removal, made by hand while the recorder is still set, must not reach the
    // callback again: Calls() stays at 1.
    channel->OnSurpriseRemoval();
    ASSERT_EQ(channel->SetSurpriseRemovalCallback(nullptr), GX_S_OK);
    EXPECT_EQ(recorder.Calls(), 1);
}

TEST_F(ControlChannelNetworkTest, AcknowledgesFromAnyoneButTheCameraAreIgnored) {
    CamsimProcess& camera = StartCamera();
    const std::string addForger = "ip -n " + lab_->CameraNamespace(0) + " addr add 169.254.10.77/24 dev vc";
    ASSERT_EQ(std::system(addForger.c_str()), 0);
    ScopedNamespace host(lab_->HostNamespace());
    ChannelHolder channel;
    ASSERT_EQ(Open(Gx::kAccessControl, 3000, channel), GX_S_OK);
    const sockaddr_in target = ChannelSource(camera);

    // Forgers in the camera's namespace: another address with the GVCP port, and the
    // camera's own address with another port. Each answers every request id with
    // ACCESS_DENIED, which would make the channel give the camera up.
    const sockaddr_in forgers[] = {Address("169.254.10.77", GxImp::Gvcp::kPort),
                                   Address(lab_->CameraAddress(0), GxImp::Gvcp::kPort + 1)};
    // Each forger socket is made inside the camera's namespace and bound after that scope ends,
    // because binding uses the socket's own namespace. Ids 1 to 0xFFFF go into the two bytes after
    // the first six, high byte first, so every nonzero 16-bit id has a forged answer waiting. The
    // results of sendto are not checked.
    for (const sockaddr_in& forger : forgers) {
        int fd;
        {
            ScopedNamespace cameraSide(lab_->CameraNamespace(0));
            fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        }
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::bind(fd, AsSockaddr(forger), sizeof forger), 0);
        for (uint32_t id = 1; id <= 0xFFFF; ++id) {
            const uint8_t ack[] = {0x80, 0x06, 0x00, 0x81, 0x00, 0x04, uint8_t(id >> 8), uint8_t(id), 0, 0, 0, 0};
            ::sendto(fd, ack, sizeof ack, 0, AsSockaddr(target), sizeof target);
        }
        ::close(fd);
    }

    // The callback is set only after the forgeries. Five two-register reads must then succeed with
    // the camera's real values, control held and the 3000 ms given at open, and no loss may be
    // reported.
    DeviceLostRecorder recorder;
    ASSERT_EQ(channel->SetSurpriseRemovalCallback(&recorder), GX_S_OK);
    uint32_t values[2] = {};
    const uint32_t addresses[2] = {Bootstrap::kControlChannelPrivilege, Bootstrap::kHeartbeatTimeout};
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(channel->ReadRegisters(addresses, values, 2), GX_S_OK);
    EXPECT_EQ(values[0], Gx::kAccessControl);
    EXPECT_EQ(values[1], 3000u);
    ASSERT_EQ(channel->SetSurpriseRemovalCallback(nullptr), GX_S_OK);
    EXPECT_EQ(recorder.Calls(), 0);
}

TEST_F(ControlChannelNetworkTest, DuplicatedAcknowledgesNeitherFailTheOpenNorLoseTheCamera) {
    CamsimProcess& camera = StartCamera({"--fault", "duplicate on"});
    ScopedNamespace host(lab_->HostNamespace());
    ChannelHolder channel;
    ASSERT_EQ(Open(Gx::kAccessControl, 500, channel), GX_S_OK);
    DeviceLostRecorder recorder;
    ASSERT_EQ(channel->SetSurpriseRemovalCallback(&recorder), GX_S_OK);
    // Every kind of answer arrives twice; the copies meet the requests after them.
    const uint32_t addresses[2] = {Bootstrap::kControlChannelPrivilege, Bootstrap::kHeartbeatTimeout};
    // Ten rounds of a register read, a memory read and a register write, so that duplicated
    // answers of each kind keep arriving while later requests of other kinds are outstanding.
    for (int i = 0; i < 10; ++i) {
        uint32_t values[2] = {};
        ASSERT_EQ(channel->ReadRegisters(addresses, values, 2), GX_S_OK);
        EXPECT_EQ(values[0], Gx::kAccessControl);
        uint8_t url[64] = {};
        ASSERT_EQ(channel->ReadMemory(Bootstrap::kFirstUrl, url, sizeof url), GX_S_OK);
        // The first URL in the simulator's memory begins with "Local:", so the memory read must
        // return the camera's real bytes.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(url), 6), "Local:");
        const uint32_t heartbeat = 500;
        // Writes the same 500 ms time-out that the open set, so the camera's heartbeat time-out
        // stays unchanged.
        ASSERT_EQ(channel->WriteRegisters(&addresses[1], &heartbeat, 1), GX_S_OK);
    }
    const size_t beats = HeartbeatWrites(camera);
    // Three more heartbeat writes after the loop show that the heartbeat thread outlived the
    // duplicates.
    ASSERT_TRUE(WaitForLines(camera, {"cmd=WRITEREG", "0x938="}, beats + 3));
    ASSERT_EQ(channel->SetSurpriseRemovalCallback(nullptr), GX_S_OK);
    EXPECT_EQ(recorder.Calls(), 0);
}

// A UDP datagram made by hand (header and payload) for a raw socket, so that it can leave
// from the camera's own address and GVCP port while the camera holds that port.
std::vector<uint8_t> UdpFromGvcpPort(const sockaddr_in& to, const std::vector<uint8_t>& payload) {
    // The UDP length counts the 8-byte header plus the payload: a one-byte payload gives 9, which
    // is what sendto returns in the one-byte test. length is 16 bits, so a payload must stay under
    // 65528 bytes. Ports go high byte first, in network order. The zero checksum means no checksum
    // for UDP over IPv4.
    const uint16_t length = static_cast<uint16_t>(8 + payload.size());
    const uint16_t toPort = ntohs(to.sin_port);
    const uint8_t header[8] = {uint8_t(GxImp::Gvcp::kPort >> 8), uint8_t(GxImp::Gvcp::kPort & 0xFF),
                               uint8_t(toPort >> 8), uint8_t(toPort & 0xFF),
                               uint8_t(length >> 8), uint8_t(length & 0xFF), 0, 0};
    std::vector<uint8_t> datagram(std::begin(header), std::end(header));
    datagram.reserve(length);
    // Byte by byte: GCC 12 takes an insert of a one-byte payload for a write out of bounds.
    for (const uint8_t byte : payload)
        datagram.push_back(byte);
    return datagram;
}

TEST_F(ControlChannelNetworkTest, OneByteDatagramsFromTheCamerasAddressAndPortAreSkipped) {
    CamsimProcess& camera = StartCamera();
    ScopedNamespace host(lab_->HostNamespace());
    ChannelHolder channel;
    ASSERT_EQ(Open(Gx::kAccessControl, 500, channel), GX_S_OK);
    DeviceLostRecorder recorder;
    ASSERT_EQ(channel->SetSurpriseRemovalCallback(&recorder), GX_S_OK);
    const sockaddr_in target = ChannelSource(camera);

    // UDP datagrams of one byte from the camera's address and port.
    camsim::UniqueFd forger = ForgerAtTheCamera();
    ASSERT_TRUE(forger.Valid());
    // The datagram is the 8-byte header plus a single zero byte, 9 bytes in all.
    const std::vector<uint8_t> datagram = UdpFromGvcpPort(target, {0x00});
    const auto sendOne = [&] {
        return ::sendto(forger.Get(), datagram.data(), datagram.size(), 0, AsSockaddr(target), sizeof target);
    };
    const uint32_t address = Bootstrap::kControlChannelPrivilege;
    // Twenty rounds of 50 one-byte datagrams, each round followed by a register read that must
    // still succeed and show control held.
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(sendOne(), 9);
        uint32_t value = 0;
        ASSERT_EQ(channel->ReadRegisters(&address, &value, 1), GX_S_OK);
        EXPECT_EQ(value, Gx::kAccessControl);
    }
    // The heartbeat meets them too.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(sendOne(), 9);
    forger.Reset();
    // Three more heartbeats must follow the last 200 datagrams, with no loss reported.
    ASSERT_TRUE(WaitForLines(camera, {"cmd=WRITEREG", "0x938="}, HeartbeatWrites(camera) + 3));
    ASSERT_EQ(channel->SetSurpriseRemovalCallback(nullptr), GX_S_OK);
    EXPECT_EQ(recorder.Calls(), 0);
}

// Request id of a line of the simulator's request log.
uint16_t RequestId(const LogEntry& entry) {
    // Reads the decimal number after " req="; std::stoul stops at the first character that is not
    // a digit. The leading space in the key keeps any other field ending in "req=" from matching.
    return static_cast<uint16_t>(std::stoul(entry.text.substr(entry.text.find(" req=") + 5)));
}

TEST_F(ControlChannelNetworkTest, ForgedAcknowledgesWithTheHeartbeatsOwnIdDoNotLoseTheCamera) {
    CamsimProcess& camera = StartCamera();
    ScopedNamespace host(lab_->HostNamespace());
    ChannelHolder channel;
    ASSERT_EQ(Open(Gx::kAccessControl, 1000, channel), GX_S_OK);
    DeviceLostRecorder recorder;
    ASSERT_EQ(channel->SetSurpriseRemovalCallback(&recorder), GX_S_OK);
    const sockaddr_in target = ChannelSource(camera);
    camsim::UniqueFd forger = ForgerAtTheCamera();
    ASSERT_TRUE(forger.Valid());

    // Only the heartbeat talks to the camera: each beat writes the heartbeat register and
    // then reads the privilege register, so the writes of the next beats take every second
    // id after the last write the camera saw. READREG acknowledges with those ids, reporting
    // success or refusing access, wait for them on the channel's socket ahead of the camera's
    // own answers. The reads' ids are left alone: an acknowledge of the right kind with a
    // read's id cannot be told from the camera's answer.
    for (int round = 0; round < 4; ++round) {
        // The count is taken before waiting, so each round starts just after a fresh beat and
        // reads that beat's id.
        const size_t beats = HeartbeatWrites(camera);
        ASSERT_TRUE(WaitForLines(camera, {"cmd=WRITEREG", "0x938="}, beats + 1));
        const uint16_t last = RequestId(Matching(camera, {"cmd=WRITEREG", "0x938="}).back());
        // Example: if the last beat wrote with id 100, the forged acknowledges carry 102, 104, 106
        // and 108. Each id gets two acknowledges, one with status 0x0000 and one with 0x8006:
        // eight per round. The uint16_t cast makes ids past 0xFFFF wrap to small values.
        for (int step = 2; step <= 8; step += 2) {
            const uint16_t id = uint16_t(last + step);
            for (uint16_t status : {0x0000, 0x8006}) {
                const std::vector<uint8_t> ack = UdpFromGvcpPort(
                    target, {uint8_t(status >> 8), uint8_t(status), 0x00, 0x81, 0x00, 0x04, uint8_t(id >> 8),
                             uint8_t(id), 0, 0, 0x0B, 0xB8});
                // The send must put out the whole datagram, UDP header included.
                ASSERT_EQ(::sendto(forger.Get(), ack.data(), ack.size(), 0, AsSockaddr(target), sizeof target),
                          static_cast<ssize_t>(ack.size()));
            }
        }
    }
    forger.Reset();
    // Once the forger is closed, two more beats must follow, no loss may be reported, and a later
    // read must still show control.
    ASSERT_TRUE(WaitForLines(camera, {"cmd=WRITEREG", "0x938="}, HeartbeatWrites(camera) + 2));
    ASSERT_EQ(channel->SetSurpriseRemovalCallback(nullptr), GX_S_OK);
    EXPECT_EQ(recorder.Calls(), 0);
    uint32_t value = 0;
    const uint32_t address = Bootstrap::kControlChannelPrivilege;
    EXPECT_EQ(channel->ReadRegisters(&address, &value, 1), GX_S_OK);
    EXPECT_EQ(value, Gx::kAccessControl);
}

TEST_F(ControlChannelNetworkTest, AHeartbeatThatFindsControlGoneReportsTheCameraLost) {
    CamsimProcess& camera = StartCamera();
    ScopedNamespace host(lab_->HostNamespace());
    ChannelHolder channel;
    ASSERT_EQ(Open(Gx::kAccessControl, 1000, channel), GX_S_OK);
    DeviceLostRecorder recorder;
    ASSERT_EQ(channel->SetSurpriseRemovalCallback(&recorder), GX_S_OK);
    // Two beats must pass before control is expired, which proves the heartbeat is running and no
    // loss has been reported yet.
    ASSERT_TRUE(WaitForLines(camera, {"cmd=WRITEREG", "0x938="}, HeartbeatWrites(camera) + 2));
    EXPECT_EQ(recorder.Calls(), 0);

    // As after a stop of the host longer than the heartbeat time-out: the camera is
    // nobody's, and lets anyone write, the heartbeat included.
    ASSERT_EQ(camera.Control("expire-control"), "ok");
    ASSERT_TRUE(recorder.WaitForCall());
    const std::vector<std::string> lines = camera.LogLines();
    // The simulator logs the control command as a "#" line. Heartbeat writes counted from there to
    // the end of the log show how many beats the loss took to notice: at most one.
    const auto expired = std::find(lines.begin(), lines.end(), "# control: expire-control");
    ASSERT_NE(expired, lines.end());
    const size_t beatsAfter = std::count_if(expired, lines.end(), [](const std::string& line) {
        return line.find("cmd=WRITEREG") != std::string::npos && line.find("0x938=") != std::string::npos;
    });
    EXPECT_LE(beatsAfter, 1u) << "noticed only after more than one heartbeat";
    uint32_t value = 0;
    const uint32_t address = Bootstrap::kGvcpCapability;
    // Every later access must report GX_E_CONTROL_LOST.
    EXPECT_EQ(channel->ReadRegisters(&address, &value, 1), GX_E_CONTROL_LOST);
    ASSERT_EQ(channel->SetSurpriseRemovalCallback(nullptr), GX_S_OK);
}

// A camera that refuses one register with ACCESS_DENIED while it still grants the channel
// control: the refusal costs that access, which the channel checks as the heartbeat does
// (heartbeat write, privilege register), and the channel keeps the camera.
TEST_F(ControlChannelNetworkTest, ARegisterRefusedWithAccessDeniedWhileControlIsHeldCostsOnlyThatAccess) {
    CamsimProcess& camera = StartCamera({"--refuse", "0x10000:0x8006"});
    ScopedNamespace host(lab_->HostNamespace());
    ChannelHolder channel;
    ASSERT_EQ(Open(Gx::kAccessControl, 1000, channel), GX_S_OK);
    DeviceLostRecorder recorder;
    ASSERT_EQ(channel->SetSurpriseRemovalCallback(&recorder), GX_S_OK);

    const uint32_t refused = 0x10000;
    uint32_t value = 640;
    EXPECT_EQ(channel->WriteRegisters(&refused, &value, 1), GX_E_DEVICE_ACCESS_DENIED);
    EXPECT_EQ(channel->ReadRegisters(&refused, &value, 1), GX_E_DEVICE_ACCESS_DENIED);
    uint8_t bytes[8] = {};
    // Reads 8 bytes from 0xFFFC, a range that covers the refused register at 0x10000, so the
    // memory read is refused too.
    EXPECT_EQ(channel->ReadMemory(refused - 4, bytes, sizeof bytes), GX_E_DEVICE_ACCESS_DENIED);

    // Each refusal was followed by the heartbeat's check, and the camera was kept.
    std::vector<std::string> lines = camera.LogLines();
    size_t checked = 0;
    // Counts runs of three consecutive log lines: a refused answer (status 0x8006), then a
    // heartbeat write of 0x3E8 (the open's 1000 ms), then a read of 0xA00. Each bool adds 0 or 1,
    // and 3 means one check per refused access. The bound i + 2 < lines.size() keeps lines[i + 2]
    // in range.
    for (size_t i = 0; i + 2 < lines.size(); ++i)
        checked += lines[i].find("status=0x8006") != std::string::npos &&
                   lines[i + 1].find("0x938=0x3E8") != std::string::npos &&
                   lines[i + 2].find("addr=0xA00 ") != std::string::npos;
    EXPECT_EQ(checked, 3u);
    const uint32_t capability = Bootstrap::kGvcpCapability;
    // A later access to another register succeeds, so each refusal cost only that one access.
    EXPECT_EQ(channel->ReadRegisters(&capability, &value, 1), GX_S_OK);
    ASSERT_TRUE(WaitForLines(camera, {"cmd=WRITEREG", "0x938="}, HeartbeatWrites(camera) + 2));
    ASSERT_EQ(channel->SetSurpriseRemovalCallback(nullptr), GX_S_OK);
    EXPECT_EQ(recorder.Calls(), 0);
}

// Once another application holds the camera, the same refusal means that control is gone:
// the check's heartbeat write is refused too, and the privilege register shows control
// held (or, under the other's exclusive access, refuses to be read): the camera is lost,
// once, to another application, and every later access says so. The heartbeat is too slow
// to come between the end of control and the other application's taking it.
TEST_F(ControlChannelNetworkTest, AnAccessRefusedAfterAnotherApplicationTookControlLosesTheCamera) {
    CamsimProcess& camera = StartCamera();
    ScopedNamespace host(lab_->HostNamespace());
    // The camera as a peer for a second, separate GVCP client; its address comes from the lab as
    // text and ParseIpv4 must accept it.
    camsim::Peer device{0, GxImp::Gvcp::kPort};
    ASSERT_TRUE(camsim::ParseIpv4(lab_->CameraAddress(0), device.address));
    // One case with the other application taking control and one with it taking exclusive access;
    // SCOPED_TRACE shows which one failed.
    for (const uint32_t taken : {Gx::kAccessControl, Gx::kAccessExclusive}) {
        SCOPED_TRACE(taken);
        ChannelHolder channel;
        // With a 60000 ms heartbeat, the refused write below is the access that discovers the
        // loss.
        ASSERT_EQ(Open(Gx::kAccessControl, 60000, channel), GX_S_OK);
        DeviceLostRecorder recorder;
        ASSERT_EQ(channel->SetSurpriseRemovalCallback(&recorder), GX_S_OK);

        // Ends the channel's control first so that the other client's write to the privilege
        // register is granted; status 0 means it was accepted.
        ASSERT_EQ(camera.Control("expire-control"), "ok");
        camsim::GvcpClient other(device);
        ASSERT_EQ(other.WriteRegisters({{Bootstrap::kControlChannelPrivilege, taken}}).status, 0);

        const uint32_t address = 0x10000;
        uint32_t value = 640;
        // The refusal must be reported as GX_E_CONTROL_TAKEN, the callback must follow, and a
        // later read must give the same status.
        EXPECT_EQ(channel->WriteRegisters(&address, &value, 1), GX_E_CONTROL_TAKEN);
        ASSERT_TRUE(recorder.WaitForCall());
        EXPECT_EQ(channel->ReadRegisters(&address, &value, 1), GX_E_CONTROL_TAKEN);
        ASSERT_EQ(channel->SetSurpriseRemovalCallback(nullptr), GX_S_OK);
        EXPECT_EQ(recorder.Calls(), 1);
        // The other client gives the camera back by writing 0 to the privilege register, so that
        // the next case's Open can take control.
        ASSERT_EQ(other.WriteRegisters({{Bootstrap::kControlChannelPrivilege, 0}}).status, 0);
    }
}

TEST_F(ControlChannelNetworkTest, ARequestTheSystemRefusesToSendIsSentAgainLikeAnUnansweredOne) {
    StartCamera();
    ScopedNamespace host(lab_->HostNamespace());
    ChannelHolder channel;
    ASSERT_EQ(Open(Gx::kAccessMonitor, 3000, channel), GX_S_OK);
    DeviceLostRecorder recorder;
    ASSERT_EQ(channel->SetSurpriseRemovalCallback(&recorder), GX_S_OK);
    // Room for a slow machine between the first refused send and the rule's removal.
    const uint32_t timeoutMs = 200, retries = 20;
    ASSERT_EQ(channel->SetProperty(Gx::kPropertyReadRegTimeout, &timeoutMs, sizeof timeoutMs), GX_S_OK);
    ASSERT_EQ(channel->SetProperty(Gx::kPropertyReadRetries, &retries, sizeof retries), GX_S_OK);

    // A local rule refuses every datagram to the camera (EACCES), as a firewall does.
    const std::string rule = "ip -n " + lab_->HostNamespace() + " route %s prohibit " + lab_->CameraAddress(0) + "/32";
    char command[256];
    std::snprintf(command, sizeof command, rule.c_str(), "add");
    ASSERT_EQ(std::system(command), 0);
    std::atomic<bool> done{false};
    GxStatus result = GX_E_INTERNAL;
    uint32_t value = 0;
    // The read runs on its own thread so that this thread can watch the timeout counter and lift
    // the rule while the read is still retrying. result and value are read only after join, which
    // orders them after the thread's writes.
    std::thread reader([&] {
        const uint32_t address = Bootstrap::kGvcpCapability;
        result = channel->ReadRegisters(&address, &value, 1);
        done = true;
    });
    const int64_t deadline = GxImp::MonotonicMilliseconds() + kDeadlineMs;
    uint32_t timeouts = 0;
    // Stops at the first counted timeout, when the read ends, or at the deadline. GetProperty's
    // result is not checked; if it failed, timeouts would stay 0 and the loop would simply poll
    // again.
    while (!done && timeouts == 0 && GxImp::MonotonicMilliseconds() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        channel->GetProperty(Gx::kPropertyTimeoutCount, &timeouts, sizeof timeouts);
    }
    std::snprintf(command, sizeof command, rule.c_str(), "del");
    EXPECT_EQ(std::system(command), 0);
    reader.join();
    // At least one timeout shows that the send refused by the system was waited for like an
    // unanswered one. The read must then succeed with a nonzero value once the route is gone.
    EXPECT_GE(timeouts, 1u) << "the refused request was not waited for";
    EXPECT_EQ(result, GX_S_OK);
    EXPECT_NE(value, 0u);
    ASSERT_EQ(channel->SetSurpriseRemovalCallback(nullptr), GX_S_OK);
    EXPECT_EQ(recorder.Calls(), 0);
}

TEST_F(ControlChannelNetworkTest, RefusesTooShortHeartbeatsBeforeSendingAnything) {
    CamsimProcess& camera = StartCamera();
    ScopedNamespace host(lab_->HostNamespace());
    ChannelHolder channel;
    // 499 ms is refused and leaves no channel. The single 0xA00 write found below shows that the
    // refused open sent nothing.
    EXPECT_EQ(Open(Gx::kAccessControl, 499, channel), GX_E_HEARTBEAT_TOO_SMALL);
    EXPECT_EQ(channel.channel, nullptr);
    ASSERT_EQ(Open(Gx::kAccessControl, 0, channel), GX_S_OK);
    // A time-out of 0 opens the channel and writes 0xBB8, 3000 ms, to the heartbeat register.
    EXPECT_EQ(Matching(camera, {"cmd=WRITEREG", "0x938=0xBB8"}).size(), 1u);
    EXPECT_EQ(Matching(camera, {"cmd=WRITEREG", "0xA00=0x2"}).size(), 1u);
}

// The layout passed to the simulator's --maker-registers, and the compression map address the
// channel must report for it; 0 when there is none.
struct MakerCase {
    const char* layout;
    uint64_t mapAddress;
};

TEST_F(ControlChannelNetworkTest, ReadsTheMakerDirectoryAndCompressionMapInEitherByteOrder) {
    // Both byte orders must yield the same map address; "absent" must yield 0.
    const MakerCase cases[] = {{"big-endian", 0xE0000100}, {"little-endian", 0xE0000100}, {"absent", 0}};
    for (const MakerCase& c : cases) {
        SCOPED_TRACE(c.layout);
        StartCamera({"--maker-registers", c.layout, "--compression",
                     "mode=1,decompressed-size=307201,extra-chunk-size=64", "--strict"});
        ScopedNamespace host(lab_->HostNamespace());
        ChannelHolder channel;
        ASSERT_EQ(Open(Gx::kAccessControl, 3000, channel), GX_S_OK);
        // address and payload start at 1, so a 0 for the absent layout proves the property wrote
        // them. size must come back as 8, the width of the address.
        uint64_t address = 1;
        size_t size = 0;
        ASSERT_EQ(channel->GetProperty(Gx::kPropertyCompressionMapAddress, &address, sizeof address, &size), GX_S_OK);
        EXPECT_EQ(size, 8u);
        EXPECT_EQ(address, c.mapAddress);
        CompressionRegisterMap map;
        ASSERT_EQ(channel->GetProperty(Gx::kPropertyCompressionMap, &map, sizeof map), GX_S_OK);
        uint64_t payload = 1;
        ASSERT_EQ(channel->GetProperty(Gx::kPropertyDecompressedPayloadSize, &payload, sizeof payload), GX_S_OK);
        if (c.mapAddress) {
            EXPECT_EQ(map.version, 1u);
            EXPECT_EQ(map.mode, 1u);
            EXPECT_EQ(map.identificationLength, 8u);
            EXPECT_EQ(uint64_t{map.identificationAddress}, 0xE0000200u);
            EXPECT_EQ(map.decompressedImageSize, 307201u);
            EXPECT_EQ(map.extraChunkDataSize, 64u);
            // Must equal Compression::ComputeDecompressedPayloadSize for the same 307201-byte
            // image and 64 bytes of chunk data given to the simulator.
            EXPECT_EQ(payload, Compression::ComputeDecompressedPayloadSize(307201, 64));
        } else {
            // Without a map, the map comes back with version and payload size 0, and the
            // decompressed payload size is 0.
            EXPECT_EQ(map.version, 0u);
            EXPECT_EQ(map.payloadSize, 0u);
            EXPECT_EQ(payload, 0u);
        }
        // A wrong size is refused.
        EXPECT_EQ(channel->GetProperty(Gx::kPropertyCompressionMap, &map, sizeof map - 4), GX_E_BUFFER_TOO_SMALL);
    }
}

TEST_F(ControlChannelNetworkTest, EnablesPendingAckAndExtendedStatusOnlyWhereTheyAreOff) {
    std::string written;
    {
        CamsimProcess& camera = StartCamera({"--gvcp-configuration", "0"});
        ScopedNamespace host(lab_->HostNamespace());
        ChannelHolder channel;
        ASSERT_EQ(Open(Gx::kAccessControl, 3000, channel), GX_S_OK);
        // With the GVCP configuration register at 0, the open must write 0x954 exactly once. The
        // value is the hex text after "0x954=" up to the next space, parsed in base 16, and must
        // set the pending-ack bit and both extended-status bits.
        const std::vector<LogEntry> writes = Matching(camera, {"cmd=WRITEREG", "0x954="});
        ASSERT_EQ(writes.size(), 1u);
        written = writes[0].text.substr(writes[0].text.find("0x954=") + 6);
        written = written.substr(0, written.find(' '));
        const uint32_t value = static_cast<uint32_t>(std::stoul(written, nullptr, 16));
        EXPECT_EQ(value, Bootstrap::kGvcpConfigPendingAck | Bootstrap::kGvcpConfigExtendedStatus |
                             Bootstrap::kGvcpConfigExtendedStatus2);
        bool pendingAck = false;
        ASSERT_EQ(channel->GetProperty(Gx::kPropertyPendingAckSupported, &pendingAck, 1), GX_S_OK);
        EXPECT_TRUE(pendingAck);
    }
    // Already on: nothing is written.
    CamsimProcess& camera = StartCamera({"--gvcp-configuration", written});
    ScopedNamespace host(lab_->HostNamespace());
    ChannelHolder channel;
    ASSERT_EQ(Open(Gx::kAccessControl, 3000, channel), GX_S_OK);
    // The second camera starts with the value the first one ended with; the channel must read
    // 0x954 once and write nothing to it.
    EXPECT_EQ(Matching(camera, {"cmd=READREG", "addr=0x954 "}).size(), 1u);
    EXPECT_TRUE(Matching(camera, {"cmd=WRITEREG", "0x954="}).empty());
}

TEST_F(ControlChannelNetworkTest, ProgramsStreamAndMessageChannelsAndTheHeartbeat) {
    CamsimProcess& camera = StartCamera();
    ScopedNamespace host(lab_->HostNamespace());
    ChannelHolder channel;
    ASSERT_EQ(Open(Gx::kAccessControl, 3000, channel), GX_S_OK);
    const sockaddr_in destination = Address(NetnsLab::HostAddress(), 50000);
    ASSERT_EQ(channel->OpenStreamChannel(0, AsSockaddr(destination)), GX_S_OK);
    // Opening stream channel 0 writes the destination address to 0xD18 and its port to 0xD00 in
    // one request; 0xC350 is 50000. Closing must write 0 to 0xD00; the trailing space keeps longer
    // values from matching.
    EXPECT_EQ(Matching(camera, {"cmd=WRITEREG", "0xD18=0xA9FE0A01,0xD00=0xC350", "status=0x0000"}).size(), 1u);
    ASSERT_EQ(channel->CloseStreamChannel(0), GX_S_OK);
    EXPECT_EQ(Matching(camera, {"cmd=WRITEREG", "0xD00=0x0 "}).size(), 1u);
    // The camera has no event capability.
    EXPECT_EQ(channel->OpenMessageChannel(AsSockaddr(destination), 3000, 1), GX_E_NO_MESSAGE_CHANNEL);

    // 10000 ms is written as 0x2710; 499 ms is refused here just as at open.
    ASSERT_EQ(channel->SetHeartbeatTimeout(10000), GX_S_OK);
    EXPECT_EQ(Matching(camera, {"cmd=WRITEREG", "0x938=0x2710", "status=0x0000"}).size(), 1u);
    EXPECT_EQ(channel->SetHeartbeatTimeout(499), GX_E_HEARTBEAT_TOO_SMALL);
    uint32_t readTimeout = 0;
    ASSERT_EQ(channel->GetProperty(Gx::kPropertyReadRegTimeout, &readTimeout, 4), GX_S_OK);
    // The read-register timeout defaults to 200 ms and can be set. Setting the link speed gives
    // GX_E_INVALID_PARAMETER, and a 2-byte size for a 4-byte value gives GX_E_INTERNAL.
    EXPECT_EQ(readTimeout, 200u);
    const uint32_t longer = 400;
    ASSERT_EQ(channel->SetProperty(Gx::kPropertyReadRegTimeout, &longer, 4), GX_S_OK);
    ASSERT_EQ(channel->GetProperty(Gx::kPropertyReadRegTimeout, &readTimeout, 4), GX_S_OK);
    EXPECT_EQ(readTimeout, 400u);
    EXPECT_EQ(channel->SetProperty(Gx::kPropertyLinkSpeed, &longer, 4), GX_E_INVALID_PARAMETER);
    EXPECT_EQ(channel->SetProperty(Gx::kPropertyReadRegTimeout, &longer, 2), GX_E_INTERNAL);
}

// Splits each line at its first '=' into key and value. Lines without '=' are skipped, a later key
// overwrites an earlier one, and a file that does not exist yet gives an empty map, which the
// polling caller treats as not yet written.
std::map<std::string, std::string> ReadRecord(const std::string& path) {
    std::map<std::string, std::string> record;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            record[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return record;
}

TEST_F(ControlChannelNetworkTest, AGuardedChannelStartsTheGuardWithTheRealAdapterAddressAndStopsIt) {
    // The guard program is found relative to the test executable's directory, so its build-tree
    // path is made relative to that directory. The record path is passed in NIVRA_GUARD_RECORD and
    // read back once the channel is released.
    const std::filesystem::path executableDirectory = std::filesystem::canonical("/proc/self/exe").parent_path();
    GxImp::SetConnectionGuardRelativePath(
        std::filesystem::relative(testing_support::BuildTreePath(GUARD_STANDIN_PATH), executableDirectory).string());
    gx_test::TempDirectory directory;
    const std::string recordPath = directory.Path() + "/guard.record";
    ::setenv("NIVRA_GUARD_RECORD", recordPath.c_str(), 1);

    CamsimProcess& camera = StartCamera();
    ScopedNamespace host(lab_->HostNamespace());
    Gx::ControlChannel* channel = nullptr;
    // true starts the connection guard. A raw pointer is used here, so Release must be called
    // explicitly.
    ASSERT_EQ(GxOpenControlChannel(AsSockaddr(device_), nullptr, Gx::kAccessControl, 3000, true, &channel), GX_S_OK);
    uint64_t processId = 0;
    ASSERT_EQ(channel->GetProperty(Gx::kPropertyGuardProcessId, &processId, sizeof processId), GX_S_OK);
    EXPECT_NE(processId, 0u);
    EXPECT_EQ(channel->Release(), GX_S_OK);
    ::unsetenv("NIVRA_GUARD_RECORD");

    const int64_t deadline = GxImp::MonotonicMilliseconds() + kDeadlineMs;
    std::map<std::string, std::string> record;
    // The record may be complete only after Release returns, so it is read again every 20 ms until
    // it has a "stdin" key or the deadline passes.
    while ((record = ReadRecord(recordPath)).count("stdin") == 0 && GxImp::MonotonicMilliseconds() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::vector<LogEntry> opened = Matching(camera, {"cmd=WRITEREG", "0xA00=0x2"});
    ASSERT_EQ(opened.size(), 1u);
    const std::string from = opened[0].text.substr(opened[0].text.find("from=") + 5);
    EXPECT_EQ(record["arguments-valid"], "1");
    // argv2 and argv3 must be the camera's address and port. argv4 and argv5 must match the host
    // address and port that the camera logged for the channel's first write. The guard's stdin
    // must have carried "End!".
    EXPECT_EQ(record["argv2"], lab_->CameraAddress(0));
    EXPECT_EQ(record["argv3"], "3956");
    EXPECT_EQ(record["argv4"] + ":" + record["argv5"], from.substr(0, from.find(' ')));
    EXPECT_EQ(record["stdin"], "End!");
}

TEST_F(ControlChannelNetworkTest, ACameraThatAnnouncesASlowAnswerIsWaitedForWithoutResending) {
    // A register that takes 2.5 time-outs; the channel with control enables PENDING_ACK.
    CamsimProcess& camera = StartCamera({"--slow", "0x10000:500"});
    ScopedNamespace host(lab_->HostNamespace());
    ChannelHolder channel;
    // The channel is opened with control, so the slow read below is made with PENDING_ACK enabled.
    ASSERT_EQ(Open(Gx::kAccessControl, 3000, channel), GX_S_OK);
    uint32_t value = 0;
    const uint32_t address = 0x10000;
    ASSERT_EQ(channel->ReadRegisters(&address, &value, 1), GX_S_OK);
    const std::vector<LogEntry> reads = Matching(camera, {"cmd=READREG", "addr=0x10000 "});
    ASSERT_FALSE(reads.empty());
    // The simulator marks a read it announced as slow with "pending=".
    EXPECT_NE(reads.back().text.find("pending="), std::string::npos) << reads.back().text;
    // timeouts starts at 1, so a 0 proves the property wrote it. No timeout and a single logged
    // read mean the channel waited for the answer without resending.
    uint32_t timeouts = 1;
    ASSERT_EQ(channel->GetProperty(Gx::kPropertyTimeoutCount, &timeouts, sizeof timeouts), GX_S_OK);
    EXPECT_EQ(timeouts, 0u);
    EXPECT_EQ(reads.size(), 1u) << "sent again";
}

TEST_F(ControlChannelNetworkTest, AnAnswerSlowerThanTheHeartbeatTimeOutKeepsTheCamera) {
    // No heartbeat can go out while the channel waits for its own answer: the camera counts
    // its time-out from the answer, and the channel beats at once after it.
    struct Case {
        const char* name;
        uint32_t heartbeatMs;
        int64_t answerMs;
    };
    const Case cases[] = {
        {"a short time-out", 1000, 1500},
        {"the default time-out", Gx::kDefaultHeartbeatTimeoutMs, 3500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CamsimProcess& camera = StartCamera({"--slow", "0x10000:" + std::to_string(c.answerMs)});
        ScopedNamespace host(lab_->HostNamespace());
        ChannelHolder channel;
        ASSERT_EQ(Open(Gx::kAccessControl, c.heartbeatMs, channel), GX_S_OK);
        DeviceLostRecorder recorder;
        ASSERT_EQ(channel->SetSurpriseRemovalCallback(&recorder), GX_S_OK);

        uint32_t value = 0;
        const uint32_t address = 0x10000;
        ASSERT_EQ(channel->ReadRegisters(&address, &value, 1), GX_S_OK);
        const std::vector<LogEntry> reads = Matching(camera, {"cmd=READREG", "addr=0x10000 ", "pending="});
        // Exactly one slow read must be logged, marked as announced.
        ASSERT_EQ(reads.size(), 1u);
        const size_t beatsBefore = Matching(camera, {"cmd=WRITEREG", "0x938="}).size();
        // Two more beats after the answer give the loop below at least two intervals to check.
        ASSERT_TRUE(WaitForLines(camera, {"cmd=WRITEREG", "0x938="}, beatsBefore + 2));

        // The beats after the answer, each within a time-out of the one before.
        int64_t previous = reads[0].ms + c.answerMs;
        for (const LogEntry& beat : Matching(camera, {"cmd=WRITEREG", "0x938="})) {
            if (beat.ms <= reads[0].ms)
                continue;
            EXPECT_LT(beat.ms - previous, int64_t{c.heartbeatMs}) << beat.text;
            previous = beat.ms;
        }
        for (const std::string& line : camera.LogLines())
            EXPECT_EQ(line.find("released after heartbeat time-out"), std::string::npos) << line;
        EXPECT_EQ(recorder.Calls(), 0);
        uint32_t ccp = 0;
        const uint32_t ccpAddress = Bootstrap::kControlChannelPrivilege;
        EXPECT_EQ(channel->ReadRegisters(&ccpAddress, &ccp, 1), GX_S_OK);
        EXPECT_EQ(ccp, Gx::kAccessControl);
        ASSERT_EQ(channel->SetSurpriseRemovalCallback(nullptr), GX_S_OK);
    }
}

}  // namespace
