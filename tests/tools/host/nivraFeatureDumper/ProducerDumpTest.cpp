// The dump of a camera of the test producer, opened through the consumer helper as the
// program opens it: the device's selector is where the user left it after every dump, and
// dumping twice gives the same text.
#include "ConsumerTestSupport.h"
#include "FeatureDump.h"

#include <GenApi/Pointer.h>

#include <sstream>
#include <string>
#include <vector>

using namespace consumer_tests;

namespace {

// DeviceTemperatureSelectorReg in the test producer's remote-device document.
constexpr uint64_t kSelectorAddress = 0x01C;

std::vector<uint8_t> ReadDeviceRegister(TestCamera& camera, uint64_t address) {
    std::vector<uint8_t> bytes(4);
    size_t size = bytes.size();
    EXPECT_EQ(proxy().GCReadPort(camera.GetRemoteDevicePortHandle(), address, bytes.data(), &size), GC_ERR_SUCCESS);
    return bytes;
}

std::string Dump(TestCamera& camera) {
    std::ostringstream out;
    FeatureDumper::WriteHeader(out, camera.GetDeviceNodeMap());
    return out.str();
}

class ProducerDump : public ConsumerSession {};

TEST_F(ProducerDump, LeavesTheDeviceSelectorAsFoundAndRepeatsItself) {
    TestCamera::InitProducer();
    TestCamera camera;
    camera.OpenFirstCamera();
    GenApi::CEnumerationPtr selector(camera.GetNode("DeviceTemperatureSelector"));
    const std::vector<uint8_t> firstSetting = ReadDeviceRegister(camera, kSelectorAddress);
    selector->FromString("Mainboard");
    const std::vector<uint8_t> userSetting = ReadDeviceRegister(camera, kSelectorAddress);
    ASSERT_NE(userSetting, firstSetting);

    const std::string first = Dump(camera);
    EXPECT_EQ(ReadDeviceRegister(camera, kSelectorAddress), userSetting);
    EXPECT_EQ(selector->ToString(), "Mainboard");
    EXPECT_EQ(Dump(camera), first);
    EXPECT_EQ(ReadDeviceRegister(camera, kSelectorAddress), userSetting);

    // Each block carries the value of its own setting, read from the device.
    const size_t sensor = first.find("  DeviceTemperature_DeviceTemperatureSelector_Sensor:\n");
    const size_t mainboard = first.find("  DeviceTemperature_DeviceTemperatureSelector_Mainboard:\n");
    ASSERT_NE(sensor, std::string::npos) << first;
    ASSERT_NE(mainboard, std::string::npos) << first;
    EXPECT_NE(first.find("    Value: 36.5\n", sensor), std::string::npos);
    EXPECT_LT(first.find("    Value: 36.5\n", sensor), mainboard);
    EXPECT_NE(first.find("    Value: 41.25\n", mainboard), std::string::npos);
    camera.Close();
}

}  // namespace
