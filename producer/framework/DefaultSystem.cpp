/*
 * Implements the transport-layer system module: it keeps the list of interface entries, answers
 * system info and interface queries under a recursive lock, and serves the TL port's registers.
 * Initialize fills the register map with fixed vendor, version and path values and the module XML,
 * then marks the module open; until then the info and interface calls answer
 * GC_ERR_NOT_INITIALIZED. The interface selector lives in a member that register reads and writes
 * reach through OnRegisterRead and OnRegisterWrite, and a write mirrors the chosen entry's ID and
 * display name into their registers. OpenInterface finds an entry by ID and leaves building the
 * module to the subclass's CreateInterface.
 */
#include "framework/DefaultSystem.h"

#include "api/HandleRegistry.h"
#include "framework/InfoCopy.h"
#include "framework/ModuleXml.h"
#include "framework/RegisterValue.h"
#include "framework/SystemInfo.h"

#include <cstring>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr uint32_t kGenTLVersionMajor = 1;
constexpr uint32_t kGenTLVersionMinor = 6;
constexpr uint32_t kSfncVersionMajor = 1;
constexpr uint32_t kSfncVersionMinor = 2;
// The timeout passed to UpdateInterfaceList when a consumer writes the update-list register, and
// when OpenInterface retries after an unknown ID.
constexpr uint64_t kUpdateByRegisterTimeoutMs = 500;
constexpr uint64_t kUpdateOnOpenTimeoutMs = 1000;
// Shown in the interface ID and display-name registers whenever the selector does not index an
// existing entry.
constexpr const char* kNoInterfaceSelectedId = "No Interface selected";
constexpr const char* kNoInterfaceSelectedName = "No interface selected";

}  // namespace

CDefaultSystem::CDefaultSystem(std::shared_ptr<IEnumerationInfo> info)
    : CDefaultModule<ISystem>(0), systemInfo(std::move(info)) {}

CDefaultSystem::~CDefaultSystem() {
    Guard guard(lock);
    systemInfo.reset();
    interfaces.clear();
}

GC_ERROR CDefaultSystem::Initialize() {
    Guard guard(lock);
    CDefaultModule<ISystem>::Initialize();

    constexpr uint32_t R = CRegisterMap::ACCESS_READ;
    constexpr uint32_t RW = CRegisterMap::ACCESS_READ_WRITE;
    auto text = [this](uint32_t command) { return InfoToString(systemInfo, command); };
    // The count is taken from the list as it stands at this call and is not rewritten later by
    // this file.
    registerMap.DeclareUInt32(REG_INTERFACE_COUNT_AT_OPEN, R, static_cast<uint32_t>(interfaces.size()), nullptr);
    // The three registers declared with this as their space are the addresses OnRegisterRead and
    // OnRegisterWrite answer; the rest are plain stored values.
    registerMap.DeclareUInt32(REG_INTERFACE_SELECTOR, RW, 0, this);
    registerMap.DeclareUInt32(REG_INTERFACE_SELECTOR_MAX, R, 0, this);
    registerMap.DeclareUInt32(REG_INTERFACE_UPDATE_LIST, RW, 0, this);
    registerMap.DeclareString(REG_TL_VENDOR, R, text(TL_INFO_VENDOR).c_str(), 64, nullptr);
    registerMap.DeclareString(REG_TL_MODEL, R, text(TL_INFO_MODEL).c_str(), 64, nullptr);
    registerMap.DeclareString(REG_TL_VERSION, R, text(TL_INFO_VERSION).c_str(), 16, nullptr);
    registerMap.DeclareString(REG_TL_TYPE_TEXT, R, text(TL_INFO_TLTYPE).c_str(), 64, nullptr);
    registerMap.DeclareUInt32(REG_TL_TYPE, R, TLTypeValue(systemInfo), nullptr);
    registerMap.DeclareString(REG_TL_DISPLAY_NAME, R, text(TL_INFO_DISPLAYNAME).c_str(), 256, nullptr);
    registerMap.DeclareUInt32(REG_GENTL_VERSION_MINOR, R, kGenTLVersionMinor, nullptr);
    registerMap.DeclareUInt32(REG_GENTL_VERSION_MAJOR, R, kGenTLVersionMajor, nullptr);
    registerMap.DeclareUInt32(REG_SFNC_VERSION_MINOR, R, kSfncVersionMinor, nullptr);
    registerMap.DeclareUInt32(REG_SFNC_VERSION_MAJOR, R, kSfncVersionMajor, nullptr);
    registerMap.DeclareString(REG_INTERFACE_ID, R, kNoInterfaceSelectedId, 256, nullptr);
    registerMap.DeclareString(REG_INTERFACE_DISPLAY_NAME, R, kNoInterfaceSelectedName, 256, nullptr);
    registerMap.DeclareString(REG_TL_PATH, R, GetProducerPath(ProducerPathForm::FullPath).c_str(), 1024, nullptr);
    registerMap.DeclareString(REG_TL_FILE_NAME, R, GetProducerPath(ProducerPathForm::FileName).c_str(), 256,
                              nullptr);
    registerMap.WriteUInt32(REG_INTERFACE_SELECTOR, 0);

    std::vector<uint8_t> xml;
    std::shared_ptr<CDefaultUrlInfo> url;
    // The XML register is declared only when SelectModuleXml finds a document for the port's ID;
    // otherwise the map has no REG_XML_DOCUMENT.
    if (SelectModuleXml(portInfo->GetID(), xml, url, REG_XML_DOCUMENT)) {
        registerMap.Declare(REG_XML_DOCUMENT, R, xml.data(), xml.size(), nullptr);
        urls.Add(url);
    }
    // Set only after every register is filled, so the register callbacks return early while
    // Initialize is still declaring and writing.
    isOpen = true;
    return GC_ERR_SUCCESS;
}

