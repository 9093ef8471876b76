/*
 * Keeps the process-wide list of scripted devices. The list is loaded from an environment variable
 * or a built-in default, changed by the control functions that lose and add devices, and read by
 * the interface's discovery. Every public method takes mutex_; the private Find does not, and it
 * must be called with the mutex held. Each device keeps a weak reference to its open module, so a
 * loss can notify the module without keeping it alive.
 */
#include "TestScript.h"

#include "TestDevice.h"

#include <cstdlib>
#include <sstream>

namespace test_producer {

namespace {

constexpr const char* kDevicesVariable = "NIVRA_TEST_DEVICES";
constexpr const char* kDefaultDevices = "Korvel|Nivra-Q4|TP0001;Korvel|Nivra-Q4|TP0002";

// getline drops a trailing empty part but keeps inner ones: "a;;b;" gives a, an empty part, and b.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

}  // namespace

std::string ScriptedDevice::Id() const {
    return vendor + " " + model + " (" + serial + ")";
}

Script& Script::Instance() {
    static Script script;
    return script;
}

// Entries are split on ';' and fields on '|' in the order vendor, model, serial, name, and a
// missing field becomes empty ("V|M" leaves serial and name empty). An unset variable uses the
// default list, while a set but empty one gives no devices. The whole list is replaced, losing
// lost flags and module references.
void Script::LoadFromEnvironment() {
    const char* value = std::getenv(kDevicesVariable);
    const std::string text = value ? value : kDefaultDevices;
    std::vector<ScriptedDevice> parsed;
    for (const std::string& entry : Split(text, ';')) {
        if (entry.empty())
            continue;
        const std::vector<std::string> fields = Split(entry, '|');
        ScriptedDevice device;
        device.vendor = fields.size() > 0 ? fields[0] : "";
        device.model = fields.size() > 1 ? fields[1] : "";
        device.serial = fields.size() > 2 ? fields[2] : "";
        device.userDefinedName = fields.size() > 3 ? fields[3] : "";
        parsed.push_back(std::move(device));
    }
    std::lock_guard<std::mutex> guard(mutex_);
    devices_ = std::move(parsed);
}

std::vector<ScriptedDevice> Script::Present() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<ScriptedDevice> present;
    for (const auto& device : devices_)
        if (!device.lost)
            present.push_back(device);
    return present;
}

// Matches the full ID or the serial alone and returns the first hit, so when two devices share a
// serial, the serial names the earlier one.
ScriptedDevice* Script::Find(const std::string& idOrSerial) {
    for (auto& device : devices_)
        if (device.Id() == idOrSerial || device.serial == idOrSerial)
            return &device;
    return nullptr;
}

const ScriptedDevice* Script::Find(const std::string& idOrSerial) const {
    // The const overload only reuses the lookup; the result goes back out as const.
    return const_cast<Script*>(this)->Find(idOrSerial);
}

bool Script::Add(ScriptedDevice device) {
    std::lock_guard<std::mutex> guard(mutex_);
    // The lookup is by full ID, so a device with the same serial under another vendor or model is
    // added as a new one.
    if (ScriptedDevice* known = Find(device.Id())) {
        if (!known->lost)
            return false;
        // A lost device that comes back is present again.
        known->lost = false;
        return true;
    }
    devices_.push_back(std::move(device));
    return true;
}

std::shared_ptr<CTestDevice> Script::Lose(const std::string& idOrSerial, bool& found) {
    std::lock_guard<std::mutex> guard(mutex_);
    ScriptedDevice* device = Find(idOrSerial);
    found = device != nullptr;
    if (!device)
        return nullptr;
    device->lost = true;
    // The lost flag is set either way; the module comes back only while it is still alive.
    return device->module.lock();
}

bool Script::IsLost(const std::string& id) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const ScriptedDevice* device = Find(id);
    // An unknown ID counts as lost, so CreateDevice refuses any device the script no longer lists.
    return !device || device->lost;
}

void Script::SetModule(const std::string& id, const std::shared_ptr<CTestDevice>& module) {
    std::lock_guard<std::mutex> guard(mutex_);
    // An ID the script does not know is ignored.
    if (ScriptedDevice* device = Find(id))
        device->module = module;
}

}  // namespace test_producer
