// The dump of a camera of the test producer, opened through the consumer helper as the
// program opens it: the device's selector is where the user left it after every dump,
// dumping twice gives the same text, and a camera lost during a dump into a file leaves the
// earlier file as it was.
#include "ConsumerTestSupport.h"
#include "DumpFeatures.h"
#include "FeatureDump.h"

#include <GenApi/Pointer.h>

#include <boost/program_options/variables_map.hpp>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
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

std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* directory = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(directory)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(directory);
    }
    return names;
}

boost::program_options::variables_map SaveOptions(const std::string& path) {
    boost::program_options::variables_map options;
    options.insert({"save", boost::program_options::variable_value()});
    options.insert({"file", boost::program_options::variable_value(path, false)});
    return options;
}

// The producer's port reads, with the device lost at the first read of the selector, which
// the dump reaches after the header and the first features.
PTestProducerLoseDevice loseDevice;
PGCReadPort realReadPort;
bool lost;
GC_ERROR ReadPortLosingTheDevice(PORT_HANDLE port, uint64_t address, void* buffer, size_t* size) {
    if (address == kSelectorAddress && !lost) {
        lost = true;
        loseDevice("99", nullptr);
    }
    return realReadPort(port, address, buffer, size);
}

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

class LostCameraDump : public ProducerDump {
protected:
    const char* Devices() const override { return "Korvel|Nivra-Q4|99"; }
};

TEST_F(LostCameraDump, LeavesTheEarlierFileAsItWas) {
    char folder[] = "/tmp/nivra-dump-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/FeatureDump.yml";
    const std::string earlier = "# an earlier dump\nRoot:\n";
    std::ofstream(path, std::ios::binary) << earlier;

    TestCamera::InitProducer();
    loseDevice = LoseDevice();
    ASSERT_NE(loseDevice, nullptr);
    realReadPort = proxy().GCReadPort;
    lost = false;
    proxy().GCReadPort = ReadPortLosingTheDevice;
    testing::internal::CaptureStderr();
    TestCamera camera;
    const int result = FeatureDumper::DumpFirstCamera(camera, SaveOptions(path));
    const std::string errors = testing::internal::GetCapturedStderr();
    proxy().GCReadPort = realReadPort;

    EXPECT_EQ(result, FeatureDumper::kDumpFailed);
    EXPECT_TRUE(lost) << "the dump ended before the camera was lost";
    EXPECT_NE(errors.find("Failed to dump features: The camera was lost during the dump."), std::string::npos)
        << errors;
    EXPECT_EQ(FileText(path), earlier);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"FeatureDump.yml"}) << "no partial file left behind";

    ::unlink(path.c_str());
    ::rmdir(folder);
}

}  // namespace
