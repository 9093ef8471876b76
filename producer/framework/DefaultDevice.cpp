/*
 * Implements the device module's shared behaviour behind one recursive lock: the open state, the
 * data-stream list with its opened modules, and a register map filled once in Initialize.
 * Registers declared with this object as handler route accesses through OnRegisterRead and
 * OnRegisterWrite, which serve the stream selector and the device-lost notification switch. That
 * switch is atomic, so ShouldNotifyRemoval and DeliverDeviceLost decide on the reporting thread
 * without the lock. The stream calls answer GC_ERR_NOT_INITIALIZED until Initialize sets isOpen.
 */
#include "framework/DefaultDevice.h"

#include "api/HandleRegistry.h"
#include "framework/InfoCopy.h"
#include "framework/ModuleEventSlot.h"
#include "framework/ModuleXml.h"
#include "framework/RegisterValue.h"

#include <cstring>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr const char* kNoStreamSelected = "No Stream selected";
// 256 bytes spans the gap between consecutive text registers, e.g. 0x108 to 0x208, and from
// DisplayName at 0x840 up to AccessStatus at 0x940.
constexpr uint64_t kTextRegisterSize = 256;
// This size ends at 0x990, short of EventSelector at 0x9A0.
constexpr uint64_t kUserDefinedNameSize = 64;

}  // namespace

int32_t CDefaultDevice::AccessStatusForOpenFlags(int32_t flags) {
    switch (flags) {
    case DEVICE_ACCESS_NONE:
        return DEVICE_ACCESS_STATUS_NOACCESS;
    case DEVICE_ACCESS_READONLY:
        return DEVICE_ACCESS_STATUS_OPEN_READONLY;
    case DEVICE_ACCESS_CONTROL:
    case DEVICE_ACCESS_EXCLUSIVE:
        return DEVICE_ACCESS_STATUS_OPEN_READWRITE;
    default:
        return DEVICE_ACCESS_STATUS_UNKNOWN;
    }
}

// The access status is derived once from the open flags; Close later sets it to UNKNOWN.
CDefaultDevice::CDefaultDevice(std::shared_ptr<IEnumerationInfo> deviceInfo, GenTLHandle parent, int32_t flags)
    : CDefaultModule<IDevice>(parent),
      info(std::move(deviceInfo)),
      accessStatus(AccessStatusForOpenFlags(flags)),
      openFlags(flags) {}

CDefaultDevice::~CDefaultDevice() {
    Guard guard(lock);
    info.reset();
    streams.clear();
}

