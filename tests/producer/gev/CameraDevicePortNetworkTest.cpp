// The remote device port against the camera simulator: register and memory accesses in
// both endianness mechanisms, access checks, the heartbeat hook, the published URL and the
// mapping of camera statuses.
#include "GevNetworkSupport.h"

#include "gev/CameraDevicePortGEV.h"
#include "support/StoredLastError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using gev_test::ChannelHolder;
using gev_test::GevLab;

class CameraDevicePortNetwork : public GevLab {
protected:
    // A camera opened with control access and a port over its channel.
    void OpenCamera(const std::vector<std::string>& arguments = {},
                    int32_t accessStatus = DEVICE_ACCESS_STATUS_OPEN_READWRITE) {
        // ASSERT failures inside this void helper return only from the helper. The calling test
        // then goes on, with port_ possibly still null.
        StartCamera(arguments);
        EnterHost();
        const auto camera = Discover();
        ASSERT_TRUE(camera);
        info_ = std::make_shared<CDeviceInfoGEV>(camera->source, camera->record, camera->adapter);
        ASSERT_EQ(GX_S_OK, Open(Gx::kAccessControl, channel_));
        // The port is built on the opened channel with the requested access status. Initialize
        // reads the URL register, and fails when the camera refuses it, as the last test shows.
        port_ = std::make_unique<CCameraDevicePortGEV>(channel_.channel, info_, accessStatus);
        ASSERT_EQ(GC_ERR_SUCCESS, port_->Initialize());
    }

    // Request-log lines of the camera that hold every part.
    size_t Requests(const std::vector<std::string>& parts) const {
        // Counts only lines that begin with "t="; with an empty parts list every such line counts.
        size_t count = 0;
        for (const std::string& line : camera_->LogLines()) {
            bool all = line.rfind("t=", 0) == 0;
            for (const std::string& part : parts)
                all = all && line.find(part) != std::string::npos;
            count += all;
        }
        return count;
    }

    // The GenTL code a consumer learns of an access: a failed camera access is stored
    // with its text, and the code then comes from the last error.
    static GC_ERROR Outcome(GC_ERROR status) {
        return status == GC_ERR_LAST_ERROR_STORED ? test_support::LastError().first : status;
    }

    std::string Read(uint64_t address, size_t size, GC_ERROR expected = GC_ERR_SUCCESS) {
        // The vector is zero-filled with one spare byte, and exactly size bytes are returned
        // whatever the access did. count is expected back unchanged even when the access fails.
        std::vector<char> bytes(size + 1, '\0');
        size_t count = size;
        EXPECT_EQ(expected, Outcome(port_->ReadPort(address, bytes.data(), &count))) << std::hex << address;
        EXPECT_EQ(size, count);
        return std::string(bytes.data(), size);
    }

    GC_ERROR Write(uint64_t address, const std::vector<uint8_t>& bytes) {
        size_t size = bytes.size();
        return Outcome(port_->WritePort(address, bytes.data(), &size));
    }

    // The port goes before the channel it uses, and both go before the lab shuts the camera down.
    void TearDown() override {
        port_.reset();
        channel_.Reset();
        GevLab::TearDown();
    }

    std::shared_ptr<CDeviceInfoGEV> info_;
    ChannelHolder channel_;
    std::unique_ptr<CCameraDevicePortGEV> port_;
};

