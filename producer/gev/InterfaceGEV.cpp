/*
 * Runs the GigE Vision interface module. It starts the Gx library with the module and stops it on
 * close, discovers cameras, keeps the device list and the selector registers, and creates device
 * modules. UpdateDeviceList runs discovery through an EnumCallee, which passes the maker's cameras
 * to AddDiscoveredDevice; that refreshes a known entry by ID or appends a new one. Afterwards the
 * list is pruned, every entry's access status is read again, and the selector and address
 * registers are rewritten for the selected camera. The public entry points hold the recursive
 * lock; AddDiscoveredDevice takes none of its own.
 */
#include "gev/InterfaceGEV.h"

#include "api/HandleRegistry.h"
#include "framework/RegisterValue.h"
#include "gev/DeviceGEV.h"
#include "gev/DeviceInfoGEV.h"
#include "gev/MakerIdentity.h"
#include "gx/DebuggerDetection.h"
#include "gx/Discovery.h"
#include "gx/DiscoveryCallee.h"
#include "gx/GxLibrary.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr uint32_t RW = CRegisterMap::ACCESS_READ_WRITE;
constexpr const char* kNoDeviceSelectedText = "No device selected";
constexpr const char* kNoDeviceSelectedSerial = "No Device selected";
// Cameras of this kind are served by the host layer's own discovery.
constexpr const char* kTimeOfFlightModelMark = "tof";

uint64_t MacOfRecord(const GxDeviceDiscoveryData& record) {
    // Unlike CDeviceInfoGEV::GetMacAddress, this masks the reserved upper half of the high word:
    // macHigh 0xFFFF0A1B and macLow 0x2C3D4E5F give 0x0A1B2C3D4E5F.
    return (static_cast<uint64_t>(record.macHigh & 0xFFFFu) << 32) | record.macLow;
}

// The discovery filter: only the maker's cameras reach the interface.
class EnumCallee final : public Gx::Enumerator::Callee {
public:
    explicit EnumCallee(CInterfaceGEV& owner) : owner_(owner) {}

    GxStatus operator()(const sockaddr_in& source, const GxDeviceDiscoveryData* data,
                        const sockaddr_in& adapter) override {
        // A null answer is skipped; every path returns GX_S_OK, filtered answers included.
        if (!data)
            return GX_S_OK;
        const std::string manufacturer = Gx::FieldText(data->manufacturerName);
        // An empty manufacturer name is rejected before the maker check.
        if (manufacturer.empty() || !MakerIdentity::IsMakerCamera(manufacturer, MacOfRecord(*data)))
            return GX_S_OK;
        owner_.AddDiscoveredDevice(source, *data, adapter);
        return GX_S_OK;
    }

private:
    CInterfaceGEV& owner_;
};

bool IsTimeOfFlightModel(const char* model) {
    // Null counts as empty and never matches. The match ignores case and may be anywhere in the
    // name; for example, "ToF-Cam" becomes "tof-cam" and matches.
    std::string lower(model ? model : "");
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(kTimeOfFlightModelMark) != std::string::npos;
}

std::string InfoText(IEnumerationInfo& info, uint32_t command) {
    char text[256] = {};
    size_t size = sizeof text;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    // A failed query or a type other than string gives an empty text.
    if (info.GetInfo(command, &type, text, &size) != GC_ERR_SUCCESS || type != INFO_DATATYPE_STRING)
        return {};
    // Terminates the text even if the info filled all 256 bytes.
    text[sizeof text - 1] = '\0';
    return text;
}

}  // namespace

CInterfaceGEV::CInterfaceGEV(std::shared_ptr<IEnumerationInfo> interfaceInfo, GenTLHandle parent)
    : CDefaultInterface(std::move(interfaceInfo), parent) {}

CInterfaceGEV::~CInterfaceGEV() {
    ReleaseResources();
}