GC_ERROR CDefaultDevice::Initialize() {
    Guard guard(lock);
    const std::shared_ptr<IEnumerationInfo> own = info;

    constexpr uint32_t R = CRegisterMap::ACCESS_READ;
    constexpr uint32_t RW = CRegisterMap::ACCESS_READ_WRITE;
    auto text = [&own](uint32_t command) { return InfoToString(own, command); };
    auto privateText = [&own](uint32_t command) { return PrivateInfoToString(own, command); };
    registerMap.DeclareString(REG_DEVICE_ID, R, text(DEVICE_INFO_ID).c_str(), kTextRegisterSize, nullptr);
    registerMap.DeclareString(REG_DEVICE_SERIAL_NUMBER, R, privateText(DEVICE_PRIVATE_INFO_SERIAL_NUMBER).c_str(),
                              kTextRegisterSize, nullptr);
    registerMap.DeclareString(REG_DEVICE_VENDOR_NAME, R, text(DEVICE_INFO_VENDOR).c_str(), kTextRegisterSize, nullptr);
    registerMap.DeclareString(REG_DEVICE_MODEL_NAME, R, text(DEVICE_INFO_MODEL).c_str(), kTextRegisterSize, nullptr);
    registerMap.DeclareString(REG_DEVICE_PRODUCT, R, privateText(DEVICE_PRIVATE_INFO_PRODUCT).c_str(),
                              kTextRegisterSize, nullptr);
    registerMap.DeclareString(REG_DEVICE_VERSION, R, privateText(DEVICE_PRIVATE_INFO_VERSION).c_str(),
                              kTextRegisterSize, nullptr);
    registerMap.DeclareString(REG_DEVICE_MANUFACTURER_INFO, R,
                              privateText(DEVICE_PRIVATE_INFO_MANUFACTURER).c_str(), kTextRegisterSize, nullptr);
    registerMap.DeclareUInt32(REG_DEVICE_TYPE, R,
                              static_cast<uint32_t>(PrivateInfoToInt32(own, MODULE_PRIVATE_INFO_TL_TYPE_VALUE)),
                              nullptr);
    registerMap.DeclareString(REG_DEVICE_DISPLAY_NAME, R, text(DEVICE_INFO_DISPLAYNAME).c_str(), kTextRegisterSize,
                              nullptr);
    registerMap.DeclareString(REG_DEVICE_USER_DEFINED_NAME, R, text(DEVICE_INFO_USER_DEFINED_NAME).c_str(),
                              kUserDefinedNameSize, nullptr);
    // This register, EventNotification and StreamSelector take this object as handler, so their
    // accesses reach OnRegisterRead and OnRegisterWrite.
    registerMap.DeclareUInt32(REG_EVENT_SELECTOR, RW, 0, this);
    registerMap.DeclareUInt32(REG_EVENT_NOTIFICATION, RW, 0, this);
    registerMap.DeclareUInt32(REG_DEVICE_ACCESS_STATUS, R, 1, nullptr);
    registerMap.DeclareUInt32(REG_RESERVED_944, R, 2, nullptr);
    registerMap.DeclareUInt32(REG_RESERVED_948, R, 2, nullptr);
    registerMap.DeclareUInt32(REG_DEVICE_ENDIANESS_MECHANISM, RW, 1, nullptr);
    registerMap.DeclareUInt32(REG_STREAM_SELECTOR, RW, 0, this);
    // Streams are normally still empty here, giving 0; an override writes the real maximum once it
    // has added its entries.
    registerMap.DeclareUInt32(REG_STREAM_SELECTOR_MAX, RW,
                              streams.empty() ? 0u : static_cast<uint32_t>(streams.size() - 1), nullptr);
    registerMap.DeclareString(REG_STREAM_ID, R, kNoStreamSelected, kTextRegisterSize, nullptr);

    CreatePortInfo();

    std::vector<uint8_t> xml;
    std::shared_ptr<CDefaultUrlInfo> url;
    // The XML document register and its URL exist only when port information was created and a
    // module XML matches its ID.
    if (portInfo && SelectModuleXml(portInfo->GetID(), xml, url, REG_XML_DOCUMENT)) {
        registerMap.Declare(REG_XML_DOCUMENT, R, xml.data(), xml.size(), nullptr);
        urls.Add(url);
    }
    // Set last, so the stream calls refuse work until every register is declared.
    isOpen = true;
    return GC_ERR_SUCCESS;
}

void CDefaultDevice::Close() {
    Guard guard(lock);
    // Streams go first, then the information, so GetID answers empty afterwards. The handle leaves
    // the registry before the base Close runs.
    streams.clear();
    info.reset();
    selectedStream = 0;
    accessStatus = DEVICE_ACCESS_STATUS_UNKNOWN;
    HandleRegistry::Instance().Remove(handle);
    CDefaultModule<IDevice>::Close();
}

GC_ERROR CDefaultDevice::GetNumDataStreams(uint32_t* piNumDataStreams) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    *piNumDataStreams = static_cast<uint32_t>(streams.size());
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultDevice::GetDataStreamID(uint32_t iIndex, char* sDataStreamID, size_t* piSize) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    return CopyEntryId(streams, iIndex, sDataStreamID, piSize);
}

CDefaultDevice::DataStreamListEntry* CDefaultDevice::FindStream(const char* id) {
    return FindEntryById(streams, id);
}

GC_ERROR CDefaultDevice::OpenDataStream(const char* sDataStreamID, DS_HANDLE* phDataStream) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    DataStreamListEntry* entry = FindStream(sDataStreamID);
    if (!entry)
        return GC_ERR_INVALID_PARAMETER;
    // An entry holds at most one open module, so opening it twice is refused.
    if (entry->module)
        return GC_ERR_RESOURCE_IN_USE;
    // The entry's index is its offset in the streams vector.
    return CreateDataStream(static_cast<uint64_t>(entry - streams.data()), phDataStream);
}

