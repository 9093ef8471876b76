// The shipped producer against the simulated Nivra camera, through the GenTL C API: the
// .cti loaded with dlopen, camsim in network namespaces of the test's own (host
// 169.254.10.1, cameras 169.254.10.2 and up). The calling thread joins the host namespace,
// so every socket and thread of the producer lives there.
#include "GvcpClient.h"
#include "ProducerLabTest.h"
#include "process/ChildProcess.h"
#include "paths/BuildTreePath.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using camsim_test::CamsimProcess;
using camsim_test::ScopedNamespace;

// Time given to IFUpdateDeviceList in ListedIds to collect camera answers, so every listing waits
// up to this long.
constexpr uint64_t kDiscoveryMs = 300;
// Upper bound for the EventGetData waits on the device-lost event and on the first delivered
// buffer. The device-lost test sets a 1000 ms heartbeat time-out, so the loss has to surface well
// inside this bound.
constexpr uint64_t kEventWaitMs = 8000;
// Numeric ID that the device-lost record must carry, read back through EVENT_DATA_NUMID.
constexpr uint32_t kDeviceLostEventId = 0x1234;
// Device-module register that gets a 1 to turn on device-lost notification. It is written before a
// lost camera can be reported on the EVENT_MODULE event.
constexpr uint64_t kDeviceLostNotification = 0x9A4;
constexpr uint64_t kHeartbeatTimeoutRegister = 0xA30;  // of the device module: the time-out chosen at open
// Port address where the producer serves the host GenApi document. The probe's Remote URL names
// the same address (c00c0000), and a read at this address plus an offset returns the bytes at that
// offset.
constexpr uint64_t kHostDocumentAddress = 0xC00C0000;
// DeviceModelName in the camera's registers. It is read-only, so a write to it returns
// GC_ERR_LAST_ERROR_STORED.
constexpr uint64_t kModelNameAddress = 0x68;
// A write here adds exactly one line to CameraWrites, which is how the controlling-open test
// proves the value reached the camera.
constexpr uint64_t kTemporalFilterStrength = 0x1000460;  // forwarded to the camera by node name
// Bytes per GCReadPort when fetching the host document. The last piece is cut to what remains, so
// a 1300-byte document is read as 512, 512 and 276.
constexpr size_t kChunk = 512;
// Stream port: DestinationAddr, and the destination port while grabbing.
constexpr uint64_t kStreamDestinationAddr = 0xA68;
// Read with ReadU32 after acquisition starts; it must equal kMulticastPort.
constexpr uint64_t kStreamDestinationPortWhileGrabbing = 0xA60;
// What another application sets up at the camera: a multicast stream (239.255.10.10), and
// the acquisition, at the simulated camera's own address of AcquisitionStart_pValue.
constexpr uint32_t kMulticastGroup = 0xEFFF0A0A;
// Port the controller's client sets for the multicast stream, which the producer's stream port
// must report while grabbing.
constexpr uint32_t kMulticastPort = 50010;
// Written to 1 by the other application's GVCP client, not by the producer, so frames flow while
// the producer only listens.
constexpr uint32_t kCameraAcquisitionStart = 0x0040011C;
// Base camsim arguments. With appends per-case options to them.
const std::vector<std::string> kNivraCamera = {"--camera", "nivra", "--identity", "nivra"};