GC_ERROR CInterfaceGEV::Initialize() {
    Guard guard(lock);
    // Registers are declared and the library started only while libraryStarted is false; a failed
    // GxInitLibrary leaves it false for the next Initialize.
    if (!libraryStarted) {
        registerMap.DeclareUInt64(REG_GEV_DEVICE_MAC_ADDRESS, RW, 0, this);
        registerMap.DeclareUInt32(REG_GEV_DEVICE_IP_ADDRESS, RW, 0, this);
        registerMap.DeclareUInt32(REG_GEV_DEVICE_SUBNET_MASK, RW, 0, this);
        // The guard starts enabled when a debugger is detected as attached.
        registerMap.DeclareBool(REG_CONNECTION_GUARD_ENABLE, RW, GxImp::Posix::IsDebuggerAttached(), this);
        if (GxInitLibrary() == GX_S_OK)
            libraryStarted = true;
    }
    return CDefaultInterface::Initialize();
}

void CInterfaceGEV::Close() {
    ReleaseResources();
}

void CInterfaceGEV::ReleaseResources() {
    Guard guard(lock);
    // The base module closes before the library is stopped. The flag makes a second call, from
    // Close and then the destructor, skip GxTerminateLibrary.
    CDefaultInterface::Close();
    if (libraryStarted) {
        GxTerminateLibrary();
        libraryStarted = false;
    }
}

void CInterfaceGEV::CreatePortInfo() {
    portInfo = std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::ENDIANNESS_LITTLE,
                                                  "Korvel GEV GenTL Interface Module", "TLInterface",
                                                  "InterfacePort", "Korvel", "GEV", "1.0.0.0", "GEV");
}

GC_ERROR CInterfaceGEV::UpdateDeviceList(bool8_t* pbChanged, uint64_t iTimeout) {
    EnumCallee callee(*this);
    return UpdateDeviceListWith(callee, pbChanged, iTimeout);
}

GC_ERROR CInterfaceGEV::UpdateDeviceListWith(Gx::Enumerator::Callee& callee, bool8_t* pbChanged, uint64_t iTimeout) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    // Cleared first, so that after discovery found and added reflect only this run's answers.
    for (auto& entry : devices) {
        entry.found = false;
        entry.added = false;
    }
    // Timeouts of 2^32 ms and above are clamped to 0xFFFFFFFF; for example, 5000000000 becomes
    // 4294967295.
    const uint32_t timeoutMs = iTimeout >= 0x100000000ull ? 0xFFFFFFFFu : static_cast<uint32_t>(iTimeout);
    GxDiscoverDevices(&callee, timeoutMs, 0, nullptr);

    if (pbChanged) {
        const bool changed = std::any_of(devices.begin(), devices.end(), [](const DeviceListEntry& entry) {
            // Counts as changed when an entry is about to be removed (not found and without a
            // module) or was newly added.
            return (!entry.found && !entry.module) || entry.added;
        });
        *pbChanged = changed ? 1 : 0;
    }
    deviceListUpdated = true;
    // A camera that stops answering while it is open stays, with its device module.
    devices.erase(std::remove_if(devices.begin(), devices.end(),
                                 [](const DeviceListEntry& entry) {
                                     // An entry is kept when it was found again, newly added, or
                                     // is open.
                                     return !entry.added && !entry.found && !entry.module;
                                 }),
                  devices.end());
    for (auto& entry : devices)
        if (const auto gev = std::dynamic_pointer_cast<CDeviceInfoGEV>(entry.info))
            gev->UpdateAccessStatus();

    if (devices.empty()) {
        // With no cameras the selector goes to 0 and the text registers show placeholders.
        registerMap.WriteUInt32(REG_DEVICE_SELECTOR, 0);
        registerMap.WriteUInt32(REG_DEVICE_SELECTOR_MAX, 0);
        registerMap.WriteString(REG_DEVICE_ID, kNoDeviceSelectedText);
        registerMap.WriteString(REG_DEVICE_VENDOR_NAME, kNoDeviceSelectedText);
        registerMap.WriteString(REG_DEVICE_MODEL_NAME, kNoDeviceSelectedText);
        registerMap.WriteString(REG_DEVICE_SERIAL_NUMBER, kNoDeviceSelectedSerial);
        selectedDevice = 0;
        return GC_ERR_SUCCESS;
    }
    // Clamped so that a shrunken list keeps a valid selection.
    selectedDevice = std::min(selectedDevice, HighestDeviceSelector());
    const auto gev = std::dynamic_pointer_cast<CDeviceInfoGEV>(devices[selectedDevice].info);
    // An info that is not a GEV info leaves the selector registers as they were.
    if (!gev)
        return GC_ERR_NOT_AVAILABLE;
    registerMap.WriteUInt32(REG_DEVICE_SELECTOR, selectedDevice);
    registerMap.WriteUInt32(REG_DEVICE_SELECTOR_MAX, HighestDeviceSelector());
    registerMap.WriteUInt64(REG_GEV_DEVICE_MAC_ADDRESS, gev->GetMacAddress());
    registerMap.WriteUInt32(REG_GEV_DEVICE_IP_ADDRESS, gev->GetIpAddress());
    registerMap.WriteUInt32(REG_GEV_DEVICE_SUBNET_MASK, gev->GetSubnetMask());
    UpdateDeviceSelectorRegisters(selectedDevice);
    return GC_ERR_SUCCESS;
}