// The first URL register holds "Local:camsim.xml;100000;279B".
TEST_F(CameraDevicePortNetwork, ReadsCarryTheCameraByteOrderInBothMechanisms) {
    OpenCamera();
    // "Local:camsim.xml" puts bytes 8 to 15 at 0x208. Six bytes there are read as a whole 8-byte
    // READMEM and cut to "msim.x". A zero-size read sends nothing.
    EXPECT_EQ("Loca", Read(0x200, 4));
    EXPECT_EQ(1u, Requests({"cmd=READREG", "addr=0x200 "}));
    EXPECT_EQ("msim.x", Read(0x208, 6));
    EXPECT_EQ(1u, Requests({"cmd=READMEM", "addr=0x208 count=8"}));
    EXPECT_EQ("", Read(0x20C, 0));
    EXPECT_EQ(0u, Requests({"0x20C"}));

    port_->SetEndianessMechanism(true);
    EXPECT_FALSE(port_->IsLegacyEndianess());
    // Offsets 4 to 7 of the text are "l:ca". In this mechanism even a single-register read goes by
    // READMEM, not READREG.
    EXPECT_EQ("l:ca", Read(0x204, 4));
    EXPECT_EQ(1u, Requests({"cmd=READMEM", "addr=0x204 count=4"}));
    EXPECT_EQ(0u, Requests({"cmd=READREG", "addr=0x204"}));

    // Camera addresses have 32 bits: a wider one is refused, not cut.
    size_t size = 4;
    char bytes[4];
    // 0x100000200 does not fit 32 bits, and a null size pointer is refused before any traffic.
    EXPECT_EQ(GC_ERR_INVALID_ADDRESS, port_->ReadPort(0x100000200ull, bytes, &size));
    EXPECT_EQ(GC_ERR_INVALID_PARAMETER, port_->ReadPort(0x200, bytes, nullptr));
}