// Takes the base by value, so appending leaves the caller's vector untouched. For example,
// kNivraCamera plus {"--firmware-version", "3.0.0"} gives six arguments.
std::vector<std::string> With(std::vector<std::string> arguments, const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// Hashes by writing the bytes to a temporary file and running sha1sum on it. The tool prints the
// hex digest followed by a space and the file name, so the text before the first space is the
// digest, comparable with the producer's URL_INFO_FILE_SHA1_HASH string.
std::string Sha1OfBytes(const std::string& bytes) {
    char pattern[] = "/tmp/nivra-sha1-XXXXXX";
    const int file = ::mkstemp(pattern);
    EXPECT_GE(file, 0);
    EXPECT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(file);
    const auto result = testing_support::RunProcess("/usr/bin/sha1sum", {pattern});
    ::unlink(pattern);
    return result.out.substr(0, result.out.find(' '));
}

// Reads the file in binary mode so its bytes compare unchanged with what the port served.
std::string FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Writes to the camera's registers, without those the control channel itself makes to take
// and keep control: the control channel privilege (0xA00), the GVCP configuration (0x954)
// and the heartbeat time-out (0x938).
std::vector<std::string> CameraWrites(const CamsimProcess& camera) {
    // The leading space and the trailing '=' pin the exact address. " 0xA00=" matches neither
    // "0x1A00=" nor "0xA000=".
    static const char* const kChannelOwn[] = {" 0xA00=", " 0x954=", " 0x938="};
    std::vector<std::string> writes;
    // Only lines for WRITEREG or WRITEMEM commands count as writes; reads and other commands are
    // ignored.
    for (const std::string& line : camera.LogLines()) {
        const bool write = line.find("cmd=WRITEREG") != std::string::npos || line.find("cmd=WRITEMEM") != std::string::npos;
        const bool channelOwn = std::any_of(std::begin(kChannelOwn), std::end(kChannelOwn), [&](const char* address) {
            return line.find(address) != std::string::npos;
        });
        // One channel address anywhere in a line drops the whole line, even when that line also
        // writes other registers.
        if (write && !channelOwn)
            writes.push_back(line);
    }
    return writes;
}

// Fixture for a single simulated camera. Every camera helper below uses index 0, and cameras_[0]
// is that camera.
class NivraProducerTest : public camsim_test::ProducerLabTest {
protected:
    NivraProducerTest() : ProducerLabTest(testing_support::BuildTreePath(NIVRA_PRODUCER_PATH), 1) {}

    CamsimProcess& StartCamera(const std::vector<std::string>& arguments) {
        return ProducerLabTest::StartCamera(0, arguments);
    }

    void OpenInterface() { ProducerLabTest::OpenInterface("Korvel nivra GenTL Interface Module"); }

    // Refreshes the interface's device list, waiting up to kDiscoveryMs, then reads each ID.
    // Failed calls are EXPECTs, so the test continues with whatever count came back.
    std::vector<std::string> ListedIds() {
        EXPECT_EQ(gentl()->IFUpdateDeviceList(iface_, nullptr, kDiscoveryMs), GC_ERR_SUCCESS);
        uint32_t count = 0;
        EXPECT_EQ(gentl()->IFGetNumDevices(iface_, &count), GC_ERR_SUCCESS);
        std::vector<std::string> ids;
        for (uint32_t i = 0; i < count; ++i)
            ids.push_back(DeviceIdAt(i));
        return ids;
    }

    // Opens the one camera listed.
    GC_ERROR Open(DEVICE_ACCESS_FLAGS flags, DEV_HANDLE* device) {
        // No camera or more than one camera gives GC_ERR_INVALID_ID without any open. A missed
        // discovery or a leftover camera therefore shows up as that code.
        const std::vector<std::string> ids = ListedIds();
        if (ids.size() != 1)
            return GC_ERR_INVALID_ID;
        return ProducerLabTest::Open(ids[0], flags, device);
    }

    // Returned as a pair so a test can compare the code and the text in one EXPECT_EQ.
    std::pair<int32_t, std::string> LastError() {
        GC_ERROR code = 0;
        char text[1024] = {};
        size_t size = sizeof text;
        gentl()->GCGetLastError(&code, text, &size);
        return {code, text};
    }

    // The device's remote port is the one that reads the camera's registers and serves the host
    // document at kHostDocumentAddress.
    PORT_HANDLE RemotePort(DEV_HANDLE device) {
        PORT_HANDLE port = nullptr;
        EXPECT_EQ(gentl()->DevGetPort(device, &port), GC_ERR_SUCCESS);
        return port;
    }
};

// Through the probe, as a consumer would list them.
TEST_F(NivraProducerTest, TheProbeListsNivraCamerasWithTheirIdentityAndNoOthers) {
    // Each case starts camsim with one identity and serial SN31. listedModel is the model text the
    // probe's table row must show.
    struct Case {
        const char* identity;
        const char* listedModel;  // null: not listed
    };
    // "nivra" and "vendor-info" are both listed, with different model text. "foreign" and "tof"
    // must give "Devices: 0".
    const Case cases[] = {{"nivra", "nivra N1"}, {"vendor-info", "Korvel N1"}, {"foreign", nullptr}, {"tof", nullptr}};
    // No OpenInterface runs in this test, so the host namespace is joined here for the probe child
    // processes started below.
    host_ = std::make_unique<ScopedNamespace>(lab_->HostNamespace());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identity);
        StartCamera({"--camera", "nivra", "--identity", c.identity, "--serial", "SN31"});
        const auto probe = testing_support::RunProcess(testing_support::BuildTreePath(GENTL_PROBE_PATH),
                                                       {testing_support::BuildTreePath(NIVRA_PRODUCER_PATH), "--list"});
        ASSERT_EQ(probe.exitCode, 0) << probe.err;
        const bool listed = probe.out.find("Devices: 1\n") != std::string::npos;
        EXPECT_EQ(listed, c.listedModel != nullptr) << probe.out;
        if (c.listedModel) {
            // The row is matched by its tail: "| <model> | SN31" and a newline.
            EXPECT_NE(probe.out.find(std::string("| ") + c.listedModel + " | SN31\n"), std::string::npos) << probe.out;
        } else {
            EXPECT_NE(probe.out.find("Devices: 0\n"), std::string::npos) << probe.out;
        }
    }
    // After the listing cases, the probe opens a plain nivra camera at index 0. This checks that
    // the remote port has one URL and that it points at the local host document.
    StartCamera(kNivraCamera);
    const auto probe =
        testing_support::RunProcess(testing_support::BuildTreePath(GENTL_PROBE_PATH),
                                    {testing_support::BuildTreePath(NIVRA_PRODUCER_PATH), "--open", "0"});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    EXPECT_NE(probe.out.find("Remote port URLs: 1\n"), std::string::npos) << probe.out;
    // The address in the URL, c00c0000, equals kHostDocumentAddress. The GCReadPort reads in the
    // next test rely on this.
    EXPECT_NE(probe.out.find("Remote URL: local:///RemoteDevice.xml;c00c0000;"), std::string::npos) << probe.out;
}