void CInterfaceGEV::AddDiscoveredDevice(const sockaddr_in& device, const GxDeviceDiscoveryData& record,
                                        const sockaddr_in& adapter) {
    auto discovered = std::make_shared<CDeviceInfoGEV>(device, record, adapter);
    // Checked again with the info's own vendor text and its unmasked MAC; the callee only checked
    // the raw record with the masked MAC.
    if (!MakerIdentity::IsMakerCamera(InfoText(*discovered, DEVICE_INFO_VENDOR), discovered->GetMacAddress()))
        return;
    if (IsTimeOfFlightModel(InfoText(*discovered, DEVICE_INFO_MODEL).c_str()))
        return;
    if (DeviceListEntry* known = FindDevice(discovered->GetID())) {
        // A known ID gets a fresh clone of the new info and counts as found; a new entry is marked
        // added instead.
        known->info = discovered->Clone();
        known->found = true;
        return;
    }
    DeviceListEntry entry(discovered->Clone());
    entry.found = false;
    entry.added = true;
    devices.push_back(std::move(entry));
}

GC_ERROR CInterfaceGEV::CreateDevice(uint64_t index, uint32_t accessFlags, DEV_HANDLE* phDevice) {
    Guard guard(lock);
    const bool guardEnable = registerMap.ReadBool(REG_CONNECTION_GUARD_ENABLE);
    // at throws out_of_range for an index past the end of the list.
    DeviceListEntry& entry = devices.at(index);
    // The guard setting is read at creation, so changing it affects only devices created later.
    auto device = std::make_shared<CDeviceGEV>(entry.info, handle, static_cast<int32_t>(accessFlags), guardEnable);
    const GC_ERROR status = device->Initialize();
    // On failure no handle is registered, and the entry keeps its previous module.
    if (status != GC_ERR_SUCCESS)
        return status;
    const GenTLHandle deviceHandle = HandleRegistry::Instance().AddModule(device);
    device->SetHandle(deviceHandle);
    entry.module = device;
    *phDevice = HandleToPointer<DEV_HANDLE>(device->GetHandle());
    return GC_ERR_SUCCESS;
}

bool CInterfaceGEV::OnRegisterWrite(uint64_t address, uint8_t* data, uint64_t length) {
    if (CDefaultInterface::OnRegisterWrite(address, data, length))
        return true;
    if (address != REG_CONNECTION_GUARD_ENABLE)
        return false;
    if (!data)
        throw std::invalid_argument("pUiRegisterData is not valid.");
    // Only data[0] is looked at: any nonzero first byte enables the guard.
    if (length > 4)
        throw std::invalid_argument("uiRegisterDataSize is not valid.");
    registerMap.WriteBool(REG_CONNECTION_GUARD_ENABLE, data[0] != 0);
    return true;
}

bool CInterfaceGEV::OnRegisterRead(uint64_t address, uint8_t* data, uint64_t length) {
    if (CDefaultInterface::OnRegisterRead(address, data, length))
        return true;
    if (address != REG_CONNECTION_GUARD_ENABLE)
        return false;
    // Answers the flag as a 32-bit 1 or 0.
    StoreRegisterValue32(registerMap.ReadBool(REG_CONNECTION_GUARD_ENABLE) ? 1u : 0u, data, length);
    return true;
}
