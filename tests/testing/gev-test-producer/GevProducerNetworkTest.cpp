// The plain GigE Vision modules through the GenTL C API: ProducerGevTest.cti against
// camera simulators in namespaces of the test's own (host 169.254.10.1, cameras
// 169.254.10.2 and up). The calling thread joins the host namespace, so every socket and
// thread of the producer lives there.
#include "CameraRefusals.h"
#include "GrabSession.h"
#include "GvcpClient.h"
#include "ProducerLabTest.h"
#include "paths/BuildTreePath.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using camsim_test::CamsimProcess;

// How long each device-list update waits for cameras to answer discovery; passed as the time-out
// of IFUpdateDeviceList.
constexpr uint64_t kDiscoveryMs = 300;
// The longest wait for one event record; a lost-device event has to come within it, so a heartbeat
// time-out of 1000 ms set by a test leaves time to spare.
constexpr uint64_t kEventWaitMs = 8000;
// The numeric event ID the tests expect after writing 1 to kTestEventGenerate on the device
// module.
constexpr uint32_t kTestEventId = 0x7E57;
constexpr uint32_t kDeviceLostEventId = 0x1234;
// Writing 1 here raises the test event; the register reads back 0 afterwards, whether or not an
// event was delivered.
constexpr uint64_t kTestEventGenerate = 0xAA0;
// Reads back the heartbeat time-out in milliseconds that the control channel chose when the device
// was opened.
constexpr uint64_t kHeartbeatTimeoutRegister = 0xA30;

// Standard error of this process into a file for the length of a scope.
class StderrCapture {
public:
    // The file name carries the process ID, so test processes running side by side do not write
    // into each other's capture file.
    StderrCapture() : path_("/tmp/gev-test-stderr-" + std::to_string(::getpid())) {
        // The original standard error is kept as a duplicate so that Restore can put it back after
        // dup2 has replaced descriptor 2.
        saved_ = ::dup(STDERR_FILENO);
        // O_TRUNC empties a file left by an earlier capture in this process; O_CLOEXEC keeps child
        // processes from inheriting this descriptor, while they still inherit descriptor 2 as the
        // capture.
        const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    // Restore runs first so descriptor 2 is never left pointing at a file that is about to be
    // unlinked.
    ~StderrCapture() { Restore(); ::unlink(path_.c_str()); }
    // Restores standard error before reading, so the returned text holds only what was written
    // inside the capture and nothing written later lands in the file; reading and restoring can
    // happen in either order for a caller because Restore is idempotent.
    std::string Text() {
        // Writes through descriptor 2 went straight to the file without buffering in this process,
        // so after the restore the file already holds them all.
        Restore();
        std::ifstream file(path_);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    // Runs at most once per capture: saved_ drops to -1 after the first call, so Text followed by
    // the destructor restores and closes only once.
    void Restore() {
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }
    std::string path_;
    // -1 means nothing is saved, either before the constructor's dup or after Restore.
    int saved_ = -1;
};

// Each test starts camera simulators and opens the producer's interface through the fixture; tests
// that need the device lost quickly set GEV_HEARTBEAT_TIMEOUT in this process before opening,
// since the producer reads it at open.
class GevProducerTest : public camsim_test::ProducerLabTest {
protected:
    GevProducerTest() : ProducerLabTest(testing_support::BuildTreePath(GEV_TEST_PRODUCER_PATH), 2) {}

    // Opens the interface whose ID is "GEV" and keeps its handle in iface_, which the helpers
    // below use.
    void OpenInterface() { ProducerLabTest::OpenInterface("GEV"); }

    // Returns whether the producer reports that the list changed; a second update with the same
    // cameras answering gives false, one that adds or drops a camera gives true.
    bool UpdateList() {
        bool8_t changed = 0;
        // The update itself is checked here, so a caller can ignore the result when only the
        // refreshed list matters.
        EXPECT_EQ(gentl()->IFUpdateDeviceList(iface_, &changed, kDiscoveryMs), GC_ERR_SUCCESS);
        return changed != 0;
    }

    // The listed devices' IDs with their IP addresses, in list order.
    std::vector<std::pair<std::string, std::string>> Listed() {
        // Entries come in the order of IFGetDeviceID indices, so entry i matches DeviceIdAt(i).
        std::vector<std::pair<std::string, std::string>> listed;
        uint32_t count = 0;
        EXPECT_EQ(gentl()->IFGetNumDevices(iface_, &count), GC_ERR_SUCCESS);
        for (uint32_t i = 0; i < count; ++i) {
            // Zero-filled with room for 256 bytes; the producer writes a NUL-terminated ID, which
            // emplace_back copies up to the terminator.
            char id[256] = {};
            size_t size = sizeof id;
            EXPECT_EQ(gentl()->IFGetDeviceID(iface_, i, id, &size), GC_ERR_SUCCESS);
            listed.emplace_back(id, "");
        }
        return listed;
    }

    // Lists the one camera that runs and opens it with control; a fatal failure if not.
    void OpenTheOnlyCamera(DEV_HANDLE* device) {
        OpenInterface();
        UpdateList();
        // Exactly one camera must answer, or DeviceIdAt(0) could name the wrong one.
        ASSERT_EQ(Listed().size(), 1u);
        ASSERT_EQ(Open(DeviceIdAt(0), DEVICE_ACCESS_CONTROL, device), GC_ERR_SUCCESS);
    }

    // Pairs the GenTL code of the last failure with its text, so tests can compare both at once
    // against an expected pair.
    std::pair<GC_ERROR, std::string> LastError() {
        GC_ERROR code = GC_ERR_SUCCESS;
        char text[1024] = {};
        size_t length = sizeof text;
        EXPECT_EQ(gentl()->GCGetLastError(&code, text, &length), GC_ERR_SUCCESS);
        return {code, text};
    }

    // The numeric ID of the next event record, or 0 when none came in time.
    uint64_t NextEventId(EVENT_HANDLE event, uint64_t timeoutMs = kEventWaitMs) {
        uint8_t record[1024] = {};
        size_t size = sizeof record;
        // Any failure, time-out included, gives 0; none of the IDs the tests expect is 0, so a 0
        // cannot pass for a real event.
        if (gentl()->EventGetData(event, record, &size, timeoutMs) != GC_ERR_SUCCESS)
            return 0;
        uint64_t id = 0;
        size_t idSize = sizeof id;
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        // EVENT_DATA_NUMID asks the producer to decode the record into its numeric ID, which fits
        // in the 64-bit id.
        EXPECT_EQ(gentl()->EventGetDataInfo(event, record, size, EVENT_DATA_NUMID, &type, &id, &idSize),
                  GC_ERR_SUCCESS);
        return id;
    }
};

// Counts the simulator's request-log lines that contain part, for example "0x938=0x1B58" for a
// heartbeat write of 7000 ms.
size_t CountLines(const CamsimProcess& camera, const std::string& part) {
    size_t count = 0;
    for (const std::string& line : camera.LogLines())
        if (line.find(part) != std::string::npos)
            ++count;
    return count;
}

TEST_F(GevProducerTest, ListsOnlyTheMakersCamerasThatAreNoTimeOfFlightCameras) {
    struct Case {
        const char* identity;
        bool listed;
    };
    // nullptr starts the simulator with its default identity, the only case expected in the list;
    // each other identity must be filtered out.
    const Case cases[] = {{nullptr, true}, {"tof", false}, {"other-maker", false}, {"other-mac", false}};
    OpenInterface();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identity ? c.identity : "default");
        // Restarting camera 0 each round replaces the previous simulator, so each update sees
        // exactly one camera.
        StartCamera(0, c.identity ? std::vector<std::string>{"--identity", c.identity} : std::vector<std::string>{});
        UpdateList();
        EXPECT_EQ(Listed().size(), c.listed ? 1u : 0u);
    }
}

