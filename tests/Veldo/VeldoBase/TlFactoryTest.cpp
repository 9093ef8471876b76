/*
 * Tests the transport-layer factory against fake libraries found through VELDO_TL_PATH: listing
 * libraries, enumerating devices, counting references to created transport layers, creating
 * devices from partial infos, and passing the device filter on. The fixture sets the search path
 * and creates the singleton before each case and destroys it afterwards, so every TEST_F starts
 * from a new factory. Observed reopens a fake library the factory has already loaded and reads the
 * counters that library keeps, which lets a case check what the factory did inside it. Cases that
 * call DestroyInstance themselves create a new instance before returning, so TearDown still has
 * one to destroy.
 */
#include "FakeTransportLayer.h"
#include "TlFactory.h"
#include "paths/BuildTreePath.h"
#include "support/FreshProcess.h"

#include <GenICam/GCException.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using GenICam::gcstring;
using Veldo::CDeviceInfo;
using Veldo::CTlFactory;
using Veldo::CTlInfo;

// The search path names the folder twice: each library still loads once.
const std::string kSearchPath =
    std::string(testing_support::BuildTreePath(FAKE_TL_DIR)) + ":" + testing_support::BuildTreePath(FAKE_TL_DIR);

// What one fake library observed; holding it keeps the library in memory after the factory
// unloads it.
class Observed {
public:
    // The path is built from the same build-tree folder the search path names, so it refers to the
    // file the factory loaded from there.
    explicit Observed(const char* name) {
        const std::string path = std::string(testing_support::BuildTreePath(FAKE_TL_DIR)) + "/" + name;
        // RTLD_NOLOAD does not load anything; it returns a handle only if the library is already
        // in the process, otherwise handle_ stays null and the object tests false, which is why
        // each case asserts on it before reading counters.
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle_) {
            // A library without this symbol also leaves observations_ null, so operator bool
            // covers both failures.
            auto get = reinterpret_cast<GetFakeTlObservationsFunction>(dlsym(handle_, "GetFakeTlObservations"));
            observations_ = get ? get() : nullptr;
        }
    }
    // Balances the reference that dlopen added in the constructor, so the library can unload once
    // both the factory and this object have let go.
    ~Observed() {
        if (handle_) dlclose(handle_);
    }
    // Copies are deleted because two copies would close the same handle twice.
    Observed(const Observed&) = delete;
    Observed& operator=(const Observed&) = delete;
    const FakeTlObservations* operator->() const { return observations_; }
    explicit operator bool() const { return observations_ != nullptr; }

private:
    void* handle_ = nullptr;
    FakeTlObservations* observations_ = nullptr;
};

class TlFactoryTest : public ::testing::Test {
protected:
    // The search path must be in the environment before CreateInstance; overwrite 1 replaces
    // whatever value an earlier case left.
    void SetUp() override {
        setenv("VELDO_TL_PATH", kSearchPath.c_str(), 1);
        CTlFactory::CreateInstance();
    }
    void TearDown() override { CTlFactory::DestroyInstance(); }

    static CTlFactory& Factory() { return CTlFactory::GetInstance(); }
    // Enumerates afresh and returns the first info whose device class matches; an unknown class
    // yields a default-constructed CTlInfo.
    static CTlInfo InfoOf(const char* deviceClass) {
        Veldo::TlInfoList infos;
        Factory().EnumerateTls(infos);
        for (const CTlInfo& info : infos) {
            if (info.GetDeviceClass() == deviceClass) return info;
        }
        return CTlInfo();
    }
};

// Two libraries are expected, not three: the fake without a destroy function in the same folder is
// left out as incomplete, and the doubled folder in kSearchPath does not list GigE twice. USB is
// expected at index 0 and GigE at 1.
TEST_F(TlFactoryTest, ListsCompleteLibrariesOnceByRank) {
    Veldo::TlInfoList infos;
    ASSERT_EQ(2, Factory().EnumerateTls(infos));
    EXPECT_EQ(gcstring("KorvelUsb"), infos[0].GetDeviceClass());
    EXPECT_EQ(gcstring("KorvelGigE"), infos[1].GetDeviceClass());
    EXPECT_EQ(2, Factory().EnumerateTls(infos));  // cleared, not appended
}

// The list starts with five stale entries to show it is replaced rather than extended. A listing
// that throws inside one library does not stop the others: passing false yields two devices, with
// serials 100 and 200, and passing true yields four.
TEST_F(TlFactoryTest, ThrowingListingDoesNotStopTheOthers) {
    Veldo::DeviceInfoList devices;
    devices.resize(5);
    ASSERT_EQ(2, Factory().EnumerateDevices(devices, false));
    EXPECT_EQ(gcstring("100"), devices[0].GetSerialNumber());
    EXPECT_EQ(gcstring("200"), devices[1].GetSerialNumber());
    EXPECT_EQ(4, Factory().EnumerateDevices(devices, true));
}

