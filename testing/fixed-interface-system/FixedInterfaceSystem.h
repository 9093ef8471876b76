// The transport layer of a test producer with exactly one interface: it is listed on the
// first update, never dropped, and opened as the producer's own interface class.
//
// Both test producers are this system; each states only what differs in a description:
//
//   struct Description {
//       using Interface = ...;  // built from (interface info, parent handle)
//       static constexpr const char* kSystemId, kSystemDisplayName, kModel,
//                                    kInterfaceId, kInterfaceDisplayName, kTraceModuleName;
//   };
//
// and its factories (createSystemInfo, createSystem) call MakeSystemInfo and MakeSystem.
#pragma once

#include "api/GenTLTrace.h"
#include "api/HandleRegistry.h"
#include "framework/DefaultSystem.h"
#include "framework/InterfaceInfo.h"
#include "framework/PortInfo.h"
#include "framework/SystemInfo.h"

#include <memory>
#include <mutex>
#include <utility>

template <class Description>
class CFixedInterfaceSystem : public CDefaultSystem {
public:
    static constexpr const char* kInterfaceId = Description::kInterfaceId;

    explicit CFixedInterfaceSystem(std::shared_ptr<IEnumerationInfo> systemInfo)
        : CDefaultSystem(std::move(systemInfo)) {}

    ~CFixedInterfaceSystem() override { CDefaultSystem::Close(); }

    void CreatePortInfo() override {
        portInfo = std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::ENDIANNESS_LITTLE,
                                                      "Korvel nivra System Module", "TLSystem", "TLPort", "Korvel",
                                                      Description::kModel, kVersion, kTlType);
    }

    GC_ERROR UpdateInterfaceList(bool8_t* pbChanged, uint64_t) override {
        Guard guard(lock);
        if (!isOpen)
            return GC_ERR_NOT_INITIALIZED;
        const bool adding = interfaces.empty();
        if (adding) {
            InterfaceEntry entry(std::make_shared<CDefaultInterfaceInfo>(kInterfaceId, kTlType,
                                                                         Description::kInterfaceDisplayName, 0));
            entry.found = true;
            entry.added = true;
            interfaces.push_back(std::move(entry));
        }
        if (pbChanged)
            *pbChanged = adding ? 1 : 0;
        ClampInterfaceSelector();
        return GC_ERR_SUCCESS;
    }

    GC_ERROR CreateInterface(uint64_t index, IF_HANDLE* phIface) override {
        Guard guard(lock);
        if (index >= interfaces.size())
            return GC_ERR_INVALID_INDEX;
        InterfaceEntry& entry = interfaces[index];
        auto iface = std::make_shared<typename Description::Interface>(entry.info, handle);
        const GC_ERROR status = iface->Initialize();
        if (status != GC_ERR_SUCCESS)
            return status;
        const GenTLHandle ifaceHandle = HandleRegistry::Instance().AddModule(iface);
        iface->SetHandle(ifaceHandle);
        entry.module = iface;
        *phIface = HandleToPointer<IF_HANDLE>(ifaceHandle);
        return GC_ERR_SUCCESS;
    }

    // What the framework's GCInitLib asks of createSystemInfo.
    static std::shared_ptr<CDefaultSystemInfo> MakeSystemInfo() {
        return std::make_shared<CDefaultSystemInfo>(Description::kSystemId, "Korvel", Description::kModel, kVersion,
                                                    kTlType, 0, Description::kSystemDisplayName);
    }

    // What TLOpen asks of createSystem; `System` is this class or one derived from it.
    template <class System = CFixedInterfaceSystem>
    static std::shared_ptr<ISystem> MakeSystem(std::shared_ptr<CDefaultSystemInfo> systemInfo) {
        auto system = std::make_shared<System>(std::move(systemInfo));
        SetTraceModuleName(Description::kTraceModuleName);
        return system;
    }

private:
    using Guard = std::lock_guard<std::recursive_mutex>;

    static constexpr const char* kVersion = "1.0.0";
    static constexpr const char* kTlType = "GEV";
};