TEST_F(GevProducerTest, OpensWithEachAccessFlagAndRefusesNoAccess) {
    StartCamera(0);
    OpenInterface();
    UpdateList();
    ASSERT_EQ(Listed().size(), 1u);
    const std::string id = DeviceIdAt(0);
    struct Case {
        DEVICE_ACCESS_FLAGS flags;
        GC_ERROR opened;
        bool writable;
        int32_t listedStatus;  // what the interface answers for the entry while it is open
    };
    // DEVICE_ACCESS_NONE is refused outright; the listed status stays 0 for it because the loop
    // skips it before the status is read.
    const Case cases[] = {
        {DEVICE_ACCESS_NONE, GC_ERR_ACCESS_DENIED, false, 0},
        {DEVICE_ACCESS_READONLY, GC_ERR_SUCCESS, false, DEVICE_ACCESS_STATUS_OPEN_READONLY},
        {DEVICE_ACCESS_CONTROL, GC_ERR_SUCCESS, true, DEVICE_ACCESS_STATUS_OPEN_READWRITE},
        {DEVICE_ACCESS_EXCLUSIVE, GC_ERR_SUCCESS, true, DEVICE_ACCESS_STATUS_OPEN_READWRITE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        DEV_HANDLE device = nullptr;
        ASSERT_EQ(Open(id, c.flags, &device), c.opened);
        // A refused open leaves nothing to close, so the writable and status checks only run for
        // the three flags that open.
        if (c.opened != GC_ERR_SUCCESS)
            continue;
        PORT_HANDLE remote = nullptr;
        ASSERT_EQ(gentl()->DevGetPort(device, &remote), GC_ERR_SUCCESS);
        // The user-defined name register: writable under control, refused read-only.
        const char name[16] = "gev-test";
        size_t size = sizeof name;
        // The write's outcome separates read-only from control: EXCLUSIVE writes like CONTROL,
        // READONLY is refused.
        const GC_ERROR written = gentl()->GCWritePort(remote, 0x00E8, name, &size);
        EXPECT_EQ(written == GC_ERR_SUCCESS, c.writable) << written;
        // The list is refreshed so the interface's access status reflects the device that this
        // process now holds open.
        UpdateList();
        int32_t status = -1;
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        size = sizeof status;
        ASSERT_EQ(gentl()->IFGetDeviceInfo(iface_, id.c_str(), DEVICE_INFO_ACCESS_STATUS, &type, &status, &size),
                  GC_ERR_SUCCESS);
        EXPECT_EQ(status, c.listedStatus);
        // Closing each round lets the next flag open the same camera afresh.
        CloseDevice(device);
    }
}

// A time-out the control channel cannot take fails the open with the setting named in the
// consumer's last error, rather than a camera that cannot be reached; a value that is no
// number, no long or no time-out is said to be replaced, with what is wrong with it, and
// the camera opens; one beyond the register's 32 bits is said to be cut to the longest.
TEST_F(GevProducerTest, TheHeartbeatTimeoutFollowsTheEnvironment) {
    CamsimProcess& camera = StartCamera(0);
    OpenInterface();
    UpdateList();
    ASSERT_EQ(Listed().size(), 1u);
    const std::string id = DeviceIdAt(0);
    struct Case {
        const char* value;
        GC_ERROR opened;
        uint32_t heartbeatMs;
        const char* fault;  // what the warning says is wrong with the value; none when it is taken
    };
    // The unset case and every refused value keep the 3000 ms default; values above 4294967295 are
    // cut to 0xFFFFFFFF; 100 and 499 are taken but are below the 500 ms the control channel
    // accepts, so the open fails.
    const Case cases[] = {
        {nullptr, GC_ERR_SUCCESS, 3000, nullptr},
        {"0", GC_ERR_SUCCESS, 3000, "not a time-out above 0 ms"},
        {"-5", GC_ERR_SUCCESS, 3000, "not a time-out above 0 ms"},
        {"abc", GC_ERR_SUCCESS, 3000, "not a number"},
        {"500abc", GC_ERR_SUCCESS, 3000, "not a number"},
        {"", GC_ERR_SUCCESS, 3000, "not a number"},
        {"99999999999999999999999", GC_ERR_SUCCESS, 3000, "beyond the range of a long"},
        {"-99999999999999999999999", GC_ERR_SUCCESS, 3000, "not a time-out above 0 ms"},
        {"99999999999", GC_ERR_SUCCESS, 0xFFFFFFFF, "above the longest time-out"},
        {"4294967296", GC_ERR_SUCCESS, 0xFFFFFFFF, "above the longest time-out"},
        {"4294967295", GC_ERR_SUCCESS, 0xFFFFFFFF, nullptr},
        {"7000", GC_ERR_SUCCESS, 7000, nullptr},
        {"100", GC_ERR_LAST_ERROR_STORED, 100, nullptr},
        {"499", GC_ERR_LAST_ERROR_STORED, 499, nullptr},
    };
    // The environment variable persists in this process, so each case sets or unsets it before its
    // open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value)
            ::setenv("GEV_HEARTBEAT_TIMEOUT", c.value, 1);
        else
            ::unsetenv("GEV_HEARTBEAT_TIMEOUT");
        DEV_HANDLE device = nullptr;
        std::string trace;
        {
            // The warning and the open failure text are written to standard error during Open, so
            // only the open is inside the capture.
            StderrCapture capture;
            ASSERT_EQ(Open(id, DEVICE_ACCESS_CONTROL, &device), c.opened);
            trace = capture.Text();
        }
        if (c.fault) {
            // For "0" the expected line is: GEV_HEARTBEAT_TIMEOUT is '0', which is not a time-out
            // above 0 ms; the heartbeat time-out is 3000 ms.
            EXPECT_NE(trace.find(std::string("GEV_HEARTBEAT_TIMEOUT is '") + c.value + "', which is " + c.fault +
                                 "; the heartbeat time-out is " + std::to_string(c.heartbeatMs) + " ms."),
                      std::string::npos)
                << trace;
        } else {
            // A taken value, or no value at all, must produce no warning about the variable.
            EXPECT_EQ(trace.find("GEV_HEARTBEAT_TIMEOUT is '"), std::string::npos) << trace;
        }
        if (c.opened != GC_ERR_SUCCESS) {
            // The setting is named, rather than the camera guessed unreachable.
            GC_ERROR code = GC_ERR_SUCCESS;
            char text[1024] = {};
            size_t size = sizeof text;
            ASSERT_EQ(gentl()->GCGetLastError(&code, text, &size), GC_ERR_SUCCESS);
            EXPECT_EQ(code, GC_ERR_NOT_AVAILABLE);
            // For "100" this reads: GEV_HEARTBEAT_TIMEOUT sets a heartbeat time-out of 100 ms,
            // below the 500 ms ...; only the prefix is compared because the text continues after
            // "Err: ".
            const std::string expected = "Failed to open '" + id + "'. GEV_HEARTBEAT_TIMEOUT sets a heartbeat time-out of " +
                                         std::to_string(c.heartbeatMs) +
                                         " ms, below the 500 ms the control channel accepts at least. Err: ";
            EXPECT_EQ(std::string(text).substr(0, expected.size()), expected);
            // The same text must appear on standard error as well as in the last error.
            EXPECT_NE(trace.find(expected), std::string::npos) << trace;
            // The failure must name the setting, not suggest that the camera could not be reached.
            EXPECT_EQ(trace.find("not reachable"), std::string::npos) << trace;
            continue;
        }
        // The device register reads the time-out the channel chose, e.g. 7000 for "7000" and
        // 4294967295 for "99999999999".
        EXPECT_EQ(ReadU32(device, kHeartbeatTimeoutRegister), c.heartbeatMs);
        char written[32];
        // Builds the request-log form of the heartbeat write, e.g. 7000 gives "0x938=0x1B58" and
        // 0xFFFFFFFF gives "0x938=0xFFFFFFFF".
        std::snprintf(written, sizeof written, "0x938=0x%X", c.heartbeatMs);
        // The log is only checked for values other than the 3000 ms default.
        if (c.heartbeatMs != 3000) {
            EXPECT_GE(CountLines(camera, written), 1u) << written;
        }
        CloseDevice(device);
    }
}

