/*
 * Implements the interface module on top of CDefaultModule. Initialize declares the interface
 * port's registers in registerMap; those declared with `this` include DeviceSelectorMax,
 * DeviceSelector and UpdateDeviceList, whose reads and writes OnRegisterRead and OnRegisterWrite
 * handle. Most public calls take the recursive module lock and answer GC_ERR_NOT_INITIALIZED until
 * Initialize sets isOpen. An overriding UpdateDeviceList fills `devices`; GetDeviceInfo and
 * OpenDevice run an update first if none has happened, while GetNumDevices answers
 * GC_ERR_NOT_AVAILABLE instead. selectedDevice indexes that list and drives the selected-device
 * registers.
 */
#include "framework/DefaultInterface.h"

#include "api/HandleRegistry.h"
#include "framework/InfoCopy.h"
#include "framework/ModuleXml.h"
#include "framework/RegisterValue.h"

#include <cstring>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Written into both the interface and the device TL version registers.
constexpr uint32_t kTLVersionMajor = 1;
constexpr uint32_t kTLVersionMinor = 6;
// The two spellings are as the interface has always shown them.
constexpr const char* kNoDeviceSelectedInitial = "No device selected";
// The spelling that UpdateDeviceSelectorRegisters writes and the serial-number register starts
// with; the other spelling only seeds ID, vendor and model at Initialize.
constexpr const char* kNoDeviceSelected = "No Device selected";
// A private command through which a consumer reads the manufacturer text of a device.
constexpr int32_t kDeviceInfoManufacturerCommand = 38647;

}  // namespace

// The information is held until Close or destruction; the parent handle is kept by CDefaultModule.
CDefaultInterface::CDefaultInterface(std::shared_ptr<IEnumerationInfo> interfaceInfo, GenTLHandle parent)
    : CDefaultModule<IInterface>(parent), info(std::move(interfaceInfo)) {}

CDefaultInterface::~CDefaultInterface() {
    Guard guard(lock);
    devices.clear();
    info.reset();
}

GC_ERROR CDefaultInterface::Initialize() {
    Guard guard(lock);
    CDefaultModule<IInterface>::Initialize();

    constexpr uint32_t R = CRegisterMap::ACCESS_READ;
    constexpr uint32_t W = CRegisterMap::ACCESS_WRITE;
    constexpr uint32_t RW = CRegisterMap::ACCESS_READ_WRITE;
    const std::shared_ptr<IEnumerationInfo> own = info;
    // The string widths match the gaps between addresses in the Register enum: DeviceID at 0x380
    // plus 256 is 0x480, and DeviceVendorName at 0x488 plus 64 is 0x4C8, where DeviceModelName
    // starts.
    registerMap.DeclareString(REG_INTERFACE_ID, R, InfoToString(own, INTERFACE_INFO_ID).c_str(), 256, nullptr);
    registerMap.DeclareString(REG_INTERFACE_DISPLAY_NAME, R, InfoToString(own, INTERFACE_INFO_DISPLAYNAME).c_str(),
                              256, nullptr);
    // Write-only; OnRegisterWrite answers a write to it by running UpdateDeviceList, whatever
    // value was written.
    registerMap.DeclareUInt32(REG_UPDATE_DEVICE_LIST, W, 0, this);
    registerMap.DeclareUInt32(REG_INTERFACE_TYPE, R,
                              static_cast<uint32_t>(PrivateInfoToInt32(own, MODULE_PRIVATE_INFO_TL_TYPE_VALUE)),
                              nullptr);
    registerMap.DeclareUInt32(REG_INTERFACE_TL_VERSION_MAJOR, R, kTLVersionMajor, this);
    registerMap.DeclareUInt32(REG_INTERFACE_TL_VERSION_MINOR, R, kTLVersionMinor, this);
    // Declared as 0, but OnRegisterRead answers DeviceSelectorMax and DeviceSelector from the
    // current list and selectedDevice.
    registerMap.DeclareUInt32(REG_DEVICE_SELECTOR_MAX, R, 0, this);
    registerMap.DeclareString(REG_DEVICE_ID, R, kNoDeviceSelectedInitial, 256, nullptr);
    registerMap.DeclareUInt32(REG_DEVICE_SELECTOR_PRESENT, R, 1, this);
    registerMap.DeclareUInt32(REG_DEVICE_SELECTOR, RW, 0, this);
    registerMap.DeclareString(REG_DEVICE_VENDOR_NAME, R, kNoDeviceSelectedInitial, 64, nullptr);
    registerMap.DeclareString(REG_DEVICE_MODEL_NAME, R, kNoDeviceSelectedInitial, 64, nullptr);
    registerMap.DeclareString(REG_DEVICE_TYPE, R, InfoToString(own, INTERFACE_INFO_TLTYPE).c_str(), 32, nullptr);
    registerMap.DeclareUInt32(REG_RESERVED_548, R, 0, nullptr);
    registerMap.DeclareUInt32(REG_DEVICE_ACCESS_STATUS, R, 0, nullptr);
    registerMap.DeclareString(REG_DEVICE_SERIAL_NUMBER, R, kNoDeviceSelected, 64, nullptr);
    registerMap.DeclareUInt32(REG_RESERVED_590, R, 0, nullptr);
    registerMap.DeclareUInt32(REG_DEVICE_TL_VERSION_MAJOR, R, kTLVersionMajor, this);
    registerMap.DeclareUInt32(REG_DEVICE_TL_VERSION_MINOR, R, kTLVersionMinor, this);

    std::vector<uint8_t> xml;
    std::shared_ptr<CDefaultUrlInfo> url;
    // The XML register exists only when port information is present and SelectModuleXml finds a
    // document for its ID; that document's URL is then added to urls.
    if (portInfo && SelectModuleXml(portInfo->GetID(), xml, url, REG_XML_DOCUMENT)) {
        registerMap.Declare(REG_XML_DOCUMENT, R, xml.data(), xml.size(), nullptr);
        urls.Add(url);
    }
    // Set last, so calls are answered only once every register exists.
    isOpen = true;
    return GC_ERR_SUCCESS;
}