// For the same class, CreateTl and CreateTlByDeviceClass return one shared pointer and each call
// adds a reference, so the fake counts one creation and three references. The layer is destroyed
// only by the third ReleaseTl. ReleaseTl(nullptr) is expected to do nothing, and a class with no
// library gives nullptr instead of throwing.
TEST_F(TlFactoryTest, CountsReferencesAndDestroysOnLastRelease) {
    const CTlInfo gige = InfoOf("KorvelGigE");
    Veldo::ITransportLayer* first = Factory().CreateTl(gige);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, Factory().CreateTl(gige));
    EXPECT_EQ(first, Factory().CreateTlByDeviceClass("KorvelGigE"));
    // Opened after the creations, because RTLD_NOLOAD needs the factory to have loaded the library
    // already.
    const Observed observed("libveldo_TL_FakeGigE.so");
    ASSERT_TRUE(observed);
    EXPECT_EQ(1, observed->transportLayersCreated);
    EXPECT_EQ(3, observed->references);
    Factory().ReleaseTl(first);
    Factory().ReleaseTl(first);
    EXPECT_EQ(0, observed->transportLayersDestroyed);
    Factory().ReleaseTl(first);
    EXPECT_EQ(1, observed->transportLayersDestroyed);
    Factory().ReleaseTl(nullptr);
    EXPECT_EQ(nullptr, Factory().CreateTlByDeviceClass("KorvelCamEmu"));
}

// Enumerating devices creates the GigE layer, and it survives with the factory's reference until
// DestroyInstance. After that, GetInstance throws the quoted RuntimeException until CreateInstance
// runs again.
TEST_F(TlFactoryTest, UsedTransportLayersLiveUntilTheFactoryGoes) {
    Veldo::DeviceInfoList devices;
    Factory().EnumerateDevices(devices, false);
    const Observed observed("libveldo_TL_FakeGigE.so");
    ASSERT_TRUE(observed);
    EXPECT_EQ(1, observed->references);  // the factory's own
    EXPECT_EQ(0, observed->transportLayersDestroyed);
    CTlFactory::DestroyInstance();
    EXPECT_EQ(1, observed->transportLayersDestroyed);
    try {
        CTlFactory::GetInstance();
        ADD_FAILURE() << "no exception";
    } catch (const GenICam::RuntimeException& e) {
        EXPECT_STREQ("TLFactory not instanciated, you must call VeldoInitialize()", e.GetDescription());
    }
    CTlFactory::CreateInstance();  // for TearDown
}

// Matching uses only the fields set in the info. Serial 200 picks one device and 999 picks none.
// An empty info matches two devices, which CreateDevice refuses as ambiguous but CreateFirstDevice
// accepts.
TEST_F(TlFactoryTest, CreatesDevicesFromPartialInfos) {
    auto withSerial = [](const char* serial) {
        CDeviceInfo info;
        if (serial) info.SetSerialNumber(serial);
        return info;
    };
    auto expectRuntimeError = [](auto call, const std::string& description) {
        try {
            call();
            ADD_FAILURE() << "no exception for " << description;
        } catch (const GenICam::RuntimeException& e) {
            EXPECT_EQ(description, e.GetDescription());
        }
    };
    Veldo::ICameraDevice* device = Factory().CreateDevice(withSerial("200"));
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(gcstring("200"), device->GetDeviceInfo().GetSerialNumber());
    Factory().DestroyDevice(device);
    Factory().DestroyDevice(nullptr);

    expectRuntimeError([&] { Factory().CreateDevice(withSerial("999")); },
                       "No device is available or no device contains the provided device info properties.");
    expectRuntimeError([&] { Factory().CreateDevice(withSerial(nullptr)); },
                       "Ambiguous device info properties. 2 devices match the provided device info properties.");
    Veldo::ICameraDevice* firstOfTwo = Factory().CreateFirstDevice(withSerial(nullptr));
    ASSERT_NE(nullptr, firstOfTwo);
    Factory().DestroyDevice(firstOfTwo);
    // A device class with no loaded library fails with its own message, not the no-device one.
    CDeviceInfo unknownClass;
    unknownClass.SetDeviceClass("KorvelCamEmu");
    expectRuntimeError([&] { Factory().CreateDevice(unknownClass); },
                       "The transport layer for device class 'KorvelCamEmu' could not be created.");

    const Observed observed("libveldo_TL_FakeGigE.so");
    ASSERT_TRUE(observed);
    // The two creations are CreateDevice for 200 and CreateFirstDevice; both are balanced by
    // DestroyDevice, and DestroyDevice(nullptr) adds nothing to either count.
    EXPECT_EQ(2, observed->devicesCreated);
    EXPECT_EQ(2, observed->devicesDestroyed);

    int verdict = 0;
    // The verdict is written through the pointer; the value this fake reports is compared as
    // given.
    EXPECT_TRUE(Factory().IsDeviceAccessible(withSerial("100"), Veldo::DeviceAccessMode(Veldo::Control), &verdict));
    EXPECT_EQ(2, verdict);
    // The full name is built here from the device class, a colon and the serial. A name that
    // matches nothing gives nullptr, not an exception.
    Veldo::ICameraDevice* byName = Factory().CreateDeviceByFullName("KorvelGigE:100");
    ASSERT_NE(nullptr, byName);
    Factory().DestroyDevice(byName);
    EXPECT_EQ(nullptr, Factory().CreateDeviceByFullName("nothing"));
}