TEST_F(GevProducerTest, ACameraHeldByAnotherClientIsRefusedWithItsText) {
    StartCamera(0);
    OpenInterface();
    UpdateList();
    ASSERT_EQ(Listed().size(), 1u);
    const std::string id = DeviceIdAt(0);
    // Another client takes control from a socket of its own; its heartbeat time-out of
    // 10 s outlasts the test.
    const camsim::Peer camera{ntohl(inet_addr(lab_->CameraAddress(0).c_str())), 3956};
    camsim::GvcpClient other(camera);
    // Status 0 means the camera accepted both writes, so it is under the other client's control
    // before this process tries to open it.
    ASSERT_EQ(other.WriteRegisters({{0x0938, 10000}, {0x0A00, 2}}).status, 0);
    DEV_HANDLE device = nullptr;
    std::string trace;
    {
        StderrCapture capture;
        // CONTROL is refused while the other client holds the camera, with the reason and a code
        // on standard error.
        EXPECT_EQ(Open(id, DEVICE_ACCESS_CONTROL, &device), GC_ERR_ACCESS_DENIED);
        trace = capture.Text();
    }
    EXPECT_NE(trace.find("Failed to open '" + id + "'. The device is controlled by another application. Err: "),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("(0xE1018006)"), std::string::npos) << trace;
    // Read-only still opens beside the controlling client.
    EXPECT_EQ(Open(id, DEVICE_ACCESS_READONLY, &device), GC_ERR_SUCCESS);
}

