// Starting the producer, listing, opening and closing cameras, their node maps and
// features, and what an open camera does when its device goes away.
#include "ConsumerTestSupport.h"

#include "TestRemoteDeviceXml.h"

#include <GenApi/Pointer.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <string>
#include <thread>
#include <vector>

using namespace consumer_tests;
using namespace GenTLConsumerImplHelper;
using GenApi::CCommandPtr;
using GenApi::CEnumerationPtr;
using GenApi::CFloatPtr;
using GenApi::CIntegerPtr;

namespace {

// The tests share the ConsumerSession fixture without adding anything to it.
class CameraSession : public ConsumerSession {};

TEST_F(CameraSession, StartsOnceAndListsCamerasBySerialText) {
    // A second InitProducer is refused with a logical error rather than being ignored.
    TestCamera::InitProducer();
    EXPECT_TRUE(TestCamera::IsInterfaceOpen());
    EXPECT_EQ(DescriptionOf<GenICam::LogicalErrorException>([] { TestCamera::InitProducer(); }),
              "GenTL producer is already initialized.");

    const std::list<CameraInfo> cameras = TestCamera::EnumerateCameras();
    // The test producer offers two cameras, serials 100 and 99, listed in serial order compared as
    // text.
    ASSERT_EQ(cameras.size(), 2u);
    // Compared as text: "100" before "99".
    EXPECT_EQ(cameras.front().serialNumber, "100");
    EXPECT_EQ(cameras.front().deviceId, "Korvel Nivra-Q4 (100)");
    EXPECT_EQ(cameras.front().modelName, "Nivra-Q4");
    EXPECT_EQ(cameras.front().userDefinedName, "right");
    EXPECT_EQ(cameras.back().serialNumber, "99");
    // The test producer does not know the GigE Vision address command.
    EXPECT_EQ(cameras.front().ipAddress, "<not available>");
    // A default CameraInfo reads "N/A", which is not the same as the "<not available>" of a listed
    // camera whose address could not be read.
    EXPECT_EQ(CameraInfo().ipAddress, "N/A");
}

// Before InitProducer, both listing and opening are refused, and the camera stays closed and
// disconnected.
TEST_F(CameraSession, WrongStateCallsAreRefused) {
    TestCamera camera;
    EXPECT_EQ(DescriptionOf<GenICam::LogicalErrorException>([] { TestCamera::EnumerateCameras(); }),
              "GenTL producer must be initialized first.");
    EXPECT_EQ(DescriptionOf<GenICam::LogicalErrorException>([&] { camera.Open(CameraInfo()); }),
              "GenTL producer must be initialized first.");
    EXPECT_FALSE(camera.IsOpen());
    EXPECT_FALSE(camera.IsConnected());

    TestCamera::InitProducer();
    // Once the producer is up, an empty CameraInfo, or a serial that is not listed, is a runtime
    // error, not a logical one.
    EXPECT_EQ(DescriptionOf<GenICam::RuntimeException>([&] { camera.Open(CameraInfo()); }),
              "Specified device not found or invalid camera info.");
    EXPECT_EQ(DescriptionOf<GenICam::RuntimeException>([&] { camera.OpenByInfoField(SerialNumber, "12"); }),
              "Specified device not found or invalid camera info.");
    // Each of these calls needs an open camera and must fail with the same text.
    const std::vector<std::function<void()>> needOpen = {
        [&] { camera.GetCameraInfo(); },        [&] { camera.GetDeviceNodeMap(); },
        [&] { camera.GetDeviceModuleNodeMap(); }, [&] { camera.GetDataStreamNodeMap(); },
        [&] { camera.GetDeviceHandle(); },      [&] { camera.PrepareAcquisition(1); },
        [&] { camera.StopGrabbing(); },
    };
    for (const auto& call : needOpen)
        EXPECT_EQ(DescriptionOf<GenICam::LogicalErrorException>(call), "Camera must be opened first.");

    // The user-defined name "left" belongs to serial 99, which shows the lookup works by any info
    // field.
    camera.OpenByInfoField(UserDefinedName, "left");
    EXPECT_EQ(camera.GetCameraInfo().serialNumber, "99");
    // Opening again is refused while open, and StartAcquisition without PrepareAcquisition is
    // refused too.
    EXPECT_EQ(DescriptionOf<GenICam::LogicalErrorException>([&] { camera.OpenById("x"); }), "Device is already open.");
    EXPECT_EQ(DescriptionOf<GenICam::LogicalErrorException>([&] { camera.StartAcquisition(); }),
              "Acquisition must be prepared first.");

    // The device is taken: a second camera object cannot have it.
    TestCamera second;
    const std::string text =
        DescriptionOf<GenICam::RuntimeException>([&] { second.OpenById("Korvel Nivra-Q4 (99)"); });
    // Checking with rfind(prefix, 0) == 0 tests only the beginning; the rest of the text comes
    // from the producer.
    EXPECT_EQ(text.rfind("Failed to open device: ", 0), 0u) << text;
    EXPECT_FALSE(second.IsOpen());
}

TEST_F(CameraSession, DeviceControlledElsewhereIsNamedSo) {
    TestCamera::InitProducer();
    // The interface refuses the device with GC_ERR_ACCESS_DENIED, and the helper must turn that
    // into the "another application" text.
    proxy().IFOpenDevice = [](IF_HANDLE, const char*, DEVICE_ACCESS_FLAGS, DEV_HANDLE*) -> GC_ERROR {
        return GC_ERR_ACCESS_DENIED;
    };
    TestCamera camera;
    EXPECT_EQ(DescriptionOf<GenICam::RuntimeException>([&] { camera.OpenById("Korvel Nivra-Q4 (99)"); }),
              "Failed to open device: The device is controlled by another application.");
    EXPECT_FALSE(camera.IsOpen());
}

TEST_F(CameraSession, OpensThreeNodeMapsAndReachesFeatures) {
    TestCamera::InitProducer();
    TestCamera camera;
    camera.OpenFirstCamera();
    ASSERT_TRUE(camera.IsOpen());
    EXPECT_EQ(camera.GetCameraInfo().serialNumber, "100");

    // The device module and stream documents come from the producer itself.
    EXPECT_NE(camera.GetDeviceModuleNodeMap()->GetNode("DeviceID"), nullptr);
    EXPECT_NE(camera.GetDataStreamNodeMap()->GetNode("StreamID"), nullptr);

    GenApi::INodeMap* device = camera.GetDeviceNodeMap();
    // Width starts at 64 in the test device. After writing 32, a raw port read of four bytes at
    // the register must hold 32 in its first byte.
    CIntegerPtr width = camera.GetFeature<CIntegerPtr>(device, "Width", GenApi::RW);
    EXPECT_EQ(width->GetValue(), 64);
    width->SetValue(32);
    uint8_t bytes[4] = {};
    size_t size = sizeof bytes;
    ASSERT_EQ(proxy().GCReadPort(camera.GetRemoteDevicePortHandle(), test_remote_device::kWidth, bytes, &size), 0);
    EXPECT_EQ(bytes[0], 32);

    // The temperature depends on the selector: 36.5 by default, 41.25 once "Mainboard" is
    // selected.
    CEnumerationPtr selector = camera.GetFeature<CEnumerationPtr>(device, "DeviceTemperatureSelector", GenApi::RW);
    CFloatPtr temperature = camera.GetFeature<CFloatPtr>(device, "DeviceTemperature", GenApi::RO);
    EXPECT_DOUBLE_EQ(temperature->GetValue(), 36.5);
    selector->FromString("Mainboard");
    EXPECT_DOUBLE_EQ(temperature->GetValue(), 41.25);
    EXPECT_EQ(camera.GetFeature<CIntegerPtr>(device, "PayloadSize", GenApi::RO)->GetValue(), 4096);
    EXPECT_TRUE(camera.IsConnected());

    // The four GetFeature failures: an unknown name, the wrong node type, a requested access the
    // node lacks, and a null node map. The "[right]" prefix is the user-defined name of serial
    // 100, the camera that is open.
    EXPECT_EQ(DescriptionOf<GenICam::InvalidArgumentException>(
                  [&] { camera.GetFeature<CCommandPtr>(device, "Nothing", GenApi::RO); }),
              "[right] 'Nothing' feature is not supported.");
    EXPECT_EQ(DescriptionOf<GenICam::RuntimeException>(
                  [&] { camera.GetFeature<CCommandPtr>(device, "Width", GenApi::RW); }),
              "[right] 'Width' feature is not of requested type.");
    EXPECT_EQ(DescriptionOf<GenICam::AccessException>(
                  [&] { camera.GetFeature<CIntegerPtr>(device, "PayloadSize", GenApi::WO); }),
              "[right] 'PayloadSize' feature is not writable.");
    EXPECT_EQ(DescriptionOf<GenICam::InvalidArgumentException>(
                  [&] { camera.GetFeature<CCommandPtr>(nullptr, "Width", GenApi::RW); }),
              "Invalid argument. Node map must not be null.");

    // After Close the node maps are refused again, and the same object can then open the other
    // device.
    camera.Close();
    EXPECT_FALSE(camera.IsOpen());
    EXPECT_EQ(DescriptionOf<GenICam::LogicalErrorException>([&] { camera.GetDeviceNodeMap(); }),
              "Camera must be opened first.");
    // Open again after a close.
    camera.OpenById("Korvel Nivra-Q4 (99)");
    EXPECT_EQ(camera.GetFeature<CIntegerPtr>(camera.GetDeviceNodeMap(), "Width", GenApi::RO)->GetValue(), 64);
}

// Failures half-way through an open close the device again before they are raised.
TEST_F(CameraSession, FailedOpenClosesTheDevice) {
    TestCamera::InitProducer();
    TestCamera camera;
    // The real function pointer is saved so it can be restored once the scripted failure has been
    // checked.
    const PDevGetNumDataStreams realCount = proxy().DevGetNumDataStreams;
    // Reporting zero data streams makes the open fail after the device is already open; the test
    // then checks that the camera ends up closed.
    proxy().DevGetNumDataStreams = [](DEV_HANDLE, uint32_t* count) -> GC_ERROR {
        *count = 0;
        return GC_ERR_SUCCESS;
    };
    EXPECT_EQ(DescriptionOf<GenICam::RuntimeException>([&] { camera.OpenById("Korvel Nivra-Q4 (99)"); }),
              "Device doesn't provide a data stream.");
    EXPECT_FALSE(camera.IsOpen());
    proxy().DevGetNumDataStreams = realCount;

    // A remote-device document that is no XML: relabelled, and not a RuntimeException.
    const PGCReadPort realRead = proxy().GCReadPort;
    // Filling every read with '#' makes the device XML unparseable. The error must then arrive as
    // a GenericException with the node-map text, and not as a RuntimeException.
    proxy().GCReadPort = [](PORT_HANDLE, uint64_t, void* buffer, size_t* size) -> GC_ERROR {
        std::memset(buffer, '#', *size);
        return GC_ERR_SUCCESS;
    };
    bool caughtAsRuntime = false;
    std::string text;
    try {
        camera.OpenById("Korvel Nivra-Q4 (99)");
    } catch (const GenICam::RuntimeException&) {
        caughtAsRuntime = true;
    } catch (const GenICam::GenericException& e) {
        text = e.GetDescription();
    }
    EXPECT_FALSE(caughtAsRuntime);
    EXPECT_EQ(text.rfind("Failed to create node map from device XML: ", 0), 0u) << text;
    EXPECT_FALSE(camera.IsOpen());
    proxy().GCReadPort = realRead;

    // Closed for real: it opens now.
    camera.OpenById("Korvel Nivra-Q4 (99)");
    EXPECT_TRUE(camera.IsOpen());
}

// Counts removal callbacks and records which camera each callback named.
struct RemovalListener {
    int calls = 0;
    TestCamera* seen = nullptr;
    void OnRemoved(TestCamera& camera) {
        ++calls;
        seen = &camera;
    }
};

TEST_F(CameraSession, LostDeviceIsReportedOnceAndRefusedAfterwards) {
    TestCamera::InitProducer();
    TestCamera camera;
    RemovalListener listener;
    camera.RegisterRemovalCallback(&listener, &RemovalListener::OnRemoved);
    camera.OpenById("Korvel Nivra-Q4 (99)");
    CIntegerPtr width = camera.GetFeature<CIntegerPtr>(camera.GetDeviceNodeMap(), "Width", GenApi::RW);
    EXPECT_EQ(width->GetValue(), 64);

    // The support helper LoseDevice, called with serial "99", must return 0 before the next port
    // access finds the loss.
    ASSERT_EQ(LoseDevice()("99", nullptr), 0);
    // The producer stores no text of its own for the loss: its text of the code is the reason.
    const std::string found = "Unable to read 4 bytes from address 0x0: Communication error has occurred";
    // The first access after the loss reports the removal along with the producer's text, and the
    // listener is called exactly once with this camera.
    EXPECT_EQ(DescriptionOf<GenICam::RuntimeException>([&] { width->GetValue(); }),
              "Device has been removed. " + found);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(listener.seen, &camera);
    // Refused without a port access, on any thread: the reason is the access that found the
    // loss, never the refusing thread's own last error.
    EXPECT_EQ(DescriptionOf<GenICam::RuntimeException>([&] { width->SetValue(8); }),
              "Device has been removed. Unable to write 4 bytes to address 0x0: found removed at an earlier access (" +
                  found + ")");
    std::string onAnotherThread;
    // The same text appears on a fresh thread, which shows the reason is kept with the camera and
    // not in thread-local state.
    std::thread([&] { onAnotherThread = DescriptionOf<GenICam::RuntimeException>([&] { width->GetValue(); }); })
        .join();
    EXPECT_EQ(onAnotherThread,
              "Device has been removed. Unable to read 4 bytes from address 0x0: found removed at an earlier access (" +
                  found + ")");
    EXPECT_EQ(listener.calls, 1);
    EXPECT_FALSE(camera.IsConnected());

    // Deregistered: a later removal calls nobody.
    camera.DeregisterRemovalCallback();
    camera.Close();
    EXPECT_FALSE(camera.IsOpen());
}

// Port accesses that fail for other reasons keep the device, and say what failed.
TEST_F(CameraSession, FailedPortAccessesNameLengthAndAddress) {
    TestCamera::InitProducer();
    TestCamera camera;
    RemovalListener listener;
    camera.RegisterRemovalCallback(&listener, &RemovalListener::OnRemoved);
    camera.OpenById("Korvel Nivra-Q4 (99)");
    GenApi::INodeMap* device = camera.GetDeviceNodeMap();
    // The temperature's address depends on its selector, which is read first.
    CFloatPtr temperature = camera.GetFeature<CFloatPtr>(device, "DeviceTemperature", GenApi::RO);
    // The scripted last error is an invalid address with the text "scripted"; its size of 9 counts
    // eight characters plus the terminating zero.
    proxy().GCGetLastError = [](GC_ERROR* code, char* text, size_t* size) -> GC_ERROR {
        *code = GC_ERR_INVALID_ADDRESS;
        std::snprintf(text, *size, "scripted");
        *size = 9;
        return GC_ERR_SUCCESS;
    };
    // The read reports success but transfers only 2 of the 4 bytes. The text must say so without
    // consulting the stored last error.
    proxy().GCReadPort = [](PORT_HANDLE, uint64_t, void*, size_t* size) -> GC_ERROR {
        *size = 2;
        return GC_ERR_SUCCESS;
    };
    // A short transfer stores no error: the thread's last error would explain another call.
    EXPECT_EQ(DescriptionOf<GenICam::RuntimeException>([&] { temperature->GetValue(); }),
              "Unable to read 4 bytes from address 0x1c: the producer completed only 2 bytes");
    // GC_ERR_LAST_ERROR_STORED makes the stored text the reason. An invalid address is not a
    // removal, so the listener stays at 0 and the camera stays connected.
    proxy().GCWritePort = [](PORT_HANDLE, uint64_t, const void*, size_t*) -> GC_ERROR {
        return GC_ERR_LAST_ERROR_STORED;
    };
    CIntegerPtr width = camera.GetFeature<CIntegerPtr>(device, "Width", GenApi::RW);
    EXPECT_EQ(DescriptionOf<GenICam::RuntimeException>([&] { width->SetValue(16); }),
              "Unable to write 4 bytes to address 0x0: scripted");
    EXPECT_EQ(listener.calls, 0);
    EXPECT_TRUE(camera.IsConnected());

    // Not available behind the stored last error counts as removed.
    proxy().GCGetLastError = [](GC_ERROR* code, char* text, size_t* size) -> GC_ERROR {
        *code = GC_ERR_NOT_AVAILABLE;
        std::snprintf(text, *size, "gone");
        *size = 5;
        return GC_ERR_SUCCESS;
    };
    EXPECT_EQ(DescriptionOf<GenICam::RuntimeException>([&] { width->SetValue(16); }),
              "Device has been removed. Unable to write 4 bytes to address 0x0: gone");
    EXPECT_EQ(listener.calls, 1);
}

// Device information texts of any length stay inside their buffers.
TEST_F(CameraSession, DeviceInformationTextsAreBounded) {
    TestCamera::InitProducer();
    // Static storage lets the capture-less lambda read it, and a capture-less lambda is what
    // converts to the plain function pointer the proxy holds.
    static size_t reportedSize;
    proxy().IFGetDeviceInfo = [](IF_HANDLE, const char*, DEVICE_INFO_CMD, INFO_DATATYPE*, void* buffer,
                                 size_t* size) -> GC_ERROR {
        // Fills what it may, without a terminating zero, and claims the scripted size.
        std::memset(buffer, 'v', std::min(*size, reportedSize));
        const size_t given = *size;
        *size = reportedSize;
        return given >= reportedSize ? GC_ERR_SUCCESS : GC_ERR_BUFFER_TOO_SMALL;
    };
    // Sizes below, at and above 1024, plus one far above. Each must come back whole, with exactly
    // that many characters.
    for (size_t reported : {size_t{10}, size_t{1023}, size_t{1024}, size_t{1025}, size_t{5000}}) {
        SCOPED_TRACE(reported);
        reportedSize = reported;
        EXPECT_EQ(TestCamera::GetDeviceInfoString("any", DEVICE_INFO_MODEL), std::string(reported, 'v'));
    }
}

// TerminateProducer closes both open cameras and leaves the producer uninitialized. A second call
// does nothing, and a fresh InitProducer lets a camera open again.
TEST_F(CameraSession, TerminateClosesOpenCamerasOnce) {
    TestCamera::InitProducer();
    TestCamera first;
    TestCamera second;
    first.OpenById("Korvel Nivra-Q4 (99)");
    second.OpenById("Korvel Nivra-Q4 (100)");
    TestCamera::TerminateProducer();
    EXPECT_FALSE(first.IsOpen());
    EXPECT_FALSE(second.IsOpen());
    EXPECT_FALSE(TestCamera::IsProducerInitialized());
    EXPECT_FALSE(TestCamera::IsTLOpen());
    TestCamera::TerminateProducer();  // nothing left to do
    // The producer starts again in the same process.
    TestCamera::InitProducer();
    first.OpenById("Korvel Nivra-Q4 (99)");
    EXPECT_TRUE(first.IsOpen());
}

TEST_F(CameraSession, InterfaceCloseFailureIsWrittenAndShutdownGoesOn) {
    TestCamera::InitProducer();
    const PIFClose realClose = proxy().IFClose;
    // The interface close fails; shutdown must write the failure to stderr and still end
    // uninitialized. The real close is restored afterwards.
    proxy().IFClose = [](IF_HANDLE) -> GC_ERROR { return GC_ERR_ERROR; };
    testing::internal::CaptureStderr();
    TestCamera::TerminateProducer();
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written.rfind("Exception in TerminateProducer(): Failed to close the interface", 0), 0u) << written;
    EXPECT_FALSE(TestCamera::IsProducerInitialized());
    proxy().IFClose = realClose;
}

}  // namespace