void CDefaultSystem::Close() {
    Guard guard(lock);
    interfaceSelector = 0;
    interfaces.clear();
    systemInfo.reset();
    // The handle leaves the registry before the base Close runs.
    HandleRegistry::Instance().Remove(handle);
    CDefaultModule<ISystem>::Close();
}

GC_ERROR CDefaultSystem::GetInfo(TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    // The isOpen check comes first because systemInfo is reset by Close.
    return systemInfo->GetInfo(static_cast<uint32_t>(iInfoCmd), piType, pBuffer, piSize);
}

// Empty list and a one-entry list both give 0; three entries give 2.
uint32_t CDefaultSystem::HighestInterfaceSelector() const {
    return interfaces.empty() ? 0 : static_cast<uint32_t>(interfaces.size() - 1);
}

// Example: with two entries and a selector of 5, the selector becomes 1 and the register is
// rewritten to 1.
void CDefaultSystem::ClampInterfaceSelector() {
    if (interfaceSelector > HighestInterfaceSelector())
        interfaceSelector = HighestInterfaceSelector();
    registerMap.WriteUInt32(REG_INTERFACE_SELECTOR, interfaceSelector);
}

// The list itself is not rediscovered here: pbChanged is always cleared, the timeout is unused and
// only the selector is brought back into range.
GC_ERROR CDefaultSystem::UpdateInterfaceList(bool8_t* pbChanged, uint64_t) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (pbChanged)
        *pbChanged = 0;
    ClampInterfaceSelector();
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultSystem::GetNumInterfaces(uint32_t* piNumIfaces) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    *piNumIfaces = static_cast<uint32_t>(interfaces.size());
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultSystem::GetInterfaceID(uint32_t iIndex, char* sIfaceID, size_t* piSize) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    return CopyEntryId(interfaces, iIndex, sIfaceID, piSize);
}

CDefaultSystem::InterfaceEntry* CDefaultSystem::FindInterface(const char* id) {
    return FindEntryById(interfaces, id);
}