TEST_F(GevProducerTest, DeliversTheTestEventAndTheDeviceLostEvent) {
    CamsimProcess& camera = StartCamera(0);
    ::setenv("GEV_HEARTBEAT_TIMEOUT", "1000", 1);
    DEV_HANDLE device = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTheOnlyCamera(&device));
    EVENT_HANDLE event = nullptr;
    ASSERT_EQ(gentl()->GCRegisterEvent(device, EVENT_MODULE, &event), GC_ERR_SUCCESS);
    EVENT_HANDLE again = nullptr;
    // Only one registration of the module event per device; a second returns RESOURCE_IN_USE.
    EXPECT_EQ(gentl()->GCRegisterEvent(device, EVENT_MODULE, &again), GC_ERR_RESOURCE_IN_USE);

    const uint32_t one = 1;
    size_t size = sizeof one;
    ASSERT_EQ(gentl()->GCWritePort(device, kTestEventGenerate, &one, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(NextEventId(event), kTestEventId);
    // The trigger clears itself: it reads 0 after the event is raised.
    EXPECT_EQ(ReadU32(device, kTestEventGenerate), 0u);

    // EventSelector DeviceLost (0), EventNotification Once.
    const uint32_t once = 2;
    size = sizeof once;
    ASSERT_EQ(gentl()->GCWritePort(device, 0x9A4, &once, &size), GC_ERR_SUCCESS);
    // The simulator stops answering, so the producer's heartbeat fails and raises the device-lost
    // event that the Once notification allows.
    ASSERT_EQ(camera.Control("silent on"), "ok");
    EXPECT_EQ(NextEventId(event), kDeviceLostEventId);
    // After the single notification, the register returns from Once (2) to 0.
    EXPECT_EQ(ReadU32(device, 0x9A4), 0u) << "Once is spent";
}

TEST_F(GevProducerTest, ReportsTheDeviceLostWhenTheSimulatorIsKilledOrItsLinkGoesDown) {
    ::setenv("GEV_HEARTBEAT_TIMEOUT", "1000", 1);
    // Both commands act on the link vc in camera 0's namespace; down cuts the camera off without
    // stopping the simulator.
    const std::string linkDown = "ip -n " + lab_->CameraNamespace(0) + " link set vc down";
    const std::string linkUp = "ip -n " + lab_->CameraNamespace(0) + " link set vc up";
    const std::vector<std::pair<const char*, std::function<void()>>> losses{
        {"killed", [this] { cameras_[0].reset(); }},
        {"link down", [&] { ASSERT_EQ(std::system(linkDown.c_str()), 0); }},
    };
    OpenInterface();
    for (const auto& [name, lose] : losses) {
        SCOPED_TRACE(name);
        // The link is brought up before each round so a camera restarted after the link-down round
        // can be reached again; in the first round it is already up.
        ASSERT_EQ(std::system(linkUp.c_str()), 0);
        StartCamera(0);
        UpdateList();
        ASSERT_EQ(Listed().size(), 1u);
        DEV_HANDLE device = nullptr;
        ASSERT_EQ(Open(DeviceIdAt(0), DEVICE_ACCESS_EXCLUSIVE, &device), GC_ERR_SUCCESS);
        EVENT_HANDLE event = nullptr;
        ASSERT_EQ(gentl()->GCRegisterEvent(device, EVENT_MODULE, &event), GC_ERR_SUCCESS);
        const uint32_t on = 1;
        size_t size = sizeof on;
        // Notification of the device-lost event is switched on before the camera goes, so the loss
        // can be delivered.
        ASSERT_EQ(gentl()->GCWritePort(device, 0x9A4, &on, &size), GC_ERR_SUCCESS);
        lose();
        EXPECT_EQ(NextEventId(event), kDeviceLostEventId);
        // The device stays open until the consumer closes it.
        EXPECT_EQ(ReadU32(device, kHeartbeatTimeoutRegister), 1000u);
        CloseDevice(device);
    }
}

TEST_F(GevProducerTest, TwoCamerasBehindOneAdapterAreOpenTogetherWithTheirEvents) {
    StartCamera(0, {"--capabilities", "+event"});
    // A different serial and MAC make the second simulator a separate list entry; both are behind
    // the same adapter of the host namespace.
    StartCamera(1, {"--capabilities", "+event", "--serial", "SIM00002", "--mac", "02:4B:56:00:00:02"});
    OpenInterface();
    UpdateList();
    ASSERT_EQ(Listed().size(), 2u);
    // Both devices stay open at once; each registers its own remote-device event, which must
    // succeed for both.
    for (uint32_t i = 0; i < 2; ++i) {
        DEV_HANDLE device = nullptr;
        ASSERT_EQ(Open(DeviceIdAt(i), DEVICE_ACCESS_CONTROL, &device), GC_ERR_SUCCESS) << i;
        EVENT_HANDLE event = nullptr;
        EXPECT_EQ(gentl()->GCRegisterEvent(device, EVENT_REMOTE_DEVICE, &event), GC_ERR_SUCCESS) << i;
    }
}

TEST_F(GevProducerTest, DeliversTheCamerasEventsAsRemoteDeviceEvents) {
    CamsimProcess& camera = StartCamera(0, {"--capabilities", "+event"});
    DEV_HANDLE device = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTheOnlyCamera(&device));
    EVENT_HANDLE event = nullptr;
    ASSERT_EQ(gentl()->GCRegisterEvent(device, EVENT_REMOTE_DEVICE, &event), GC_ERR_SUCCESS);
    // Asks the simulator to send an event with ID 0x9001, which the producer must deliver on the
    // remote-device event.
    ASSERT_EQ(camera.Control("event 0x9001"), "ok");
    EXPECT_EQ(NextEventId(event), 0x9001u);
    // This event carries the four data bytes 0A 0B 0C 0D along with ID 0x9002.
    ASSERT_EQ(camera.Control("eventdata 0x9002 0A0B0C0D"), "ok");
    uint8_t record[1024] = {};
    size_t size = sizeof record;
    ASSERT_EQ(gentl()->EventGetData(event, record, &size, kEventWaitMs), GC_ERR_SUCCESS);
    uint8_t value[1024] = {};
    size_t valueSize = sizeof value;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    ASSERT_EQ(gentl()->EventGetDataInfo(event, record, size, EVENT_DATA_VALUE, &type, value, &valueSize),
              GC_ERR_SUCCESS);
    // The value the producer decodes is the record less 8 bytes, and its last 4 bytes are the data
    // given to the simulator.
    ASSERT_EQ(valueSize, size - 8);
    EXPECT_EQ(std::vector<uint8_t>(value + valueSize - 4, value + valueSize),
              (std::vector<uint8_t>{0x0A, 0x0B, 0x0C, 0x0D}));
    EXPECT_EQ(gentl()->GCUnregisterEvent(device, EVENT_REMOTE_DEVICE), GC_ERR_SUCCESS);
}