GC_ERROR CDefaultDevice::CloseDataStream(const char* sDataStreamID) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    DataStreamListEntry* entry = FindStream(sDataStreamID);
    if (!entry || !entry->module)
        return GC_ERR_INVALID_PARAMETER;
    // The local reference keeps the module alive through its Close even after the entry lets go of
    // it.
    const std::shared_ptr<IStream> stream = entry->module;
    stream->Close();
    entry->module.reset();
    return GC_ERR_SUCCESS;
}

int32_t CDefaultDevice::GetAccessStatus() {
    Guard guard(lock);
    return accessStatus;
}

std::string CDefaultDevice::GetID() {
    Guard guard(lock);
    const std::shared_ptr<IEnumerationInfo> own = info;
    return InfoToString(own, DEVICE_INFO_ID);
}

bool CDefaultDevice::OnRegisterWrite(uint64_t address, uint8_t* data, uint64_t length) {
    switch (address) {
    case REG_STREAM_SELECTOR:
        // The value is stored even when out of range. With two streams, writing 2 leaves 2
        // readable while StreamID shows the no-stream text.
        selectedStream = LoadWrittenValue32(data, length);
        if (selectedStream < streams.size())
            registerMap.WriteString(REG_STREAM_ID, InfoToString(streams[selectedStream].info, STREAM_INFO_ID).c_str());
        else
            registerMap.WriteString(REG_STREAM_ID, kNoStreamSelected);
        return true;
    case REG_EVENT_NOTIFICATION:
        // Only the DeviceLost entry has a notification state; for another selector the
        // written value stays as the register's content only.
        if (registerMap.ReadUInt32(REG_EVENT_SELECTOR) != kEventDeviceLost)
            return true;
        // Any value is kept. One that is neither On nor Once, such as 3, makes ShouldNotifyRemoval
        // return false, as Off does.
        deviceLostNotification.store(static_cast<int32_t>(LoadWrittenValue32(data, length)));
        return true;
    default:
        // Other addresses are not handled here and report false.
        return false;
    }
}

bool CDefaultDevice::OnRegisterRead(uint64_t address, uint8_t* data, uint64_t length) {
    switch (address) {
    case REG_STREAM_SELECTOR:
        StoreRegisterValue32(selectedStream, data, length);
        return true;
    case REG_EVENT_NOTIFICATION:
        // As in the write path, the notification state is read only while DeviceLost is selected.
        if (registerMap.ReadUInt32(REG_EVENT_SELECTOR) != kEventDeviceLost)
            return true;
        StoreRegisterValue32(static_cast<uint32_t>(deviceLostNotification.load()), data, length);
        return true;
    default:
        return false;
    }
}

bool CDefaultDevice::ShouldNotifyRemoval(int32_t eventIndex) {
    if (eventIndex != static_cast<int32_t>(kEventDeviceLost))
        return false;
    int32_t state = deviceLostNotification.load();
    // A failed exchange, whether spurious or because another thread changed the value, reloads
    // `state`, so the loop decides again. A rival's switch to Off ends it with false.
    for (;;) {
        if (state == kNotificationOn)
            return true;
        if (state != kNotificationOnce)
            return false;
        // Once: exactly one caller wins the switch to Off, however many report at a time.
        if (deviceLostNotification.compare_exchange_weak(state, kNotificationOff))
            return true;
    }
}

bool CDefaultDevice::DeliverDeviceLost(CModuleEventSlot& moduleEvent) {
    // Decided and queued under the slot's lock: an unregistration racing the report either
    // comes first (Once stays for a later report) or finds the entry already queued.
    const uint32_t value = static_cast<uint32_t>(kDeviceLostEventId);
    // The event carries its own ID as a 4-byte value.
    return moduleEvent.PushIf([this] { return ShouldNotifyRemoval(static_cast<int32_t>(kEventDeviceLost)); },
                              kDeviceLostEventId, &value, sizeof value);
}