// Each case starts its own factory, which reads the filter when it is built.
TEST(TlFactoryFilter, FilterPropertyGoesToTheNamedClassOnly) {
    // Each row holds a filter text and the filterProperty values the GigE and USB fakes are
    // expected to record once their layers are created. A filter that names only one device class
    // changes what the other fake records.
    const struct {
        const char* filter;
        int gige, usb;
    } cases[] = {
        {"", 1, 1},
        {"SerialNumber=1", 1, 1},
        {"DeviceClass=KorvelGigE", 1, -1},
        {"DeviceClass=KorvelUsb || DeviceClass=KorvelGigE", 1, 1},
    };
    setenv("VELDO_TL_PATH", kSearchPath.c_str(), 1);
    for (const auto& c : cases) {
        setenv("VELDO_DEVICE_FILTER", c.filter, 1);
        CTlFactory::CreateInstance();
        // An empty filter text is expected to leave no global filter; any other text is expected
        // to produce one.
        EXPECT_EQ(*c.filter != '\0', Veldo::GetDeviceFilter() != nullptr) << c.filter;
        Veldo::ITransportLayer* gige = CTlFactory::GetInstance().CreateTlByDeviceClass("KorvelGigE");
        Veldo::ITransportLayer* usb = CTlFactory::GetInstance().CreateTlByDeviceClass("KorvelUsb");
        {
            // These handles sit in an inner scope so they close before the layers are released and
            // the factory is destroyed.
            const Observed observedGige("libveldo_TL_FakeGigE.so");
            const Observed observedUsb("libveldo_TL_FakeUsb.so");
            ASSERT_TRUE(observedGige && observedUsb);
            EXPECT_EQ(c.gige, observedGige->filterProperty) << c.filter;
            EXPECT_EQ(c.usb, observedUsb->filterProperty) << c.filter;
        }
        // Releasing both layers and destroying the factory lets the next row's CreateInstance
        // build a factory with that row's filter.
        CTlFactory::GetInstance().ReleaseTl(gige);
        CTlFactory::GetInstance().ReleaseTl(usb);
        CTlFactory::DestroyInstance();
    }
    // Removed so later cases in the process run without a filter.
    unsetenv("VELDO_DEVICE_FILTER");
}

}  // namespace

namespace {

// The search path is read once per process, so this case takes a fresh one.
TEST(TlFactoryWithoutLibraries, ListsNothingAndClearsTheList) {
    // The body runs in a new process, so this nonexistent folder under /proc is the search path
    // the factory reads, and no library loads.
    EXPECT_IN_A_FRESH_PROCESS([] {
        setenv("VELDO_TL_PATH", "/proc/veldo-no-transport-layers", 1);
        CTlFactory::CreateInstance();
        Veldo::DeviceInfoList devices;
        devices.resize(2);
        // With no layers, the call returns 0 and still empties the two-entry list; calling again
        // on the empty list gives 0 again.
        EXPECT_EQ(0, CTlFactory::GetInstance().EnumerateDevices(devices, false));
        EXPECT_TRUE(devices.empty());
        EXPECT_EQ(0, CTlFactory::GetInstance().EnumerateDevices(devices, false));
        EXPECT_EQ(nullptr, CTlFactory::GetInstance().CreateTlByDeviceClass("KorvelGigE"));
        CTlFactory::DestroyInstance();
    });
}

}  // namespace