GC_ERROR CDefaultSystem::GetInterfaceInfo(const char* sIfaceID, INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                          void* pBuffer, size_t* piSize) {
    Guard guard(lock);
    // An empty list answers GC_ERR_NOT_INITIALIZED rather than GC_ERR_INVALID_ID.
    if (!isOpen || interfaces.empty())
        return GC_ERR_NOT_INITIALIZED;
    InterfaceEntry* entry = FindInterface(sIfaceID);
    if (!entry)
        return GC_ERR_INVALID_ID;
    return entry->info->GetInfo(static_cast<uint32_t>(iInfoCmd), piType, pBuffer, piSize);
}

GC_ERROR CDefaultSystem::OpenInterface(const char* sIfaceID, IF_HANDLE* phIface) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (!sIfaceID || !phIface)
        return GC_ERR_INVALID_PARAMETER;
    InterfaceEntry* entry = FindInterface(sIfaceID);
    if (!entry) {
        // An unknown ID gets one list update and a second lookup before it is refused; the
        // recursive mutex lets UpdateInterfaceList lock again while this call holds it.
        UpdateInterfaceList(nullptr, kUpdateOnOpenTimeoutMs);
        entry = FindInterface(sIfaceID);
        if (!entry)
            return GC_ERR_INVALID_ID;
    }
    if (entry->module)
        return GC_ERR_RESOURCE_IN_USE;
    // The index is the entry's position in the vector, found from its address.
    return CreateInterface(static_cast<uint64_t>(entry - interfaces.data()), phIface);
}

GC_ERROR CDefaultSystem::CloseInterface(const char* sIfaceID) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    InterfaceEntry* entry = FindInterface(sIfaceID);
    if (!entry || !entry->module)
        return GC_ERR_INVALID_PARAMETER;
    // The local copy keeps the module alive through Close even though the entry's pointer is reset
    // right after.
    const std::shared_ptr<IInterface> module = entry->module;
    module->Close();
    entry->module.reset();
    return GC_ERR_SUCCESS;
}

// Before Initialize completes, every access is reported as handled without touching data;
// addresses other than these two return false.
bool CDefaultSystem::OnRegisterRead(uint64_t address, uint8_t* data, uint64_t length) {
    if (!isOpen)
        return true;
    switch (address) {
    case REG_INTERFACE_SELECTOR:
        StoreRegisterValue32(interfaceSelector, data, length);
        return true;
    case REG_INTERFACE_SELECTOR_MAX:
        StoreRegisterValue32(HighestInterfaceSelector(), data, length);
        return true;
    default:
        return false;
    }
}

bool CDefaultSystem::OnRegisterWrite(uint64_t address, uint8_t* data, uint64_t length) {
    if (!isOpen)
        return true;
    switch (address) {
    case REG_INTERFACE_SELECTOR:
        // The written value is stored unchecked; an index past the list makes the ID and name
        // registers show the "No Interface selected" text, and the selector register keeps
        // reporting that index until ClampInterfaceSelector runs.
        interfaceSelector = LoadWrittenValue32(data, length);
        UpdateInterfaceSelectorRegisters(interfaceSelector);
        return true;
    case REG_INTERFACE_UPDATE_LIST:
        UpdateInterfaceList(nullptr, kUpdateByRegisterTimeoutMs);
        return true;
    default:
        return false;
    }
}

void CDefaultSystem::UpdateInterfaceSelectorRegisters(uint32_t index) {
    if (index < interfaces.size()) {
        const auto& info = interfaces[index].info;
        registerMap.WriteString(REG_INTERFACE_ID, InfoToString(info, INTERFACE_INFO_ID).c_str());
        registerMap.WriteString(REG_INTERFACE_DISPLAY_NAME, InfoToString(info, INTERFACE_INFO_DISPLAYNAME).c_str());
    } else {
        registerMap.WriteString(REG_INTERFACE_ID, kNoInterfaceSelectedId);
        registerMap.WriteString(REG_INTERFACE_DISPLAY_NAME, kNoInterfaceSelectedId);
    }
}