// The handle leaves the registry before the base Close clears the register map; GetID answers from
// empty information afterwards.
void CDefaultInterface::Close() {
    Guard guard(lock);
    info.reset();
    selectedDevice = 0;
    deviceListUpdated = false;
    devices.clear();
    HandleRegistry::Instance().Remove(handle);
    CDefaultModule<IInterface>::Close();
}

// An empty list and a one-device list both give 0; three devices give 2.
uint32_t CDefaultInterface::HighestDeviceSelector() const {
    return devices.empty() ? 0 : static_cast<uint32_t>(devices.size() - 1);
}

// With selector 5 and a new list of three devices the selector becomes 2. Only DeviceSelector is
// rewritten; the vendor, model, ID, serial and access-status registers keep their values.
void CDefaultInterface::FinishDeviceListUpdate() {
    if (selectedDevice > HighestDeviceSelector())
        selectedDevice = HighestDeviceSelector();
    registerMap.WriteUInt32(REG_DEVICE_SELECTOR, selectedDevice);
    deviceListUpdated = true;
}

// No discovery here, so the time-out is unused and the list is reported unchanged.
GC_ERROR CDefaultInterface::UpdateDeviceList(bool8_t* pbChanged, uint64_t) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (pbChanged)
        *pbChanged = 0;
    FinishDeviceListUpdate();
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultInterface::GetNumDevices(uint32_t* piNumDevices) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (!deviceListUpdated)
        return GC_ERR_NOT_AVAILABLE;
    *piNumDevices = static_cast<uint32_t>(devices.size());
    return GC_ERR_SUCCESS;
}

// Works on the list as it stands: no update and no check of deviceListUpdated.
GC_ERROR CDefaultInterface::GetDeviceID(uint32_t iIndex, char* sIDeviceID, size_t* piSize) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    return CopyEntryId(devices, iIndex, sIDeviceID, piSize);
}

CDefaultInterface::DeviceListEntry* CDefaultInterface::FindDevice(const char* id) {
    return FindEntryById(devices, id);
}

GC_ERROR CDefaultInterface::GetDeviceInfo(const char* sDeviceID, DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                          void* pBuffer, size_t* piSize) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    // The first query triggers a list update with the interface's time-out; a failing update's
    // status is returned as it is.
    if (!deviceListUpdated) {
        const GC_ERROR status = UpdateDeviceList(nullptr, updateTimeoutMs);
        if (status != GC_ERR_SUCCESS)
            return status;
    }
    // An empty list after the update answers GC_ERR_NOT_INITIALIZED, not GC_ERR_INVALID_ID.
    if (devices.empty())
        return GC_ERR_NOT_INITIALIZED;
    DeviceListEntry* entry = FindDevice(sDeviceID);
    if (!entry)
        return GC_ERR_INVALID_ID;
    const int32_t command = static_cast<int32_t>(iInfoCmd);
    // Access status comes from the open module while one exists; for a closed device the command
    // falls through to the entry's information.
    if (command == DEVICE_INFO_ACCESS_STATUS && entry->module)
        return CopyInfoInt32(piType, pBuffer, piSize, entry->module->GetAccessStatus(), "DEVICE_INFO_ACCESS_STATUS");
    if (command == kDeviceInfoManufacturerCommand)
        return entry->info->GetPrivateInfo(DEVICE_PRIVATE_INFO_MANUFACTURER, piType, pBuffer, piSize);
    // Any other command goes to the entry's information unchanged.
    return entry->info->GetInfo(static_cast<uint32_t>(command), piType, pBuffer, piSize);
}