TEST_F(NivraProducerTest, OpensWithControlAndServesTheHostDocumentAndTheCamerasRegisters) {
    CamsimProcess& camera = StartCamera(kNivraCamera);
    OpenInterface();
    DEV_HANDLE device = nullptr;
    // On failure, the producer's last-error text is printed with the code.
    ASSERT_EQ(Open(DEVICE_ACCESS_CONTROL, &device), GC_ERR_SUCCESS) << LastError().second;
    PORT_HANDLE port = RemotePort(device);

    uint32_t urls = 0;
    ASSERT_EQ(gentl()->GCGetNumPortURLs(port, &urls), GC_ERR_SUCCESS);
    ASSERT_EQ(urls, 1u);
    uint64_t length = 0;
    size_t size = sizeof length;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    // Both the file size and the SHA-1 come from URL index 0, the only URL checked above.
    ASSERT_EQ(gentl()->GCGetPortURLInfo(port, 0, URL_INFO_FILE_SIZE, &type, &length, &size), GC_ERR_SUCCESS);
    char sha1[64] = {};
    size = sizeof sha1;
    ASSERT_EQ(gentl()->GCGetPortURLInfo(port, 0, URL_INFO_FILE_SHA1_HASH, &type, sha1, &size), GC_ERR_SUCCESS);

    // In pieces, as GenApi readers fetch long documents.
    std::string document;
    // Each read asks for min(kChunk, remaining) bytes and appends only the size the producer
    // reports back.
    for (uint64_t offset = 0; offset < length; offset += kChunk) {
        std::vector<char> chunk(std::min<uint64_t>(kChunk, length - offset));
        size = chunk.size();
        ASSERT_EQ(gentl()->GCReadPort(port, kHostDocumentAddress + offset, chunk.data(), &size), GC_ERR_SUCCESS)
            << "offset " << offset;
        document.append(chunk.data(), size);
    }
    // Cuts at the first NUL, so zero bytes counted in the URL's file size are dropped before the
    // comparison with the file on disk.
    document.resize(strnlen(document.data(), document.size()));
    const std::string embedded = FileBytes(testing_support::BuildTreePath(NIVRA_HOST_XML_PATH));
    EXPECT_EQ(document.size(), embedded.size());
    EXPECT_EQ(Sha1OfBytes(document), Sha1OfBytes(embedded));
    // The digest the producer reports must match the digest of the bytes it actually served.
    EXPECT_EQ(Sha1OfBytes(document), sha1);

    char model[32] = {};
    size = sizeof model;
    ASSERT_EQ(gentl()->GCReadPort(port, kModelNameAddress, model, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(model, "nivra N1");
    // The model read back is written to the same read-only register. The refusal comes as a stored
    // error whose code and text are checked next.
    EXPECT_EQ(gentl()->GCWritePort(port, kModelNameAddress, model, &size), GC_ERR_LAST_ERROR_STORED);
    EXPECT_EQ(LastError(), std::make_pair(int32_t{GC_ERR_ERROR}, std::string("Rejected write access to read-only DeviceModelName register")));

    // A controlling open has written the producer version and switched raw output off.
    const size_t writesAfterOpen = CameraWrites(camera).size();
    // Counted before the filter write, so exactly one extra write line afterwards proves that this
    // write, and nothing else, reached the camera.
    EXPECT_GE(writesAfterOpen, 2u);

    const uint32_t strength = 7;
    size = sizeof strength;
    ASSERT_EQ(gentl()->GCWritePort(port, kTemporalFilterStrength, &strength, &size), GC_ERR_SUCCESS);
    // Read back through the same remote port, which forwards the read by node name.
    EXPECT_EQ(ReadU32(port, kTemporalFilterStrength), strength);
    EXPECT_EQ(CameraWrites(camera).size(), writesAfterOpen + 1) << "the write reached the camera";

    // Its data stream is the host stream.
    char streamId[256] = {};
    size = sizeof streamId;
    // Stream ID at index 0; the opened stream is then identified by the ID of its own port.
    ASSERT_EQ(gentl()->DevGetDataStreamID(device, 0, streamId, &size), GC_ERR_SUCCESS);
    DS_HANDLE stream = nullptr;
    ASSERT_EQ(gentl()->DevOpenDataStream(device, streamId, &stream), GC_ERR_SUCCESS);
    char portId[256] = {};
    size = sizeof portId;
    EXPECT_EQ(gentl()->GCGetPortInfo(stream, PORT_INFO_ID, &type, portId, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(portId, "Korvel nivra GenTL Stream Port");
    EXPECT_EQ(gentl()->DSClose(stream), GC_ERR_SUCCESS);
}

// Each case changes one version input. Every refusal must come as a stored GC_ERR_ERROR with the
// exact text shown, and with no write in the camera's log.
TEST_F(NivraProducerTest, RefusesCamerasByTheirVersionsWithoutWritingToThem) {
    struct Case {
        const char* option;
        const char* value;
        const char* text;
    };
    // The texts carry the compared versions. For example, firmware 3.0.0 is refused against the
    // 3.0.1 minimum, and a required host version 4.7.4 against the producer's 4.7.3.0.
    const Case cases[] = {
        {"--firmware-version", "3.0.0",
         "Device is not supported. Firmware 3.0.0 is too old. Minimum required firmware version is 3.0.1."},
        {"--required-host-version", "4.7.4",
         "Device is not supported. Transport layer version 4.7.3.0 is too old. Update to version 4.7.4 or newer."},
        {"--required-host-version", "none",
         "Unexpected format of host software version requirements. Device returned none as version."},
        {"--missing-registers", "RequiredHostSoftwareVersion_pValue",
         "Firmware version is too old, required version information is not provided."},
        // A camera not known to be new enough is refused rather than opened on a guess,
        // and told that its document is what is wrong.
        {"--missing-registers", "DeviceFirmwareVersion_pValue",
         "The camera's GenApi document lacks the firmware version node DeviceFirmwareVersion_pValue."},
    };
    OpenInterface();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // CameraWrites reads the log of the camera started for this case.
        CamsimProcess& camera = StartCamera(With(kNivraCamera, {c.option, c.value}));
        DEV_HANDLE device = nullptr;
        EXPECT_EQ(Open(DEVICE_ACCESS_CONTROL, &device), GC_ERR_LAST_ERROR_STORED);
        EXPECT_EQ(LastError(), std::make_pair(int32_t{GC_ERR_ERROR}, std::string(c.text)));
        // Required to be empty, even though taking control may write the registers that
        // CameraWrites leaves out.
        EXPECT_EQ(CameraWrites(camera), std::vector<std::string>{});
    }
}

TEST_F(NivraProducerTest, AReadOnlyOpenWritesNothingToTheCamera) {
    CamsimProcess& camera = StartCamera(kNivraCamera);
    OpenInterface();
    DEV_HANDLE device = nullptr;
    ASSERT_EQ(Open(DEVICE_ACCESS_READONLY, &device), GC_ERR_SUCCESS) << LastError().second;
    char model[32] = {};
    size_t size = sizeof model;
    ASSERT_EQ(gentl()->GCReadPort(RemotePort(device), kModelNameAddress, model, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(model, "nivra N1");
    EVENT_HANDLE event = nullptr;
    // A read-only open offers no remote-device event: registering one returns
    // GC_ERR_NOT_IMPLEMENTED.
    EXPECT_EQ(gentl()->GCRegisterEvent(device, EVENT_REMOTE_DEVICE, &event), GC_ERR_NOT_IMPLEMENTED);
    CloseDevice(device);
    // A controlling open leaves at least two writes; a read-only one leaves none, even after
    // CloseDevice.
    EXPECT_EQ(CameraWrites(camera), std::vector<std::string>{});
}

TEST_F(NivraProducerTest, AReadOnlyOpenBesideAControllerOpensItsStreamWithoutLosingTheCamera) {
    CamsimProcess& camera = StartCamera(kNivraCamera);
    OpenInterface();
    // Another application holds control, long enough for the whole test without a heartbeat,
    // and has the camera stream to a multicast group.
    camsim::Peer cameraAddress{0, 3956};
    // The camera is addressed directly at its lab address on port 3956, outside the producer.
    ASSERT_TRUE(camsim::ParseIpv4(lab_->CameraAddress(0), cameraAddress.address));
    camsim::GvcpClient controller(cameraAddress);
    // Writes 2 to the privilege register (0x0A00) and 600000 to the heartbeat register (0x0938) so
    // that control holds for the whole test. The last two values are kMulticastGroup and
    // kMulticastPort, which the stream port must report later.
    const camsim::WriteResult taken = controller.WriteRegisters(
        {{0x0A00, 2}, {0x0938, 600000}, {0x0D04, 1500}, {0x0D18, kMulticastGroup}, {0x0D00, kMulticastPort}});
    ASSERT_TRUE(taken.answered);
    ASSERT_EQ(taken.status, 0);

    DEV_HANDLE device = nullptr;
    // Must succeed while the controller still holds privilege 2.
    ASSERT_EQ(Open(DEVICE_ACCESS_READONLY, &device), GC_ERR_SUCCESS) << LastError().second;
    EVENT_HANDLE lost = nullptr;
    ASSERT_EQ(gentl()->GCRegisterEvent(device, EVENT_MODULE, &lost), GC_ERR_SUCCESS);
    const uint32_t on = 1;
    size_t size = sizeof on;
    // Notification is turned on so that the zero-wait check further down would see a loss if the
    // producer had given the camera up.
    ASSERT_EQ(gentl()->GCWritePort(device, kDeviceLostNotification, &on, &size), GC_ERR_SUCCESS);

    DS_HANDLE stream = nullptr;
    ASSERT_EQ(gentl()->DevOpenDataStream(device, "Stream0", &stream), GC_ERR_SUCCESS) << LastError().second;
    uint64_t payload = 0;
    size = sizeof payload;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    ASSERT_EQ(gentl()->DSGetInfo(stream, STREAM_INFO_PAYLOAD_SIZE, &type, &payload, &size), GC_ERR_SUCCESS);
    EXPECT_GT(payload, 0u);
    // Two buffers of the reported payload size are announced and moved to the input queue before
    // acquisition starts.
    std::vector<BUFFER_HANDLE> buffers(2);
    for (BUFFER_HANDLE& buffer : buffers)
        ASSERT_EQ(gentl()->DSAllocAndAnnounceBuffer(stream, payload, nullptr, &buffer), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl()->DSFlushQueue(stream, ACQ_QUEUE_ALL_TO_INPUT), GC_ERR_SUCCESS);
    EVENT_HANDLE newBuffer = nullptr;
    ASSERT_EQ(gentl()->GCRegisterEvent(stream, EVENT_NEW_BUFFER, &newBuffer), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl()->DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS)
        << LastError().second;
    // The stream listens where the controller has the camera send.
    char destination[20] = {};
    size = sizeof destination;
    // The stream port reports the destination as dotted text, which must match the group the
    // controller set.
    ASSERT_EQ(gentl()->GCReadPort(stream, kStreamDestinationAddr, destination, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(destination, "239.255.10.10");
    EXPECT_EQ(ReadU32(stream, kStreamDestinationPortWhileGrabbing), kMulticastPort);
    // Acquisition is started through the controller's client; the read-only producer never writes
    // the camera to start it.
    ASSERT_EQ(controller.WriteRegisters({{kCameraAcquisitionStart, 1}}).status, 0);
    uint64_t delivered[2] = {};
    size = sizeof delivered;
    // For EVENT_NEW_BUFFER, the first 64-bit word of the data is the buffer handle, which is cast
    // back to BUFFER_HANDLE below.
    ASSERT_EQ(gentl()->EventGetData(newBuffer, delivered, &size, kEventWaitMs), GC_ERR_SUCCESS) << LastError().second;
    // Starts at 1 so that a value never written by DSGetBufferInfo fails the check.
    bool8_t incomplete = 1;
    size = sizeof incomplete;
    EXPECT_EQ(gentl()->DSGetBufferInfo(stream, reinterpret_cast<BUFFER_HANDLE>(static_cast<uintptr_t>(delivered[0])),
                                       BUFFER_INFO_IS_INCOMPLETE, &type, &incomplete, &size),
              GC_ERR_SUCCESS);
    EXPECT_EQ(incomplete, 0);
    EXPECT_EQ(gentl()->DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS) << LastError().second;
    // The queues are discarded before each buffer is revoked, and revoke asks for no pointers
    // back.
    EXPECT_EQ(gentl()->DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    for (BUFFER_HANDLE buffer : buffers)
        EXPECT_EQ(gentl()->DSRevokeBuffer(stream, buffer, nullptr, nullptr), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl()->DSClose(stream), GC_ERR_SUCCESS);

    // The camera still answers, through the camera's own registers and the host's.
    char model[32] = {};
    size = sizeof model;
    ASSERT_EQ(gentl()->GCReadPort(RemotePort(device), kModelNameAddress, model, &size), GC_ERR_SUCCESS)
        << LastError().second;
    EXPECT_STREQ(model, "nivra N1");
    uint32_t strength = 0;
    size = sizeof strength;
    EXPECT_EQ(gentl()->GCReadPort(RemotePort(device), kTemporalFilterStrength, &strength, &size), GC_ERR_SUCCESS)
        << LastError().second;
    uint8_t record[1024] = {};
    size = sizeof record;
    // With a zero wait, an already queued lost record would be returned; GC_ERR_TIMEOUT means none
    // was queued.
    EXPECT_EQ(gentl()->EventGetData(lost, record, &size, 0), GC_ERR_TIMEOUT) << "the camera was given up";
    CloseDevice(device);

    // Nothing was asked of the camera that only its controller may do.
    for (const std::string& line : camera.LogLines())
        EXPECT_EQ(line.find("status=0x8006"), std::string::npos) << line;
    // Read directly by the controller's client, outside the producer; the privilege must still be
    // 2.
    const camsim::RegisterReadResult privilege = controller.ReadRegisters({0x0A00});
    ASSERT_TRUE(privilege.answered);
    EXPECT_EQ(privilege.values, std::vector<uint32_t>{2}) << "the controller lost the camera";
}

// What the dump tool and the viewer show of a failed open is the consumer's last error: a
// heartbeat time-out below what the control channel takes is named there with its bound,
// not taken for a camera out of reach, and the camera is left alone. A value that is no
// number, or no time-out, gives the default with a warning that says what is wrong with
// it, and the camera opens.
TEST_F(NivraProducerTest, AHeartbeatTimeoutTooShortIsNamedInTheLastError) {
    StartCamera(kNivraCamera);
    OpenInterface();
    // IDs are listed once because the expected error text names ids[0].
    const std::vector<std::string> ids = ListedIds();
    ASSERT_EQ(ids.size(), 1u);
    // 499 is the largest value below the 500 ms bound that the message names.
    for (const char* value : {"100", "499"}) {
        SCOPED_TRACE(value);
        ::setenv("GEV_HEARTBEAT_TIMEOUT", value, 1);
        DEV_HANDLE device = nullptr;
        ASSERT_EQ(Open(DEVICE_ACCESS_CONTROL, &device), GC_ERR_LAST_ERROR_STORED);
        const auto error = LastError();
        EXPECT_EQ(error.first, GC_ERR_NOT_AVAILABLE);
        // rfind(prefix, 0) == 0 is a starts-with test, because the text after "Err: " is not
        // fixed.
        EXPECT_EQ(error.second.rfind("Failed to open '" + ids[0] + "'. GEV_HEARTBEAT_TIMEOUT sets a heartbeat time-out of " +
                                         value + " ms, below the 500 ms the control channel accepts at least. Err: ",
                                     0),
                  0u)
            << error.second;
    }
    // Each of these values leaves the open successful, with a stderr warning and the default 3000
    // ms time-out.
    const struct {
        const char* value;
        const char* fault;
    } untaken[] = {
        {"abc", "not a number"},
        {"500abc", "not a number"},
        {"0", "not a time-out above 0 ms"},
        {"-5", "not a time-out above 0 ms"},
    };
    for (const auto& c : untaken) {
        SCOPED_TRACE(c.value);
        ::setenv("GEV_HEARTBEAT_TIMEOUT", c.value, 1);
        DEV_HANDLE device = nullptr;
        // Captures stderr because the producer runs in this process and prints its warning there.
        testing::internal::CaptureStderr();
        const GC_ERROR opened = Open(DEVICE_ACCESS_CONTROL, &device);
        const std::string trace = testing::internal::GetCapturedStderr();
        ASSERT_EQ(opened, GC_ERR_SUCCESS) << LastError().second;
        EXPECT_NE(trace.find(std::string("GEV_HEARTBEAT_TIMEOUT is '") + c.value + "', which is " + c.fault +
                             "; the heartbeat time-out is 3000 ms."),
                  std::string::npos)
            << trace;
        // The device module's time-out register must show the 3000 ms default the warning names.
        EXPECT_EQ(ReadU32(device, kHeartbeatTimeoutRegister), 3000u);
        CloseDevice(device);
    }
}

TEST_F(NivraProducerTest, ReportsTheDeviceLostAndReopensTheCameraWhenItIsBack) {
    StartCamera(kNivraCamera);
    ::setenv("GEV_HEARTBEAT_TIMEOUT", "1000", 1);
    OpenInterface();
    DEV_HANDLE device = nullptr;
    ASSERT_EQ(Open(DEVICE_ACCESS_CONTROL, &device), GC_ERR_SUCCESS) << LastError().second;
    EVENT_HANDLE event = nullptr;
    ASSERT_EQ(gentl()->GCRegisterEvent(device, EVENT_MODULE, &event), GC_ERR_SUCCESS);
    const uint32_t on = 1;
    size_t size = sizeof on;
    ASSERT_EQ(gentl()->GCWritePort(device, kDeviceLostNotification, &on, &size), GC_ERR_SUCCESS);

    // Resetting the camera slot ends the simulated camera, so heartbeats stop being answered.
    cameras_[0].reset();
    uint8_t record[1024] = {};
    size = sizeof record;
    // On success, size holds the record's length, which EventGetDataInfo is given next.
    ASSERT_EQ(gentl()->EventGetData(event, record, &size, kEventWaitMs), GC_ERR_SUCCESS);
    uint64_t id = 0;
    size_t idSize = sizeof id;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    ASSERT_EQ(gentl()->EventGetDataInfo(event, record, size, EVENT_DATA_NUMID, &type, &id, &idSize), GC_ERR_SUCCESS);
    EXPECT_EQ(id, kDeviceLostEventId);
    // The lost device is closed before the camera is restarted.
    CloseDevice(device);

    // A new camera in the same slot; the interface opened before the loss lists it again and opens
    // it.
    StartCamera(kNivraCamera);
    ASSERT_EQ(Open(DEVICE_ACCESS_CONTROL, &device), GC_ERR_SUCCESS) << LastError().second;
    char model[32] = {};
    size = sizeof model;
    ASSERT_EQ(gentl()->GCReadPort(RemotePort(device), kModelNameAddress, model, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(model, "nivra N1");
}

}  // namespace
