// The scripted world of the test producer: which devices exist, which of them are lost,
// and the device modules currently open for them. Process-wide, with its own lock, so
// that the control functions can be called from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CTestDevice;

namespace test_producer {

struct ScriptedDevice {
    std::string vendor;
    std::string model;
    std::string serial;
    std::string userDefinedName;
    bool lost = false;
    // The device module open for it, if any.
    std::weak_ptr<CTestDevice> module;

    // "<vendor> <model> (<serial>)", the ID CDefaultDeviceInfo::BuildID makes.
    std::string Id() const;
};

class Script {
public:
    static Script& Instance();

    // Replaces the list with the one that the environment variable NIVRA_TEST_DEVICES
    // names ("vendor|model|serial[|user name]" entries separated by ';'; empty: no device;
    // unset: two Korvel Nivra-Q4 devices, serial numbers TP0001 and TP0002).
    void LoadFromEnvironment();
    // The devices that are not lost, in list order (copies).
    std::vector<ScriptedDevice> Present() const;
    // Appends a device; false when a device with the same ID is present already.
    bool Add(ScriptedDevice device);
    // Marks the device with this ID (or this serial number) lost; returns its open
    // module, if any, or null; `found` tells whether the device was known.
    std::shared_ptr<CTestDevice> Lose(const std::string& idOrSerial, bool& found);
    bool IsLost(const std::string& id) const;
    void SetModule(const std::string& id, const std::shared_ptr<CTestDevice>& module);

private:
    ScriptedDevice* Find(const std::string& idOrSerial);
    const ScriptedDevice* Find(const std::string& idOrSerial) const;

    mutable std::mutex mutex_;
    std::vector<ScriptedDevice> devices_;
};

}  // namespace test_producer
