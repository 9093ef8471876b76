/*
 * Implements the test producer's single interface, whose device list mirrors the script.
 * UpdateDeviceList drops entries the script no longer presents, unless a module is open on them,
 * and appends new ones. CreateDevice opens a CTestDevice for a listed entry and hands it to the
 * script, so that a later loss can reach the open module. Both run under the module's recursive
 * lock, while the script guards itself with its own mutex.
 */
#include "TestInterface.h"

#include "TestDevice.h"
#include "TestInfos.h"
#include "TestScript.h"

#include "api/HandleRegistry.h"

#include <algorithm>
#include <string>

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;
}

CTestInterface::~CTestInterface() = default;

void CTestInterface::CreatePortInfo() {
    portInfo = std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::ENDIANNESS_LITTLE,
                                                  "Korvel nivra GenTL Interface Module", "TLInterface",
                                                  "InterfacePort", "Korvel", "Test producer interface", "1.0.0",
                                                  "GEV");
}

GC_ERROR CTestInterface::UpdateDeviceList(bool8_t* pbChanged, uint64_t) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    const std::vector<test_producer::ScriptedDevice> present = test_producer::Script::Instance().Present();
    // present is a copy taken once, so a script change during this update takes effect only at the
    // next one.
    auto isPresent = [&present](const std::string& id) {
        return std::any_of(present.begin(), present.end(),
                           [&id](const test_producer::ScriptedDevice& d) { return d.Id() == id; });
    };
    bool changed = false;
    for (auto& entry : devices) {
        entry.found = entry.info && isPresent(entry.info->GetID());
        // added is cleared on every entry, so after the update it marks only the entries appended
        // by this call.
        entry.added = false;
    }
    // remove_if keeps the order. With entries A (gone, closed), B (gone, open) and C (present),
    // the list becomes B, C, and B keeps its module.
    const auto gone = std::remove_if(devices.begin(), devices.end(),
                                     [](const DeviceListEntry& entry) { return !entry.found && !entry.module; });
    if (gone != devices.end()) {
        devices.erase(gone, devices.end());
        changed = true;
    }
    for (const auto& device : present) {
        // Devices already listed, including open ones that are lost, are not appended twice.
        if (FindDevice(device.Id().c_str()))
            continue;
        DeviceListEntry entry(std::make_shared<CTestDeviceInfo>(device));
        entry.found = true;
        entry.added = true;
        devices.push_back(std::move(entry));
        changed = true;
    }
    if (pbChanged)
        *pbChanged = changed ? 1 : 0;
    FinishDeviceListUpdate();
    return GC_ERR_SUCCESS;
}

GC_ERROR CTestInterface::CreateDevice(uint64_t index, uint32_t accessFlags, DEV_HANDLE* phDevice) {
    Guard guard(lock);
    if (index >= devices.size())
        return GC_ERR_INVALID_INDEX;
    DeviceListEntry& entry = devices[index];
    const std::string id = entry.info->GetID();
    // A device the script has lost does not answer any more.
    if (test_producer::Script::Instance().IsLost(id))
        return GC_ERR_IO;
    auto device = std::make_shared<CTestDevice>(entry.info, handle, static_cast<int32_t>(accessFlags));
    const GC_ERROR status = device->Initialize();
    if (status != GC_ERR_SUCCESS)
        return status;
    const GenTLHandle deviceHandle = HandleRegistry::Instance().AddModule(device);
    device->SetHandle(deviceHandle);
    entry.module = device;
    // The script keeps only a weak reference, so a loss after this device is freed finds no module
    // and delivers nothing.
    test_producer::Script::Instance().SetModule(id, device);
    *phDevice = HandleToPointer<DEV_HANDLE>(deviceHandle);
    return GC_ERR_SUCCESS;
}