TEST_F(GevProducerTest, AnOpenCameraThatVanishesStaysListedAClosedOneGoes) {
    CamsimProcess& first = StartCamera(0, {"--serial", "SIM00001"});
    CamsimProcess& second = StartCamera(1, {"--serial", "SIM00002", "--mac", "02:4B:56:00:00:02"});
    OpenInterface();
    // The first update after opening the interface finds both cameras, so the list changed.
    EXPECT_TRUE(UpdateList());
    ASSERT_EQ(Listed().size(), 2u);
    EXPECT_FALSE(UpdateList()) << "the same cameras answered again";
    DEV_HANDLE device = nullptr;
    const std::string openId = DeviceIdAt(0);
    ASSERT_EQ(Open(openId, DEVICE_ACCESS_READONLY, &device), GC_ERR_SUCCESS);
    const uint32_t last = 1;
    size_t size = sizeof last;
    // Selects entry 1 of the two, the one that is not opened, through the interface's selector
    // register.
    ASSERT_EQ(gentl()->GCWritePort(iface_, 0x484, &last, &size), GC_ERR_SUCCESS);
    ASSERT_EQ(first.Control("silent on"), "ok");
    ASSERT_EQ(second.Control("silent on"), "ok");
    // With both cameras silent, the closed camera leaves the list, so the list changed, but the
    // open one stays listed.
    EXPECT_TRUE(UpdateList());
    const auto listed = Listed();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].first, openId);
    // The selected entry has gone from the list, so the selector falls back to 0.
    EXPECT_EQ(ReadU32(iface_, 0x484), 0u) << "the selector comes back into the list";
}

std::string ReadText(const gentl_probe::GenTLLibrary& gentl, PORT_HANDLE port, uint64_t address, size_t length) {
    // One extra zero byte keeps the text terminated even when the port fills all length bytes.
    std::vector<char> text(length + 1, '\0');
    size_t size = length;
    EXPECT_EQ(gentl->GCReadPort(port, address, text.data(), &size), GC_ERR_SUCCESS);
    return text.data();
}

