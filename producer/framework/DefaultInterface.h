// The interface module base: owner of the device list of one interface, of the device
// modules opened through it and of the interface port's register space (Interface.xml).
// The concrete interface supplies the port information, the discovery (UpdateDeviceList)
// and the creation of device modules (CreateDevice).
#pragma once

#include "framework/DefaultModule.h"
#include "framework/IDevice.h"
#include "framework/IInterface.h"
#include "framework/IRegisterSpace.h"
#include "framework/ListEntry.h"

#include <memory>
#include <string>
#include <vector>

class CDefaultInterface : public CDefaultModule<IInterface>, public IRegisterSpace {
public:
    // The entry's `module` is the device opened through this interface, empty while closed.
    using DeviceListEntry = CModuleListEntry<IDevice>;

    // Addresses of the interface port, as Interface.xml describes them.
    enum Register : uint64_t {
        REG_INTERFACE_ID = 0x000,
        REG_INTERFACE_DISPLAY_NAME = 0x100,
        REG_UPDATE_DEVICE_LIST = 0x280,
        REG_INTERFACE_TYPE = 0x284,
        REG_INTERFACE_TL_VERSION_MAJOR = 0x288,
        REG_INTERFACE_TL_VERSION_MINOR = 0x28C,
        REG_DEVICE_SELECTOR_MAX = 0x290,
        REG_DEVICE_ID = 0x380,
        REG_DEVICE_SELECTOR_PRESENT = 0x480,  // no feature refers to it
        REG_DEVICE_SELECTOR = 0x484,
        REG_DEVICE_VENDOR_NAME = 0x488,
        REG_DEVICE_MODEL_NAME = 0x4C8,
        REG_DEVICE_TYPE = 0x508,
        REG_RESERVED_548 = 0x548,  // no feature refers to it
        REG_DEVICE_ACCESS_STATUS = 0x54C,
        REG_DEVICE_SERIAL_NUMBER = 0x550,
        REG_RESERVED_590 = 0x590,  // no feature refers to it
        REG_DEVICE_TL_VERSION_MAJOR = 0x5A0,
        REG_DEVICE_TL_VERSION_MINOR = 0x5A4,
        REG_XML_DOCUMENT = 0x700,
    };

    static constexpr uint32_t kDefaultUpdateTimeoutMs = 1000;

    CDefaultInterface(std::shared_ptr<IEnumerationInfo> interfaceInfo, GenTLHandle parent);
    // Closes the devices still open.
    ~CDefaultInterface() override;

    // An override declares its own registers first and then calls this one, which opens
    // the module last.
    GC_ERROR Initialize() override;
    // An override calls this one first, then releases its own resources.
    void Close() override;
    // The default does no discovery: it only keeps the selector within the list and marks
    // the list updated. An override (called with the module lock held) does the same after
    // its discovery and never removes an entry whose device is open.
    GC_ERROR UpdateDeviceList(bool8_t* pbChanged, uint64_t iTimeout) override;
    GC_ERROR GetNumDevices(uint32_t* piNumDevices) override;
    GC_ERROR GetDeviceID(uint32_t iIndex, char* sIDeviceID, size_t* piSize) override;
    GC_ERROR GetDeviceInfo(const char* sDeviceID, DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                           size_t* piSize) override;
    GC_ERROR OpenDevice(const char* sDeviceID, DEVICE_ACCESS_FLAGS iOpenFlags, DEV_HANDLE* phDevice) override;
    GC_ERROR CloseDevice(const char* sDeviceID) override;
    // INTERFACE_INFO_ID of the information; empty after Close.
    std::string GetID() override;

    void CreatePortInfo() override = 0;

    bool OnRegisterWrite(uint64_t address, uint8_t* data, uint64_t length) override;
    bool OnRegisterRead(uint64_t address, uint8_t* data, uint64_t length) override;

    // Called by OpenDevice with the lock held, for an entry without an open device: makes
    // the device module of the entry at `index` (this interface's handle as its parent),
    // initialises and registers it, calls SetHandle, stores it in the entry and writes its
    // handle out. On failure the entry stays without a device.
    virtual GC_ERROR CreateDevice(uint64_t index, uint32_t accessFlags, DEV_HANDLE* phDevice) = 0;

protected:
    // Rewrites DeviceID, DeviceVendorName, DeviceModelName, DeviceSerialNumber and
    // DeviceAccessStatus for the device at `index` (or "No Device selected" and 0 when the
    // index lies outside the list). Internal writes: no access check, no callback.
    void UpdateDeviceSelectorRegisters(uint32_t index);
    // The first entry whose information has this ID (case-sensitive), or null.
    DeviceListEntry* FindDevice(const char* id);
    // What every list update does after its discovery: brings the selector back into the
    // list, stores it in DeviceSelector_Reg and marks the list updated.
    void FinishDeviceListUpdate();
    uint32_t HighestDeviceSelector() const;

    std::shared_ptr<IEnumerationInfo> info;
    uint32_t selectedDevice = 0;
    bool deviceListUpdated = false;
    std::vector<DeviceListEntry> devices;
    uint32_t updateTimeoutMs = kDefaultUpdateTimeoutMs;
};