GC_ERROR CDefaultInterface::OpenDevice(const char* sDeviceID, DEVICE_ACCESS_FLAGS iOpenFlags, DEV_HANDLE* phDevice) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (!deviceListUpdated) {
        const GC_ERROR status = UpdateDeviceList(nullptr, updateTimeoutMs);
        if (status != GC_ERR_SUCCESS)
            return status;
    }
    DeviceListEntry* entry = FindDevice(sDeviceID);
    if (!entry)
        return GC_ERR_INVALID_ID;
    if (entry->module)
        return GC_ERR_RESOURCE_IN_USE;
    // `entry` points into the vector, so the pointer difference is its position: an entry at
    // devices[2] gives 2.
    const uint64_t index = static_cast<uint64_t>(entry - devices.data());
    const GC_ERROR status = CreateDevice(index, static_cast<uint32_t>(iOpenFlags), phDevice);
    // Only for the selected device is DeviceAccessStatus rewritten, whether CreateDevice succeeded
    // or not; 0 when no module is stored there.
    if (selectedDevice == index) {
        // CreateDevice may have changed the list; look the entry up by position again.
        const auto& opened = index < devices.size() ? devices[index].module : nullptr;
        registerMap.WriteUInt32(REG_DEVICE_ACCESS_STATUS,
                                opened ? static_cast<uint32_t>(opened->GetAccessStatus()) : 0u);
    }
    return status;
}

GC_ERROR CDefaultInterface::CloseDevice(const char* sDeviceID) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    DeviceListEntry* entry = FindDevice(sDeviceID);
    if (!entry)
        return GC_ERR_INVALID_ID;
    // A device found but not open through this interface answers GC_ERR_INVALID_PARAMETER.
    if (!entry->module)
        return GC_ERR_INVALID_PARAMETER;
    // Held here so that the module outlives its Close even when the entry lets go of it.
    const std::shared_ptr<IDevice> device = entry->module;
    device->Close();
    entry->module.reset();
    return GC_ERR_SUCCESS;
}

// The copy is taken under the lock; after Close `info` is null.
std::string CDefaultInterface::GetID() {
    Guard guard(lock);
    const std::shared_ptr<IEnumerationInfo> own = info;
    return InfoToString(own, INTERFACE_INFO_ID);
}

// Only these two addresses are computed on each read; any other address returns false and is not
// handled here.
bool CDefaultInterface::OnRegisterRead(uint64_t address, uint8_t* data, uint64_t length) {
    switch (address) {
    case REG_DEVICE_SELECTOR_MAX:
        StoreRegisterValue32(HighestDeviceSelector(), data, length);
        return true;
    case REG_DEVICE_SELECTOR:
        StoreRegisterValue32(selectedDevice, data, length);
        return true;
    default:
        return false;
    }
}

bool CDefaultInterface::OnRegisterWrite(uint64_t address, uint8_t* data, uint64_t length) {
    switch (address) {
    case REG_UPDATE_DEVICE_LIST:
        UpdateDeviceList(nullptr, updateTimeoutMs);
        return true;
    case REG_DEVICE_SELECTOR:
        // Stored without a range check: an index past the list makes the selected-device registers
        // show "No Device selected", and the selector keeps that value until
        // FinishDeviceListUpdate brings it back into the list.
        selectedDevice = LoadWrittenValue32(data, length);
        UpdateDeviceSelectorRegisters(selectedDevice);
        return true;
    default:
        return false;
    }
}

void CDefaultInterface::UpdateDeviceSelectorRegisters(uint32_t index) {
    // Also the path taken for an empty list, where every index is outside.
    if (index >= devices.size()) {
        registerMap.WriteString(REG_DEVICE_VENDOR_NAME, kNoDeviceSelected);
        registerMap.WriteString(REG_DEVICE_MODEL_NAME, kNoDeviceSelected);
        registerMap.WriteString(REG_DEVICE_ID, kNoDeviceSelected);
        registerMap.WriteString(REG_DEVICE_SERIAL_NUMBER, kNoDeviceSelected);
        registerMap.WriteUInt32(REG_DEVICE_ACCESS_STATUS, 0);
        return;
    }
    const DeviceListEntry& entry = devices[index];
    registerMap.WriteString(REG_DEVICE_VENDOR_NAME, InfoToString(entry.info, DEVICE_INFO_VENDOR).c_str());
    registerMap.WriteString(REG_DEVICE_MODEL_NAME, InfoToString(entry.info, DEVICE_INFO_MODEL).c_str());
    registerMap.WriteString(REG_DEVICE_ID, InfoToString(entry.info, DEVICE_INFO_ID).c_str());
    registerMap.WriteString(REG_DEVICE_SERIAL_NUMBER,
                            PrivateInfoToString(entry.info, DEVICE_PRIVATE_INFO_SERIAL_NUMBER).c_str());
    registerMap.WriteUInt32(REG_DEVICE_ACCESS_STATUS,
                            entry.module ? static_cast<uint32_t>(entry.module->GetAccessStatus()) : 0u);
}