TEST_F(GevProducerTest, TheInterfaceRegistersFollowTheListAndTheGuardSwitch) {
    OpenInterface();
    // With no camera running, the first update finds nothing and reports no change.
    EXPECT_FALSE(UpdateList());
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(ReadU32(iface_, 0x484), 0u);
    EXPECT_EQ(ReadU32(iface_, 0x290), 0u);
    EXPECT_EQ(ReadText(gentl(), iface_, 0x380, 64), "No device selected");
    EXPECT_EQ(ReadText(gentl(), iface_, 0x488, 64), "No device selected");
    EXPECT_EQ(ReadText(gentl(), iface_, 0x4C8, 64), "No device selected");
    // This register's text differs in case from the three above; the comparison is exact.
    EXPECT_EQ(ReadText(gentl(), iface_, 0x550, 64), "No Device selected");

    StartCamera(0, {"--mac", "02:4B:56:00:00:07"});
    EXPECT_TRUE(UpdateList());
    ASSERT_EQ(Listed().size(), 1u);
    EXPECT_EQ(ReadText(gentl(), iface_, 0x380, 256), DeviceIdAt(0));
    uint64_t mac = 0;
    size_t size = sizeof mac;
    ASSERT_EQ(gentl()->GCReadPort(iface_, 0x5A8, &mac, &size), GC_ERR_SUCCESS);
    // Only the low 48 bits carry the MAC: 02:4B:56:00:00:07 from the command line reads as
    // 0x024B56000007.
    EXPECT_EQ(mac & 0xFFFFFFFFFFFFull, 0x024B56000007ull);
    EXPECT_EQ(ReadU32(iface_, 0x5B0), ntohl(inet_addr(lab_->CameraAddress(0).c_str())));

    // Only the low byte of a ConnectionGuardEnable write counts.
    struct Case {
        uint32_t written;
        uint32_t read;
    };
    // 0x100 reads back 0 because its low byte is 0; 0x101 reads back 1 because its low byte is 1.
    for (const Case& c : {Case{1, 1}, Case{0x100, 0}, Case{0x101, 1}, Case{0, 0}}) {
        size = sizeof c.written;
        ASSERT_EQ(gentl()->GCWritePort(iface_, 0x5B8, &c.written, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(ReadU32(iface_, 0x5B8), c.read) << c.written;
    }
}

TEST_F(GevProducerTest, TheDeviceRegistersReachTheControlChannel) {
    CamsimProcess& camera = StartCamera(0);
    DEV_HANDLE device = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTheOnlyCamera(&device));
    // The link registers read the channel's own settings.
    EXPECT_EQ(ReadU32(device, 0xA00), 200u);
    EXPECT_EQ(ReadU32(device, 0xA34), 1000000000u);
    EXPECT_EQ(ReadU32(device, 0xA30), 3000u);
    EXPECT_EQ(ReadU32(device, 0xA9C), 10000u);
    EXPECT_EQ(ReadU32(device, 0xA24), ntohl(inet_addr(lab_->CameraAddress(0).c_str())));

    auto write = [&](uint64_t address, uint32_t value) {
        size_t size = sizeof value;
        return gentl()->GCWritePort(device, address, &value, &size);
    };
    ASSERT_EQ(write(0xA00, 700), GC_ERR_SUCCESS);
    EXPECT_EQ(ReadU32(device, 0xA00), 700u);
    ASSERT_EQ(write(0xA30, 5000), GC_ERR_SUCCESS);
    // The read keeps the time-out chosen at open while the write still reaches the camera: 5000 is
    // 0x1388, which the request log shows.
    EXPECT_EQ(ReadU32(device, 0xA30), 3000u) << "reads the time-out chosen at open";
    EXPECT_GE(CountLines(camera, "0x938=0x1388"), 1u);
    // Below 500 ms the channel refuses; the register's error names the address and status.
    EXPECT_NE(write(0xA30, 400), GC_ERR_SUCCESS);
    GC_ERROR code = GC_ERR_SUCCESS;
    char text[512] = {};
    size_t size = sizeof text;
    ASSERT_EQ(gentl()->GCGetLastError(&code, text, &size), GC_ERR_SUCCESS);
    EXPECT_NE(std::string(text).find("Failed to set device module register 0x00000A30: "), std::string::npos)
        << text;
    EXPECT_NE(std::string(text).find("(0xE1000018)"), std::string::npos) << text;
    ASSERT_EQ(write(0xA9C, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(ReadU32(device, 0xA9C), 0u);
    ASSERT_EQ(write(kTestEventGenerate, 1), GC_ERR_SUCCESS);
    // Writing the trigger succeeds and reads back 0 without a module event registered in this
    // test.
    EXPECT_EQ(ReadU32(device, kTestEventGenerate), 0u) << "no module event: nothing visible";
}

TEST_F(GevProducerTest, OpensItsOneStreamAndClosingTheTransportLayerClosesEverything) {
    CamsimProcess& camera = StartCamera(0);
    DEV_HANDLE device = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTheOnlyCamera(&device));
    uint32_t streams = 0;
    ASSERT_EQ(gentl()->DevGetNumDataStreams(device, &streams), GC_ERR_SUCCESS);
    ASSERT_EQ(streams, 1u);
    char streamId[64] = {};
    size_t size = sizeof streamId;
    ASSERT_EQ(gentl()->DevGetDataStreamID(device, 0, streamId, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(streamId, "Stream0");
    DS_HANDLE stream = nullptr;
    ASSERT_EQ(gentl()->DevOpenDataStream(device, streamId, &stream), GC_ERR_SUCCESS);
    DS_HANDLE again = nullptr;
    // The single stream can be opened only once; a second open returns RESOURCE_IN_USE.
    EXPECT_EQ(gentl()->DevOpenDataStream(device, streamId, &again), GC_ERR_RESOURCE_IN_USE);
    PORT_HANDLE remote = nullptr;
    ASSERT_EQ(gentl()->DevGetPort(device, &remote), GC_ERR_SUCCESS);

    // The transport layer closes its interface, the interface its device, the device its
    // stream, its remote port and its control channel, which gives control back.
    ASSERT_EQ(gentl()->TLClose(tl_), GC_ERR_SUCCESS);
    // The fixture's handles are cleared because TLClose has already closed them; the fixture would
    // otherwise close them a second time.
    tl_ = nullptr;
    iface_ = nullptr;
    devices_.clear();
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    char text[64] = {};
    size = sizeof text;
    // Every handle under the transport layer is now invalid, the stream, remote port and device
    // alike.
    EXPECT_EQ(gentl()->DSGetInfo(stream, STREAM_INFO_ID, &type, text, &size), GC_ERR_INVALID_HANDLE);
    uint32_t value = 0;
    size = sizeof value;
    EXPECT_EQ(gentl()->GCReadPort(remote, 0x0A00, &value, &size), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(gentl()->DevClose(device), GC_ERR_INVALID_HANDLE);
    // Closing released the camera: the log shows 0 written to 0xA00.
    EXPECT_GE(CountLines(camera, "0xA00=0x0"), 1u) << "control given back";
}

// The texts of a failed access of register 0x1001C, as the shipped producer gives those of
// the camera registers it forwards to.
std::string ReadFailure(GC_ERROR code, const std::string& answer) {
    // E.g. code GC_ERR_NOT_AVAILABLE and answer "x" give "Failed to read register 0x1001c from
    // device. Error code=<its number>: x"; the address is written in lower case.
    return "Failed to read register 0x1001c from device. Error code=" + std::to_string(code) + ": " + answer;
}
std::string WriteFailure(GC_ERROR code, const std::string& answer) {
    return "Failed to write register 0x1001c. Error code=" + std::to_string(code) + ": " + answer;
}

// The camera's answer to a register access reaches a consumer of the plain GigE Vision
// modules whole: the GenTL code that says what happened and the text that names the
// register and the answer. Each refusal, and a PENDING_ACK without its time to completion,
// costs the accesses of that register alone; the grab beside them keeps its frames and the
// camera stays open.
TEST_F(GevProducerTest, ARegisterTheCameraRefusesCostsOnlyItsAccessesAndTheGrabKeepsItsFrames) {
    constexpr uint64_t kExposureTime = 0x1001C;
    CamsimProcess& camera =
        StartCamera(0, {"--stream-start", "acquisition", "--frame-size", "320x240", "--frame-rate", "10"});
    // The session runs in the host namespace, so its sockets can reach the simulator.
    camsim_test::ScopedNamespace host(lab_->HostNamespace());
    gentl_grab::GrabSession session(testing_support::BuildTreePath(GEV_TEST_PRODUCER_PATH));
    gentl_grab::CameraSetup setup;
    setup.startThroughGenApi = true;
    // The grab runs throughout the loop, so every refusal happens while frames are streaming.
    session.Start(16, GENTL_INFINITE, setup);
    session.CheckPattern(gentl_grab::FramePattern::Camsim);
    const gentl_probe::GenTLLibrary& gentl = session.Library();
    EVENT_HANDLE lost = nullptr;
    ASSERT_EQ(gentl->GCRegisterEvent(session.Device(), EVENT_MODULE, &lost), GC_ERR_SUCCESS);
    const uint32_t on = 1;
    size_t size = sizeof on;
    // Device-lost notification is on, so if a refusal made the producer give up the camera, the
    // check after the loop would see the event.
    ASSERT_EQ(gentl->GCWritePort(session.Device(), 0x9A4, &on, &size), GC_ERR_SUCCESS);
    PORT_HANDLE remote = nullptr;
    ASSERT_EQ(gentl->DevGetPort(session.Device(), &remote), GC_ERR_SUCCESS);
    uint32_t before = 0;
    size = sizeof before;
    ASSERT_EQ(gentl->GCReadPort(remote, kExposureTime, &before, &size), GC_ERR_SUCCESS);

    auto lastError = [&] {
        GC_ERROR code = GC_ERR_SUCCESS;
        char text[1024] = {};
        size_t length = sizeof text;
        EXPECT_EQ(gentl->GCGetLastError(&code, text, &length), GC_ERR_SUCCESS);
        return std::pair<GC_ERROR, std::string>(code, text);
    };
    for (const camsim_test::CameraRefusal& c : camsim_test::CameraRefusals("0x1001C")) {
        SCOPED_TRACE(c.fault);
        // The simulator refuses register 0x1001C in the way given by c.fault until c.undo is sent.
        ASSERT_EQ(camera.Control(c.fault), "ok");
        uint32_t value = 0;
        size = sizeof value;
        // Both read and write must fail with the stored-error code, and the last error must carry
        // the refusal's own code and answer.
        EXPECT_EQ(gentl->GCReadPort(remote, kExposureTime, &value, &size), GC_ERR_LAST_ERROR_STORED);
        EXPECT_EQ(lastError(), (std::pair<GC_ERROR, std::string>(c.code, ReadFailure(c.code, c.answer))));
        size = sizeof before;
        EXPECT_EQ(gentl->GCWritePort(remote, kExposureTime, &before, &size), GC_ERR_LAST_ERROR_STORED);
        EXPECT_EQ(lastError(), (std::pair<GC_ERROR, std::string>(c.code, WriteFailure(c.code, c.answer))));
        // Three complete frames with the right pattern show that the grab goes on beside the
        // refused register.
        for (int i = 0; i < 3; ++i) {
            gentl_grab::Frame frame;
            ASSERT_EQ(session.NextFrame(kEventWaitMs, frame), GC_ERR_SUCCESS);
            EXPECT_FALSE(frame.incomplete);
            EXPECT_TRUE(frame.patternRight) << frame.frameId;
        }
        ASSERT_EQ(camera.Control(c.undo), "ok");
    }
    uint32_t value = 0;
    size = sizeof value;
    // Once every refusal is undone, the register reads again and still holds the value read before
    // the loop.
    EXPECT_EQ(gentl->GCReadPort(remote, kExposureTime, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(value, before);
    // A time-out of 0: no device-lost event may be waiting.
    EXPECT_EQ(NextEventId(lost, 0), 0u) << "the camera was given up";
    EXPECT_EQ(CountLines(camera, "released"), 0u);
    EXPECT_EQ(session.Stop(), GC_ERR_SUCCESS);
}

// A camera may serve a register one way and refuse it the other: a write is offered to it
// whatever its reads give, and each access fails, if it does, with the camera's answer to
// that very access.
TEST_F(GevProducerTest, ARegisterServedOneWayIsReadOrWrittenThatWay) {
    constexpr uint64_t kExposureTime = 0x1001C;
    CamsimProcess& camera = StartCamera(0);
    DEV_HANDLE device = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTheOnlyCamera(&device));
    PORT_HANDLE remote = nullptr;
    ASSERT_EQ(gentl()->DevGetPort(device, &remote), GC_ERR_SUCCESS);
    const uint32_t before = ReadU32(remote, kExposureTime);
    auto read = [&](uint32_t& value) {
        size_t size = sizeof value;
        return gentl()->GCReadPort(remote, kExposureTime, &value, &size);
    };
    auto write = [&](uint32_t value) {
        size_t size = sizeof value;
        return gentl()->GCWritePort(remote, kExposureTime, &value, &size);
    };
    // The writes of the register that the camera took, from its request log.
    auto writesTaken = [&] {
        // A write counts only when its log line shows status 0x0000 for 0x1001C, so refused writes
        // are not counted.
        const std::vector<std::string> lines = camera.LogLines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("cmd=WRITE") != std::string::npos && line.find(" 0x1001C=") != std::string::npos &&
                   line.find("status=0x0000") != std::string::npos;
        });
    };
    for (const camsim_test::CameraRefusal& c : camsim_test::StatusRefusals("0x1001C")) {
        SCOPED_TRACE(c.fault + " reads");
        // Only reads of the register are refused in this loop.
        ASSERT_EQ(camera.Control(c.fault + " reads"), "ok");
        uint32_t value = 0;
        EXPECT_EQ(read(value), GC_ERR_LAST_ERROR_STORED);
        EXPECT_EQ(LastError(), std::make_pair(c.code, ReadFailure(c.code, c.answer)));
        const auto taken = writesTaken();
        // The write goes to the camera even though the read before it failed, and the camera takes
        // it, which raises the count by exactly one.
        EXPECT_EQ(write(before), GC_ERR_SUCCESS) << LastError().second;
        EXPECT_EQ(writesTaken(), taken + 1) << "the camera took the write";
        ASSERT_EQ(camera.Control(c.undo), "ok");
    }
    for (const camsim_test::CameraRefusal& c : camsim_test::StatusRefusals("0x1001C")) {
        SCOPED_TRACE(c.fault + " writes");
        // Only writes are refused here: the read still returns the value from before, while the
        // write fails with the camera's answer to it.
        ASSERT_EQ(camera.Control(c.fault + " writes"), "ok");
        uint32_t value = 0;
        EXPECT_EQ(read(value), GC_ERR_SUCCESS) << LastError().second;
        EXPECT_EQ(value, before);
        EXPECT_EQ(write(before), GC_ERR_LAST_ERROR_STORED);
        EXPECT_EQ(LastError(), std::make_pair(c.code, WriteFailure(c.code, c.answer)));
        ASSERT_EQ(camera.Control(c.undo), "ok");
    }
}

// Another application that takes the camera costs the control this one held: the access
// that finds it out, and every one after it, says so with the GenTL code of a camera no
// longer available, and the device-lost event comes once. The heartbeat is too slow to
// come between the end of control and the other application's taking it.
TEST_F(GevProducerTest, ControlTakenByAnotherApplicationIsToldByEveryAccessAndOneDeviceLostEvent) {
    CamsimProcess& camera = StartCamera(0);
    ::setenv("GEV_HEARTBEAT_TIMEOUT", "60000", 1);
    DEV_HANDLE device = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTheOnlyCamera(&device));
    EVENT_HANDLE event = nullptr;
    ASSERT_EQ(gentl()->GCRegisterEvent(device, EVENT_MODULE, &event), GC_ERR_SUCCESS);
    const uint32_t on = 1;
    size_t size = sizeof on;
    // Device-lost notification is switched on so that the loss of control can raise the event.
    ASSERT_EQ(gentl()->GCWritePort(device, 0x9A4, &on, &size), GC_ERR_SUCCESS);
    PORT_HANDLE remote = nullptr;
    ASSERT_EQ(gentl()->DevGetPort(device, &remote), GC_ERR_SUCCESS);

    // The simulator ends this process's control, leaving the camera free for the other client.
    ASSERT_EQ(camera.Control("expire-control"), "ok");
    const camsim::Peer address{ntohl(inet_addr(lab_->CameraAddress(0).c_str())), 3956};
    camsim::GvcpClient other(address);
    // The other client takes control by writing 2 to 0xA00; status 0 means the camera accepted it.
    ASSERT_EQ(other.WriteRegisters({{0x0A00, 2}}).status, 0);

    const std::string taken = "control of the camera was lost: another application holds it";
    uint32_t value = 100;
    size = sizeof value;
    // This first access finds control lost: it fails with GC_ERR_NOT_AVAILABLE in the last error
    // and the text naming another application.
    EXPECT_EQ(gentl()->GCWritePort(remote, 0x1001C, &value, &size), GC_ERR_LAST_ERROR_STORED);
    EXPECT_EQ(LastError(), std::make_pair(GC_ERROR{GC_ERR_NOT_AVAILABLE}, WriteFailure(GC_ERR_NOT_AVAILABLE, taken)));
    EXPECT_EQ(NextEventId(event), kDeviceLostEventId);
    size = sizeof value;
    // A later read fails the same way, showing that the loss holds for every access after it.
    EXPECT_EQ(gentl()->GCReadPort(remote, 0x1001C, &value, &size), GC_ERR_LAST_ERROR_STORED);
    EXPECT_EQ(LastError(), std::make_pair(GC_ERROR{GC_ERR_NOT_AVAILABLE}, ReadFailure(GC_ERR_NOT_AVAILABLE, taken)));
    // The device-lost event comes once; with a time-out of 0, a second must not be waiting.
    EXPECT_EQ(NextEventId(event, 0), 0u) << "a second device-lost event";
}

}  // namespace
