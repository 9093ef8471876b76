/*
 * Tests the simulated camera's register model directly, without sockets: register and memory reads
 * and writes from a given peer, refusals, control privilege arbitration against the heartbeat
 * clock, session reset, and the served description document. Most tests share a fixture model
 * built at t0 with only IP address and mask set. Time moves only as tests pass it: BeginRequest
 * stamps a peer's request time before a write, and ExpireIdleControl jumps the model forward. The
 * document tests unzip the served file and run xmllint on it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "BootstrapRegisters.h"
#include "CameraFeatures.h"
#include "CameraModel.h"
#include "GvcpConstants.h"
#include "ZipContainer.h"
#include "process/ChildProcess.h"

namespace camsim {
namespace {

using namespace bootstrap;
using namespace gvcp::status;
using namespace std::chrono_literals;
using Clock = CameraModel::Clock;

// Same IP address, ports differing, so arbitration has to tell peers apart by port too.
const Peer kFirst{0xA9FE0A01, 40000};
const Peer kSecond{0xA9FE0A01, 40001};

// Only the IP address and subnet mask differ from CameraSettings defaults; the bootstrap table
// below expects exactly these.
CameraSettings Settings() {
    CameraSettings settings;
    settings.identity.ipAddress = 0xA9FE0A02;
    settings.identity.subnetMask = 0xFFFFFF00;
    return settings;
}

class CamsimCameraModelTest : public ::testing::Test {
protected:
    Clock::time_point t0 = Clock::now();
    // Declared after t0, so t0 is already set when the model is built from it.
    CameraModel model{Settings(), t0};

    // The value is written to out even when the status is a failure; it stays 0 then. Read stamps
    // no request time.
    std::uint16_t Read(const Peer& who, std::uint32_t address, std::uint32_t* out = nullptr) {
        std::uint32_t value = 0;
        const std::uint16_t status = model.ReadRegister(who, address, value);
        if (out) *out = value;
        return status;
    }
    // BeginRequest runs first so the write counts as activity at `at`. This is the only way the
    // heartbeat tests move time.
    std::uint16_t Write(const Peer& who, std::uint32_t address, std::uint32_t value, Clock::time_point at) {
        model.BeginRequest(who, at);
        return model.WriteRegister(who, address, value);
    }
};

TEST_F(CamsimCameraModelTest, BootstrapRegistersHoldTheConfiguredValues) {
    const CameraSettings defaults = Settings();
    // Values come from Settings() and the model's defaults. The timestamp frequency of 125000000
    // ticks per second is what the latch test relies on.
    const std::pair<std::uint32_t, std::uint32_t> expected[] = {
        {kVersion, 0x00020000},
        {kDeviceMode, defaults.deviceMode},
        {kMacHigh, 0x0000024B},
        {kMacLow, 0x56000001},
        {kCurrentIp, 0xA9FE0A02},
        {kCurrentSubnetMask, 0xFFFFFF00},
        {kGvcpCapability, defaults.gvcpCapability},
        {kGvspCapability, defaults.gvspCapability},
        {kMessageChannelCapability, defaults.messageCapability},
        {kHeartbeatTimeout, 3000},
        {kTimestampFrequencyHigh, 0},
        {kTimestampFrequencyLow, 125000000},
        {kControlChannelPrivilege, 0},
        {kStreamChannelBase + kStreamChannelPacketSizeOffset, 1500},
    };
    // Read by a peer that holds no control; with nobody in control, any peer may read.
    for (auto [address, value] : expected) {
        std::uint32_t read = 0;
        EXPECT_EQ(Read(kFirst, address, &read), kSuccess) << std::hex << address;
        EXPECT_EQ(read, value) << std::hex << address;
    }
}

TEST_F(CamsimCameraModelTest, RefusedAccessesAnswerWithTheirStatus) {
    struct Case {
        const char* name;
        bool write;
        std::uint32_t address;
        std::uint16_t expected;
    };
    // Writes use the value 1 at t0. For the width register, 1 is out of range and is answered
    // kInvalidParameter.
    const Case cases[] = {
        {"unknown address", false, 0x00F00000, kInvalidAddress},
        {"misaligned", false, kVersion + 2, kBadAlignment},
        {"read-only", true, kGvcpCapability, kWriteProtect},
        {"write-only read", false, device_register::kAcquisitionStart, kInvalidAddress},
        {"value out of range", true, device_register::kWidth, kInvalidParameter},
        {"unknown write", true, 0x00F00000, kInvalidAddress},
    };
    for (const Case& c : cases) {
        const std::uint16_t status = c.write ? Write(kFirst, c.address, 1, t0) : Read(kFirst, c.address);
        EXPECT_EQ(status, c.expected) << c.name;
    }
}

// A register refused as firmware refuses one it lacks: every access that covers it, as a
// register or inside a memory block, answers the status and changes nothing; its
// neighbours are served, and once the refusal is taken back the register is again.
TEST_F(CamsimCameraModelTest, ARefusedRegisterAnswersItsStatusToEveryAccessAndChangesNothing) {
    // Width and height are read before the refusal so the test can later prove that neither
    // changed.
    const std::uint32_t refused = device_register::kWidth;
    const std::uint32_t neighbour = device_register::kHeight;
    std::uint32_t width = 0, height = 0;
    ASSERT_EQ(Read(kFirst, refused, &width), kSuccess);
    ASSERT_EQ(Read(kFirst, neighbour, &height), kSuccess);
    model.SetRefusedRegister(refused, kNotImplemented);

    EXPECT_EQ(Read(kFirst, refused), kNotImplemented);
    EXPECT_EQ(Write(kFirst, refused, width - 8, t0), kNotImplemented);
    std::vector<std::uint8_t> bytes;
    // A 12-byte block starting one register below covers the refused register, so the whole block
    // is refused.
    EXPECT_EQ(model.ReadMemory(kFirst, refused - 4, 12, bytes), kNotImplemented);
    EXPECT_EQ(model.WriteMemory(kFirst, refused, std::vector<std::uint8_t>(4, 0)), kNotImplemented);
    // Peek bypasses refusals and shows the refused write left the width untouched.
    EXPECT_EQ(model.Peek(refused), width);
    std::uint32_t value = 0;
    EXPECT_EQ(Read(kFirst, neighbour, &value), kSuccess);
    EXPECT_EQ(value, height);
    // A block starting just past the refused register is served.
    EXPECT_EQ(model.ReadMemory(kFirst, refused + 4, 4, bytes), kSuccess);

    // Another status replaces the first; status 0 serves the register again.
    model.SetRefusedRegister(refused, kAccessDenied);
    EXPECT_EQ(Read(kFirst, refused), kAccessDenied);
    model.SetRefusedRegister(refused, kSuccess);
    EXPECT_EQ(Read(kFirst, refused, &value), kSuccess);
    EXPECT_EQ(value, width);
}

// Firmware that serves a register one way only: a refusal of its reads leaves its writes
// (register and memory) served, and the reverse; the refused kind changes nothing.
TEST_F(CamsimCameraModelTest, ARegisterCanBeRefusedToReadsAloneOrToWritesAlone) {
    const std::uint32_t refused = device_register::kWidth;
    std::uint32_t width = 0;
    ASSERT_EQ(Read(kFirst, refused, &width), kSuccess);
    // Each row refuses only one kind of access; the other kind must still go through and change
    // the register.
    const struct {
        RefusedAccess access;
        std::uint16_t read, write;
    } cases[] = {
        {RefusedAccess::Reads, kAccessDenied, kSuccess},
        {RefusedAccess::Writes, kSuccess, kAccessDenied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.access));
        model.SetRefusedRegister(refused, kAccessDenied, c.access);
        std::vector<std::uint8_t> bytes;
        EXPECT_EQ(Read(kFirst, refused), c.read);
        EXPECT_EQ(model.ReadMemory(kFirst, refused, 4, bytes), c.read);
        EXPECT_EQ(Write(kFirst, refused, width - 8, t0), c.write);
        EXPECT_EQ(model.Peek(refused), c.write == kSuccess ? width - 8 : width);
        // Four big-endian bytes holding width - 16 in the low half. This assumes the width fits in
        // 16 bits.
        const std::vector<std::uint8_t> narrower{0, 0, static_cast<std::uint8_t>((width - 16) >> 8),
                                                 static_cast<std::uint8_t>(width - 16)};
        EXPECT_EQ(model.WriteMemory(kFirst, refused, narrower), c.write);
        EXPECT_EQ(model.Peek(refused), c.write == kSuccess ? width - 16 : width);
        // Lifts the refusal and writes the original width back, so the next row starts from the
        // same state.
        model.SetRefusedRegister(refused, kSuccess);
        ASSERT_EQ(Write(kFirst, refused, width, t0), kSuccess);
    }
}

// While kFirst holds control, kSecond may read but not write anything, including the privilege
// register itself. A write of 0 from kSecond cannot release kFirst's control.
TEST_F(CamsimCameraModelTest, OnlyThePrimaryWritesWhileControlIsHeld) {
    EXPECT_EQ(Write(kFirst, kControlChannelPrivilege, kCcpControl, t0), kSuccess);
    EXPECT_EQ(Write(kSecond, device_register::kWidth, 800, t0), kAccessDenied);
    EXPECT_EQ(Write(kSecond, kControlChannelPrivilege, kCcpControl, t0), kAccessDenied);
    EXPECT_EQ(Write(kSecond, kControlChannelPrivilege, 0, t0), kAccessDenied);
    std::uint32_t ccp = 0;
    EXPECT_EQ(Read(kSecond, kControlChannelPrivilege, &ccp), kSuccess);
    EXPECT_EQ(ccp, kCcpControl);
    EXPECT_EQ(Read(kSecond, kPrimaryApplicationPort, &ccp), kSuccess);
    EXPECT_EQ(ccp, kFirst.port);
    EXPECT_EQ(Write(kFirst, device_register::kWidth, 800, t0), kSuccess);

    // Writing 0 releases control, after which any peer's writes are served.
    EXPECT_EQ(Write(kFirst, kControlChannelPrivilege, 0, t0), kSuccess);
    EXPECT_EQ(Write(kSecond, device_register::kWidth, 1024, t0), kSuccess);
    EXPECT_EQ(model.Peek(device_register::kWidth), 1024u);
}

// Exclusive access goes further than control: other peers' register and memory reads are refused
// too.
TEST_F(CamsimCameraModelTest, ExclusiveAccessRefusesReadsOfOthersToo) {
    ASSERT_EQ(Write(kFirst, kControlChannelPrivilege, kCcpExclusive, t0), kSuccess);
    EXPECT_EQ(Read(kSecond, kVersion), kAccessDenied);
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(model.ReadMemory(kSecond, kFirstUrl, 16, bytes), kAccessDenied);
    EXPECT_EQ(Read(kFirst, kVersion), kSuccess);
}

// Heartbeat 1000 ms; the primary's last activity is at 900 ms. At 1800 ms only 900 ms have passed,
// so kSecond is denied, and its own request does not restart the clock. At 1901 ms, 1001 ms have
// passed, so control has lapsed and kSecond's write is served.
TEST_F(CamsimCameraModelTest, ControlEndsWhenTheHeartbeatTimeOutPassesInSilence) {
    ASSERT_EQ(Write(kFirst, kControlChannelPrivilege, kCcpControl, t0), kSuccess);
    ASSERT_EQ(Write(kFirst, kHeartbeatTimeout, 1000, t0), kSuccess);
    // Activity of the primary restarts the clock; others' requests do not.
    model.BeginRequest(kFirst, t0 + 900ms);
    EXPECT_EQ(Write(kSecond, device_register::kWidth, 800, t0 + 1800ms), kAccessDenied);
    EXPECT_EQ(Write(kSecond, device_register::kWidth, 800, t0 + 1901ms), kSuccess);
    EXPECT_FALSE(model.Privilege().Primary());
}

// Only the control and exclusive bits read back; the switchover bit and the high bits are dropped.
// The final {0, 0} row releases control.
TEST_F(CamsimCameraModelTest, ControlPrivilegeReadsBackTheAccessBitsWritten) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {kCcpControl, kCcpControl},
        {kCcpControl | kCcpExclusive, kCcpControl | kCcpExclusive},
        {kCcpExclusive, kCcpExclusive},
        {0xABCD0000 | kCcpSwitchoverEnable | kCcpControl, kCcpControl},
        {0, 0},
    };
    for (auto [written, expected] : cases) {
        ASSERT_EQ(Write(kFirst, kControlChannelPrivilege, written, t0), kSuccess) << written;
        std::uint32_t ccp = 0;
        // kSecond's read is refused only when the exclusive bit was written.
        EXPECT_EQ(Read(kSecond, kControlChannelPrivilege, &ccp), (written & kCcpExclusive) ? kAccessDenied : kSuccess);
        EXPECT_EQ(Read(kFirst, kControlChannelPrivilege, &ccp), kSuccess);
        EXPECT_EQ(ccp, expected) << written;
    }
}

// Each case builds a fresh model whose settings configure extended status, so the reset can be
// told apart from the session's writes.
TEST(CamsimCameraModelSession, EndingControlResetsWhatTheSessionSetUp) {
    const auto t0 = Clock::now();
    const std::uint32_t streamPort = kStreamChannelBase + kStreamChannelPortOffset;
    const std::uint32_t streamDestination = kStreamChannelBase + kStreamChannelDestinationOffset;
    struct Case {
        const char* name;
        std::uint32_t configuration;  // what the session writes to the GVCP configuration
        std::function<void(CameraModel&)> end;
    };
    // The expired case must leave heartbeat-disable out, because with it set the model keeps
    // control through silence.
    const Case cases[] = {
        {"released", gvcp_config::kHeartbeatDisable | gvcp_config::kPendingAckEnable,
         [&](CameraModel& model) { ASSERT_EQ(model.WriteRegister(kFirst, kControlChannelPrivilege, 0), kSuccess); }},
        {"heartbeat expired", gvcp_config::kPendingAckEnable,
         [&](CameraModel& model) { model.ExpireIdleControl(t0 + 2s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraSettings settings = Settings();
        settings.gvcpConfiguration = gvcp_config::kExtendedStatusEnable;
        CameraModel model(settings, t0);
        // Stamps activity at t0, so expiring at t0 + 2s passes the 1000 ms heartbeat written
        // below.
        model.BeginRequest(kFirst, t0);
        const std::pair<std::uint32_t, std::uint32_t> session[] = {
            {kControlChannelPrivilege, kCcpControl},
            {kHeartbeatTimeout, 1000},
            {kGvcpConfiguration, c.configuration},
            {streamDestination, 0xA9FE0A01},
            {streamPort, 50000},
            {kMessageChannelDestination, 0xA9FE0A01},
            {kMessageChannelPort, 50001},
        };
        for (auto [address, value] : session) ASSERT_EQ(model.WriteRegister(kFirst, address, value), kSuccess) << address;
        c.end(model);
        ASSERT_FALSE(model.Privilege().Primary());
        // Ending control restores the default heartbeat of 3000 ms and the settings'
        // configuration, and clears the stream and message channel destinations and ports.
        const std::pair<std::uint32_t, std::uint32_t> reset[] = {
            {kHeartbeatTimeout, 3000},
            {kGvcpConfiguration, gvcp_config::kExtendedStatusEnable},
            {streamDestination, 0},
            {streamPort, 0},
            {kMessageChannelDestination, 0},
            {kMessageChannelPort, 0},
        };
        for (auto [address, value] : reset) EXPECT_EQ(model.Peek(address), value) << std::hex << address;
    }
}

TEST_F(CamsimCameraModelTest, HeartbeatDisableKeepsControlThroughSilence) {
    ASSERT_EQ(Write(kFirst, kControlChannelPrivilege, kCcpControl, t0), kSuccess);
    ASSERT_EQ(Write(kFirst, kGvcpConfiguration, gvcp_config::kHeartbeatDisable, t0), kSuccess);
    // An hour of silence, far past any heartbeat time-out, still leaves control in place.
    model.ExpireIdleControl(t0 + 1h);
    EXPECT_TRUE(model.Privilege().Primary());
}

TEST_F(CamsimCameraModelTest, HeartbeatTimeOutIsAtLeast500ms) {
    // The write itself succeeds; the value is raised to the minimum instead of being refused.
    ASSERT_EQ(Write(kFirst, kHeartbeatTimeout, 100, t0), kSuccess);
    EXPECT_EQ(model.Peek(kHeartbeatTimeout), kMinimumHeartbeatTimeoutMs);
}

TEST(CamsimCameraModelConfiguration, GvcpConfigurationKeepsOnlySupportedBits) {
    CameraSettings settings = Settings();
    settings.gvcpCapability &= ~(gvcp_cap::kPendingAck | gvcp_cap::kHeartbeatDisable);
    CameraModel model(settings, Clock::now());
    // Unsupported bits are dropped silently; the write's status is not checked, only what stays in
    // the register.
    model.WriteRegister(kFirst, kGvcpConfiguration,
                        gvcp_config::kPendingAckEnable | gvcp_config::kHeartbeatDisable | gvcp_config::kExtendedStatusEnable);
    EXPECT_EQ(model.Peek(kGvcpConfiguration), gvcp_config::kExtendedStatusEnable);
    EXPECT_FALSE(model.PendingAckEnabled());
}

TEST_F(CamsimCameraModelTest, MemoryReadsSpanRegistersAndTexts) {
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(model.ReadMemory(kFirst, kTimestampFrequencyHigh, 8, bytes), kSuccess);
    // The frequency registers as eight big-endian bytes, matching the 125000000 in the bootstrap
    // table.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0, 0, 0, 0, 0x07, 0x73, 0x59, 0x40}));
    ASSERT_EQ(model.ReadMemory(kFirst, kManufacturerName, 32, bytes), kSuccess);
    // The text is zero-terminated within the 32 bytes read.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "Korvel");
    // Memory reads need no alignment, unlike the register read of kVersion + 2 that answers
    // kBadAlignment.
    EXPECT_EQ(model.ReadMemory(kFirst, kVersion + 1, 2, bytes), kSuccess);
    // A block running past the top of the address space is refused as a whole.
    EXPECT_EQ(model.ReadMemory(kFirst, 0xFFFFFFF0, 32, bytes), kInvalidAddress);
}

TEST_F(CamsimCameraModelTest, WritesToTheUserNameShowInDiscovery) {
    const std::vector<std::uint8_t> name{'l', 'a', 'b', 0};
    ASSERT_EQ(model.WriteMemory(kFirst, kUserDefinedName, name), kSuccess);
    const auto ack = model.DiscoveryAck(1);
    // The name is looked for at byte 232 after an 8-byte header in the discovery answer.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ack[8 + 232])), "lab");
}

TEST_F(CamsimCameraModelTest, ControlPrivilegeWrittenByMemoryIsArbitratedToo) {
    ASSERT_EQ(Write(kFirst, kControlChannelPrivilege, kCcpControl, t0), kSuccess);
    EXPECT_EQ(model.WriteMemory(kSecond, kControlChannelPrivilege, {0, 0, 0, 2}), kAccessDenied);
    // A block starting one register below that also covers the privilege register is refused
    // kBadAlignment, not kAccessDenied.
    EXPECT_EQ(model.WriteMemory(kSecond, kControlChannelPrivilege - 4, {0, 0, 0, 0, 0, 0, 0, 2}), kBadAlignment);
}

TEST_F(CamsimCameraModelTest, TimestampLatchCountsAtTheTickFrequency) {
    // Besides expiring nothing, this moves the model's clock to t0 + 2s. The latch then reads 2 s
    // × 125000000 = 250000000 ticks.
    model.ExpireIdleControl(t0 + 2s);
    ASSERT_EQ(model.WriteRegister(kFirst, kTimestampControl, kTimestampLatch), kSuccess);
    const std::uint64_t ticks = std::uint64_t{model.Peek(kTimestampValueHigh)} << 32 | model.Peek(kTimestampValueLow);
    EXPECT_EQ(ticks, 250000000u);
}

TEST_F(CamsimCameraModelTest, FirstUrlPointsAtTheDocumentInMemory) {
    std::vector<std::uint8_t> url;
    ASSERT_EQ(model.ReadMemory(kFirst, kFirstUrl, kUrlSize, url), kSuccess);
    const std::string text(reinterpret_cast<const char*>(url.data()));
    EXPECT_EQ(text, model.FirstUrl());
    char name[64] = {};
    unsigned address = 0, length = 0;
    // The URL has the form Local:name;address;length with address and length in hex. %63 keeps the
    // name within its 64-byte buffer.
    ASSERT_EQ(std::sscanf(text.c_str(), "Local:%63[^;];%x;%x", name, &address, &length), 3) << text;
    EXPECT_STREQ(name, "camsim.xml");
    EXPECT_EQ(address, kDocumentAddress);
    ASSERT_EQ(length, model.ServedDocument().size());
    std::vector<std::uint8_t> document;
    // Only the first bytes are checked, to confirm the block at the URL's address is the document
    // itself.
    ASSERT_EQ(model.ReadMemory(kFirst, address, 536, document), kSuccess);
    EXPECT_EQ(std::string(document.begin(), document.begin() + 5), "<?xml");
}

TEST(CamsimCameraDocument, ZippedFileUnpacksToTheWellFormedDocument) {
    CameraSettings settings = Settings();
    settings.zipDocument = true;
    CameraModel zipped(settings, Clock::now());
    // With zipDocument set, the URL names a .zip file instead of the .xml.
    EXPECT_NE(zipped.FirstUrl().find("camsim.zip;"), std::string::npos);
    auto document = UnzipFirstFile(zipped.ServedDocument());
    ASSERT_TRUE(document);
    for (const FeatureDefinition& feature : StandardFeatures()) {
        EXPECT_NE(document->find("Name=\"" + feature.name + "\""), std::string::npos) << feature.name;
    }

    // The unpacked text goes to a file so that xmllint, run as a child process, can check that it
    // is well-formed; exit code 0 means it passed.
    const std::string path = ::testing::TempDir() + "camsim-document.xml";
    std::ofstream(path) << *document;
    const auto lint = testing_support::RunProcess("/usr/bin/xmllint", {"--noout", path});
    EXPECT_EQ(lint.exitCode, 0) << lint.err;
}

TEST(CamsimCameraDocument, GivenDocumentIsServedAsItIs) {
    CameraSettings settings = Settings();
    settings.documentText = "<RegisterDescription/>";
    settings.documentName = "other";
    CameraModel model(settings, Clock::now());
    // ".xml" is appended to the given name. The length 16 is hex, as in the URL parsed above: 0x16
    // = 22, the length of "<RegisterDescription/>".
    EXPECT_EQ(model.FirstUrl(), "Local:other.xml;100000;16");
    EXPECT_EQ(std::string(model.ServedDocument().begin(), model.ServedDocument().end()), settings.documentText);
}

}  // namespace
}  // namespace camsim
