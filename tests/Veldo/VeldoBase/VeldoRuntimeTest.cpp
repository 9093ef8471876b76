/*
 * Tests the runtime entry points around the factory. VeldoInitialize and VeldoTerminate count
 * references, creating the factory on the first and destroying it on the last. Initialisation
 * prepares a GenICam XML cache folder under HOME. GetProperty returns the devices of all transport
 * layers as JSON through a size-query and fill protocol. Runtime flags are set, cleared and tested
 * as a bit mask. Each fixture case gets a new temporary HOME and no cache variable, so what
 * initialisation writes can be checked.
 */
#include "TlFactory.h"
#include "VeldoBase.h"
#include "paths/BuildTreePath.h"

#include <GenICam/GCException.h>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// GetInstance throws RuntimeException when no factory exists, which becomes false here; any other
// exception passes through to the test.
bool FactoryExists() {
    try {
        Veldo::CTlFactory::GetInstance();
        return true;
    } catch (const GenICam::RuntimeException&) {
        return false;
    }
}

class VeldoRuntimeTest : public ::testing::Test {
protected:
    // HOME points at an empty temporary folder and the cache variable is removed, so
    // initialisation has to create both from nothing; a failed mkdtemp stops the case in SetUp.
    void SetUp() override {
        char pattern[] = "/tmp/veldo-home-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        home_ = pattern;
        setenv("HOME", home_.c_str(), 1);
        unsetenv("GENICAM_CACHE_V3_1");
        setenv("VELDO_TL_PATH", testing_support::BuildTreePath(FAKE_TL_DIR), 1);
    }
    void TearDown() override { fs::remove_all(home_); }

    fs::path home_;
};

TEST_F(VeldoRuntimeTest, StartsWithTheFirstReferenceAndStopsWithTheLast) {
    // Two rounds show that the count returns to zero and that a later initialisation starts a new
    // factory.
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(FactoryExists()) << round;
        Veldo::VeldoInitialize();
        Veldo::VeldoInitialize();
        EXPECT_TRUE(FactoryExists()) << round;
        Veldo::VeldoTerminate(true);
        EXPECT_TRUE(FactoryExists()) << round;
        Veldo::VeldoTerminate(true);
        EXPECT_FALSE(FactoryExists()) << round;
        Veldo::VeldoTerminate(true);  // one too many: logged, nothing else
        EXPECT_FALSE(FactoryExists()) << round;
    }
}

TEST_F(VeldoRuntimeTest, CreatesTheCacheDirectoryUnderHome) {
    Veldo::VeldoInitialize();
    // The cache folder is expected at HOME/genicam_xml_cache, and its path is exported in
    // GENICAM_CACHE_V3_1.
    const fs::path cache = home_ / "genicam_xml_cache";
    EXPECT_TRUE(fs::is_directory(cache));
    const char* variable = std::getenv("GENICAM_CACHE_V3_1");
    ASSERT_NE(nullptr, variable);
    EXPECT_EQ(cache.string(), variable);
    Veldo::VeldoTerminate(true);
}

TEST_F(VeldoRuntimeTest, DropsACacheDirectoryThatCannotBeMade) {
    // A HOME under /proc cannot hold a new folder; initialisation then leaves the variable unset
    // but still creates the factory.
    setenv("HOME", "/proc/veldo-no-such-home", 1);
    Veldo::VeldoInitialize();
    EXPECT_EQ(nullptr, std::getenv("GENICAM_CACHE_V3_1"));
    EXPECT_TRUE(FactoryExists());
    Veldo::VeldoTerminate(true);
}

TEST_F(VeldoRuntimeTest, CollectsTheDevicesOfEveryTransportLayerAsJson) {
    size_t size = 0;
    // Before initialisation there is no factory, so even a size query throws.
    EXPECT_THROW(Veldo::GetProperty(Veldo::kDevicesJsonProperty, nullptr, &size), GenICam::RuntimeException);
    Veldo::VeldoInitialize();
    Veldo::DeviceInfoList devices;
    Veldo::CTlFactory::GetInstance().EnumerateDevices(devices, false);  // creates both transport layers

    // An unknown property id or a null size pointer is rejected as an invalid argument.
    EXPECT_THROW(Veldo::GetProperty(1, nullptr, &size), GenICam::InvalidArgumentException);
    EXPECT_THROW(Veldo::GetProperty(Veldo::kDevicesJsonProperty, nullptr, nullptr), GenICam::InvalidArgumentException);
    // A null buffer asks only for the size, which counts the terminating zero that the last byte
    // later holds.
    Veldo::GetProperty(Veldo::kDevicesJsonProperty, nullptr, &size);
    ASSERT_GT(size, 3000u);
    std::vector<char> text(size);
    // One byte short: the call throws and writes the size it needs back into shortSize.
    size_t shortSize = size - 1;
    try {
        Veldo::GetProperty(Veldo::kDevicesJsonProperty, text.data(), &shortSize);
        ADD_FAILURE() << "no exception";
    } catch (const GenICam::RuntimeException& e) {
        EXPECT_STREQ("Insufficient size passed.", e.GetDescription());
    }
    EXPECT_EQ(size, shortSize);
    Veldo::GetProperty(Veldo::kDevicesJsonProperty, text.data(), &size);
    ASSERT_EQ('\0', text.back());

    // The layer without a "Devices" node adds nothing; the other's two devices come back.
    std::istringstream input(text.data());
    boost::property_tree::ptree document;
    boost::property_tree::read_json(input, document);
    std::vector<std::string> serials;
    // Each element of the Devices array is a pair with an empty key; its SerialNumber field is
    // read as a string, in array order.
    for (const auto& device : document.get_child("Devices")) serials.push_back(device.second.get<std::string>("SerialNumber"));
    EXPECT_EQ((std::vector<std::string>{"100", "200"}), serials);
    EXPECT_TRUE(FactoryExists());  // the call's own reference was given back, the caller's stays
    Veldo::VeldoTerminate(true);
    EXPECT_FALSE(FactoryExists());
}

TEST(RuntimeFlags, SetClearAndTest) {
    // 0x6 sets bits 1 and 2; clearing 0x2 leaves 0x4.
    Veldo::SetRuntimeFlags(0x6);
    EXPECT_TRUE(Veldo::TestRuntimeFlags(0x2));
    Veldo::ClearRuntimeFlags(0x2);
    EXPECT_FALSE(Veldo::TestRuntimeFlags(0x2));
    EXPECT_EQ(0x4u, Veldo::GetRuntimeFlags());
    // Clears every bit so later tests in the process start with no flags.
    Veldo::ClearRuntimeFlags(~uint64_t{0});
}

}  // namespace
