// The transport-layer module: root of the module tree, owner of the interface list and
// of the TL port's register space. The concrete system supplies the port information,
// interface discovery and the creation of interface modules.
#pragma once

#include "framework/DefaultModule.h"
#include "framework/IInterface.h"
#include "framework/IRegisterSpace.h"
#include "framework/ISystem.h"
#include "framework/ListEntry.h"

#include <memory>
#include <string>
#include <vector>

class CDefaultSystem : public CDefaultModule<ISystem>, public IRegisterSpace {
public:
    using InterfaceEntry = CModuleListEntry<IInterface>;

    // Addresses of the TL port, as the System document describes them.
    enum Register : uint64_t {
        REG_INTERFACE_COUNT_AT_OPEN = 0x004,
        REG_INTERFACE_SELECTOR = 0x008,
        REG_INTERFACE_SELECTOR_MAX = 0x00C,
        REG_INTERFACE_UPDATE_LIST = 0x044,
        REG_TL_VENDOR = 0x048,
        REG_TL_MODEL = 0x088,
        REG_TL_VERSION = 0x0C8,
        REG_GENTL_VERSION_MINOR = 0x0D8,
        REG_GENTL_VERSION_MAJOR = 0x0DC,
        REG_SFNC_VERSION_MINOR = 0x0E8,
        REG_SFNC_VERSION_MAJOR = 0x0EC,
        REG_TL_FILE_NAME = 0x100,
        REG_TL_PATH = 0x200,
        REG_TL_DISPLAY_NAME = 0x600,
        REG_TL_TYPE_TEXT = 0x700,
        REG_INTERFACE_ID = 0x740,
        REG_INTERFACE_DISPLAY_NAME = 0x840,
        REG_TL_TYPE = 0x940,
        REG_XML_DOCUMENT = 0x944,
    };

    explicit CDefaultSystem(std::shared_ptr<IEnumerationInfo> systemInfo);
    ~CDefaultSystem() override;

    GC_ERROR Initialize() override;
    void Close() override;
    GC_ERROR GetInfo(TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    GC_ERROR UpdateInterfaceList(bool8_t* pbChanged, uint64_t iTimeout) override;
    GC_ERROR GetNumInterfaces(uint32_t* piNumIfaces) override;
    GC_ERROR GetInterfaceID(uint32_t iIndex, char* sIfaceID, size_t* piSize) override;
    GC_ERROR GetInterfaceInfo(const char* sIfaceID, INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                              void* pBuffer, size_t* piSize) override;
    GC_ERROR OpenInterface(const char* sIfaceID, IF_HANDLE* phIface) override;
    GC_ERROR CloseInterface(const char* sIfaceID) override;

    void CreatePortInfo() override = 0;

    bool OnRegisterWrite(uint64_t address, uint8_t* data, uint64_t length) override;
    bool OnRegisterRead(uint64_t address, uint8_t* data, uint64_t length) override;

    // Makes, initialises and registers the interface module of the entry at `index`.
    virtual GC_ERROR CreateInterface(uint64_t index, IF_HANDLE* phIface) = 0;

protected:
    void UpdateInterfaceSelectorRegisters(uint32_t index);
    // The entry whose information has this ID, or null.
    InterfaceEntry* FindInterface(const char* id);
    // Keeps the selector within the list and stores it in its register.
    void ClampInterfaceSelector();
    uint32_t HighestInterfaceSelector() const;

    std::vector<InterfaceEntry> interfaces;
    uint32_t interfaceSelector = 0;
    std::shared_ptr<IEnumerationInfo> systemInfo;
};