TEST_F(CameraDevicePortNetwork, LegacyHeartbeatWritesSetTheChannelsTimeoutFirst) {
    OpenCamera();
    // 4000 ms: the channel takes it (and tells the camera), then the port writes it.
    EXPECT_EQ(GC_ERR_SUCCESS, Write(0x938, {0x00, 0x00, 0x0F, 0xA0}));
    // At least one WRITEREG of 0xFA0 = 4000, since both the channel and the port may write the
    // value.
    EXPECT_LE(1u, Requests({"cmd=WRITEREG", "0x938=0xFA0"}));
    EXPECT_EQ(std::string("\x00\x00\x0F\xA0", 4), Read(0x938, 4)) << "the register holds the buffer's bytes";
    // The channel refuses time-outs under 500 ms, and the camera is not told either.
    EXPECT_EQ(GC_ERR_IO, Write(0x938, {0x00, 0x00, 0x00, 0x64}));
    EXPECT_EQ(0u, Requests({"0x938=0x64"}));

    // In the standard mechanism the write goes by WRITEMEM, and the channel is not asked.
    port_->SetEndianessMechanism(true);
    // 0x1388 is 5000 ms.
    EXPECT_EQ(GC_ERR_SUCCESS, Write(0x938, {0x00, 0x00, 0x13, 0x88}));
    EXPECT_EQ(1u, Requests({"cmd=WRITEMEM", "addr=0x938 count=4"}));

    // A six-byte write to this register is refused, and an empty write succeeds without sending
    // any request.
    EXPECT_EQ(GC_ERR_INVALID_PARAMETER, Write(0x938, {0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(GC_ERR_SUCCESS, Write(0x93C, {}));
    EXPECT_EQ(0u, Requests({"0x93C"}));
}

TEST_F(CameraDevicePortNetwork, PublishesTheCamerasDocumentUnderItsOwnName) {
    OpenCamera({"--zip"});
    uint32_t count = 0;
    ASSERT_EQ(GC_ERR_SUCCESS, port_->GetNumPortURLs(&count));
    ASSERT_EQ(1u, count);
    char url[256] = {};
    size_t size = sizeof(url);
    ASSERT_EQ(GC_ERR_SUCCESS, port_->GetPortURL(url, &size));
    const std::string text = url;
    // The port publishes its own file name, not the camera's camsim.xml, at the camera's address.
    EXPECT_EQ(0u, text.rfind("local:///DeviceGEV.zip;100000;", 0)) << text;
    EXPECT_NE(std::string::npos, text.find("?SchemaVersion=1.0.0")) << text;

    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    uint64_t fileSize = 0;
    size = sizeof(fileSize);
    ASSERT_EQ(GC_ERR_SUCCESS, port_->GetPortURLInfo(0, URL_INFO_FILE_SIZE, &type, &fileSize, &size));
    EXPECT_EQ(0u, fileSize % 4);
    // The URL's size field is the file size in lowercase hex followed by "?". A size of 1024, for
    // example, must appear as ";400?".
    EXPECT_NE(std::string::npos, text.find(";" + [&] {
        char hex[32];
        std::snprintf(hex, sizeof(hex), "%llx", static_cast<unsigned long long>(fileSize));
        return std::string(hex);
    }() + "?"));
    char sha1[64];
    size = sizeof(sha1);
    EXPECT_EQ(GC_ERR_NOT_IMPLEMENTED, port_->GetPortURLInfo(0, URL_INFO_FILE_SHA1_HASH, &type, sha1, &size));

    // The published document reads through the port at the camera's address.
    char head[4] = {};
    size = sizeof(head);
    ASSERT_EQ(GC_ERR_SUCCESS, port_->ReadPort(0x100000, head, &size));
    // "PK\x03\x04" is the zip local-file header that the --zip camera serves.
    EXPECT_EQ(0, std::memcmp(head, "PK\x03\x04", 4));

    char text8[64] = {};
    size = sizeof(text8);
    ASSERT_EQ(GC_ERR_SUCCESS, port_->GetPortInfo(PORT_INFO_ID, &type, text8, &size));
    EXPECT_STREQ("Korvel GEV Device Port", text8);
    size = sizeof(text8);
    ASSERT_EQ(GC_ERR_SUCCESS, port_->GetPortInfo(PORT_INFO_VENDOR, &type, text8, &size));
    EXPECT_STREQ(info_->Vendor().c_str(), text8);
    uint8_t bigEndian = 0;
    size = 1;
    ASSERT_EQ(GC_ERR_SUCCESS, port_->GetPortInfo(PORT_INFO_BIG_ENDIAN, &type, &bigEndian, &size));
    EXPECT_EQ(1, bigEndian);

    // A second initialisation replaces the record; after Close every access is refused.
    ASSERT_EQ(GC_ERR_SUCCESS, port_->Initialize());
    ASSERT_EQ(GC_ERR_SUCCESS, port_->GetNumPortURLs(&count));
    EXPECT_EQ(1u, count);
    port_->Close();
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, port_->GetNumPortURLs(&count));
    Read(0x200, 4, GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, Write(0x938, {0, 0, 0x0B, 0xB8}));
}

struct AccessCase {
    const char* name;
    int32_t accessStatus;
    GC_ERROR read;
    GC_ERROR write;
};

// Each case opens a fresh port on the fixture's channel. A read of the heartbeat register is
// refused only with no access. A write succeeds only with read/write access. A successful read
// overwrites bytes, so the following write sends back what was read.
TEST_F(CameraDevicePortNetwork, AccessStatusDecidesWhatMayBeDone) {
    OpenCamera();
    for (const AccessCase& c : {AccessCase{"open read-only", DEVICE_ACCESS_STATUS_OPEN_READONLY, GC_ERR_SUCCESS,
                                           GC_ERR_ACCESS_DENIED},
                                AccessCase{"no access", DEVICE_ACCESS_STATUS_NOACCESS, GC_ERR_ACCESS_DENIED,
                                           GC_ERR_ACCESS_DENIED},
                                AccessCase{"busy", DEVICE_ACCESS_STATUS_BUSY, GC_ERR_SUCCESS, GC_ERR_ACCESS_DENIED},
                                AccessCase{"read/write", DEVICE_ACCESS_STATUS_READWRITE, GC_ERR_SUCCESS,
                                           GC_ERR_SUCCESS}}) {
        CCameraDevicePortGEV port(channel_.channel, info_, c.accessStatus);
        ASSERT_EQ(GC_ERR_SUCCESS, port.Initialize()) << c.name;
        // 0x0BB8 is 3000 ms, above the channel's 500 ms floor.
        char bytes[4] = {0, 0, 0x0B, static_cast<char>(0xB8)};
        size_t size = 4;
        EXPECT_EQ(c.read, port.ReadPort(0x938, bytes, &size)) << c.name;
        size = 4;
        EXPECT_EQ(c.write, port.WritePort(0x938, bytes, &size)) << c.name;
    }
}

struct StatusCase {
    const char* cameraStatus;
    GC_ERROR result;
};

TEST_F(CameraDevicePortNetwork, CameraStatusesBecomeGenTLErrors) {
    OpenCamera();
    // An address the camera does not map comes back as INVALID_ADDRESS before any status is
    // forced.
    Read(0x00F00000, 4, GC_ERR_INVALID_ADDRESS);
    for (const StatusCase& c : {StatusCase{"0x8002", GC_ERR_INVALID_PARAMETER},
                                StatusCase{"0x8003", GC_ERR_INVALID_ADDRESS}, StatusCase{"0x8004", GC_ERR_ACCESS_DENIED},
                                StatusCase{"0x8007", GC_ERR_BUSY}, StatusCase{"0x8001", GC_ERR_NOT_IMPLEMENTED},
                                StatusCase{"0x8005", GC_ERR_INVALID_PARAMETER}}) {
        // "status X" makes the camera answer every access with X; both NOT_IMPLEMENTED and
        // BAD_ALIGNMENT are checked against their mapped codes.
        ASSERT_EQ("ok", camera_->Control(std::string("status ") + c.cameraStatus));
        Read(0x200, 8, c.result);
        EXPECT_EQ(c.result, Write(0x200, {0, 0, 0, 0})) << c.cameraStatus;
    }
    // Switching the forced status off restores normal answers, proven by the plain read that
    // follows.
    ASSERT_EQ("ok", camera_->Control("status off"));
    EXPECT_EQ("Loca", Read(0x200, 4));
}

// One register refused, each time with another status, the heartbeat answered as ever: the
// refused access fails with the status's code, ACCESS_DENIED included while the camera
// still grants control, and every other access goes on working.
TEST_F(CameraDevicePortNetwork, ARegisterTheCameraRefusesCostsOnlyItsOwnAccesses) {
    OpenCamera();
    const uint64_t refused = 0x208;
    for (const StatusCase& c : {StatusCase{"0x8001", GC_ERR_NOT_IMPLEMENTED},
                                StatusCase{"0x8002", GC_ERR_INVALID_PARAMETER},
                                StatusCase{"0x8003", GC_ERR_INVALID_ADDRESS}, StatusCase{"0x8004", GC_ERR_ACCESS_DENIED},
                                StatusCase{"0x8005", GC_ERR_INVALID_PARAMETER},
                                StatusCase{"0x8006", GC_ERR_ACCESS_DENIED}, StatusCase{"0x8007", GC_ERR_BUSY}}) {
        SCOPED_TRACE(c.cameraStatus);
        ASSERT_EQ("ok", camera_->Control("refuse " + std::to_string(refused) + " " + c.cameraStatus));
        Read(refused, 4, c.result);
        // A 12-byte read from 0x204 spans the refused register and fails as a whole with the same
        // code.
        Read(refused - 4, 12, c.result);
        EXPECT_EQ(c.result, Write(refused, {0, 0, 0, 0}));
        EXPECT_EQ("Loca", Read(0x200, 4));
        // The heartbeat write still succeeds, so the camera keeps granting control even after
        // ACCESS_DENIED.
        EXPECT_EQ(GC_ERR_SUCCESS, Write(0x938, {0x00, 0x00, 0x0B, 0xB8}));
    }
    // A status of 0 lifts the refusal.
    ASSERT_EQ("ok", camera_->Control("refuse " + std::to_string(refused) + " 0"));
    EXPECT_EQ("msim", Read(refused, 4));
    // No log line says control was released in any round.
    for (const std::string& line : camera_->LogLines())
        EXPECT_EQ(std::string::npos, line.find("released")) << line;
}

TEST_F(CameraDevicePortNetwork, AnUnreadableUrlRegisterLeavesThePortClosed) {
    OpenCamera();
    CCameraDevicePortGEV port(channel_.channel, info_, DEVICE_ACCESS_STATUS_OPEN_READWRITE);
    // With the URL register unreadable, Initialize throws instead of returning a code.
    ASSERT_EQ("ok", camera_->Control("status 0x8003"));
    EXPECT_THROW(port.Initialize(), std::runtime_error);
    // Normal answers return before the checks, so the NOT_INITIALIZED result reflects the port's
    // state alone, and teardown talks to a normally answering camera.
    ASSERT_EQ("ok", camera_->Control("status off"));
    uint32_t count = 0;
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, port.GetNumPortURLs(&count));
}

}  // namespace
