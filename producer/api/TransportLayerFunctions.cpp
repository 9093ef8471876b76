// The TL functions: the single system module (transport layer) of the producer.
#include "api/ExportFrame.h"

#include "framework/ISystem.h"
#include "framework/SystemInfo.h"
#include "host/HostFactories.h"

using namespace capi;

namespace {

// Both conditions are needed because TLOpen hands g_systemInfo to createSystem.
bool LibraryAndSystemInfoReady() { return LibraryInitialised() && g_systemInfo != nullptr; }

// Compares handle values only. A registered handle of an interface or device is still not the
// transport layer.
bool IsOpenTransportLayer(TL_HANDLE hTL) { return HandleFromPointer(hTL) == TransportLayerHandle(); }

// The handle tests every TL function but TLOpen makes, in this order, with its own codes.
Checks TransportLayerChecks(TL_HANDLE hTL, GC_ERROR notOpen, GC_ERROR nullHandle, GC_ERROR otherHandle) {
    // Callers pass one code for each of the three tests. TLClose, TLGetInterfaceID,
    // TLGetInterfaceInfo and TLOpenInterface use GC_ERR_INVALID_HANDLE for all three, while
    // TLGetInfo, TLUpdateInterfaceList and TLGetNumInterfaces report a closed transport layer as
    // GC_ERR_NOT_INITIALIZED.
    Checks checks;
    checks.Fail(!TransportLayerOpen(), notOpen)
        .Fail(hTL == nullptr, nullHandle)
        .Fail(!IsOpenTransportLayer(hTL), otherHandle);
    return checks;
}

}  // namespace

// Only one transport layer can be open at a time. A second TLOpen is refused with
// GC_ERR_RESOURCE_IN_USE until TLClose clears the stored handle.
extern "C" GC_API GC_ERROR TLOpen(TL_HANDLE* phTL) {
    return Export(
        Frame{"TLOpen", &LibraryAndSystemInfoReady}, [&] { GENTL_TRACE_PARAMS("phTL=%p", static_cast<void*>(phTL)); },
        [&] {
            return Checks()
                .Fail(TransportLayerOpen(), GC_ERR_RESOURCE_IN_USE)
                .Fail(phTL == nullptr, GC_ERR_INVALID_PARAMETER);
        },
        [&] {
            // A module that fails here is dropped unregistered and unclosed: nothing of it
            // has become visible yet.
            std::shared_ptr<ISystem> system = createSystem(g_systemInfo);
            // A null module gives GC_ERR_ERROR, and a failed Initialize passes the module's own
            // status on.
            if (!system)
                return Settled{Settle(GC_ERR_ERROR)};
            const GC_ERROR status = system->Initialize();
            if (status != GC_ERR_SUCCESS)
                return Settled{Settle(status)};
            Settle(status);
            // The module is registered and its handle published before SetHandle is called and
            // before the handle is written to phTL. So TransportLayerOpen is already true when the
            // module learns its handle.
            const GenTLHandle handle = HandleRegistry::Instance().AddModule(system);
            SetTransportLayerHandle(handle);
            system->SetHandle(handle);
            *phTL = HandleToPointer<TL_HANDLE>(handle);
            return Settled{GC_ERR_SUCCESS};
        });
}

// Every handle test failure gives GC_ERR_INVALID_HANDLE. A handle that passes the tests but does
// not resolve to an ISystem is refused with the same code.
extern "C" GC_API GC_ERROR TLClose(TL_HANDLE hTL) {
    return Export(
        Named("TLClose"), [&] { GENTL_TRACE_PARAMS("hTL=%p", hTL); },
        [&] { return TransportLayerChecks(hTL, GC_ERR_INVALID_HANDLE, GC_ERR_INVALID_HANDLE, GC_ERR_INVALID_HANDLE); },
        [&] {
            std::shared_ptr<ISystem> system = FindModuleAs<ISystem>(hTL);
            if (!system)
                return Settled{Refuse(GC_ERR_INVALID_HANDLE)};
            // Cleared first, so that even a Close that throws leaves no transport layer open.
            SetTransportLayerHandle(0);
            // Close is called through the local shared pointer, and no registry entry is removed
            // here; GCCloseLib clears the registry later.
            system->Close();
            // Close has no result, and the call writes no result line for it.
            return Settled{GC_ERR_SUCCESS};
        });
}

extern "C" GC_API GC_ERROR TLGetInfo(TL_HANDLE hTL, TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                     size_t* piSize) {
    return Export(
        Named("TLGetInfo"),
        [&] {
            GENTL_TRACE_PARAMS("hTL=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hTL, static_cast<int>(iInfoCmd),
                               static_cast<void*>(piType), pBuffer, static_cast<void*>(piSize));
        },
        [&] {
            // Here a closed transport layer gives GC_ERR_NOT_INITIALIZED, and a null or foreign
            // handle gives GC_ERR_INVALID_PARAMETER, unlike in the other TL functions.
            return TransportLayerChecks(hTL, GC_ERR_NOT_INITIALIZED, GC_ERR_INVALID_PARAMETER, GC_ERR_INVALID_PARAMETER)
                .Fail(piType == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(piSize == nullptr, GC_ERR_INVALID_PARAMETER);
        },
        [&] {
            auto system = FindModuleAs<ISystem>(hTL);
            return system ? system->GetInfo(iInfoCmd, piType, pBuffer, piSize) : GC_ERR_INVALID_HANDLE;
        });
}

// pbChanged is not tested and reaches UpdateInterfaceList as given, null included.
extern "C" GC_API GC_ERROR TLUpdateInterfaceList(TL_HANDLE hTL, bool8_t* pbChanged, uint64_t iTimeout) {
    return Export(
        Named("TLUpdateInterfaceList"),
        [&] {
            GENTL_TRACE_PARAMS("hTL=%p, pbChanged=%p, iTimeout=%lu", hTL, static_cast<void*>(pbChanged),
                               static_cast<unsigned long>(iTimeout));
        },
        [&] { return TransportLayerChecks(hTL, GC_ERR_NOT_INITIALIZED, GC_ERR_INVALID_HANDLE, GC_ERR_INVALID_HANDLE); },
        [&] {
            auto system = FindModuleAs<ISystem>(hTL);
            return system ? system->UpdateInterfaceList(pbChanged, iTimeout) : GC_ERR_INVALID_HANDLE;
        });
}

// piNumIfaces is handed to NamedWithCount as well as tested for null.
extern "C" GC_API GC_ERROR TLGetNumInterfaces(TL_HANDLE hTL, uint32_t* piNumIfaces) {
    return Export(
        NamedWithCount("TLGetNumInterfaces", piNumIfaces),
        [&] { GENTL_TRACE_PARAMS("hTL=%p, piNumIfaces=%p", hTL, static_cast<void*>(piNumIfaces)); },
        [&] {
            return TransportLayerChecks(hTL, GC_ERR_NOT_INITIALIZED, GC_ERR_INVALID_HANDLE, GC_ERR_INVALID_HANDLE)
                .Fail(piNumIfaces == nullptr, GC_ERR_INVALID_PARAMETER);
        },
        [&] {
            auto system = FindModuleAs<ISystem>(hTL);
            return system ? system->GetNumInterfaces(piNumIfaces) : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR TLGetInterfaceID(TL_HANDLE hTL, uint32_t iIndex, char* sID, size_t* piSize) {
    return Export(
        Named("TLGetInterfaceID"),
        [&] {
            GENTL_TRACE_PARAMS("hTL=%p, iIndex=%d, sID=%p, piSize=%p", hTL, static_cast<int>(iIndex),
                               static_cast<void*>(sID), static_cast<void*>(piSize));
        },
        [&] {
            // A closed transport layer gives GC_ERR_INVALID_HANDLE here, not
            // GC_ERR_NOT_INITIALIZED as in TLGetNumInterfaces. sID may be null and is forwarded
            // with piSize.
            return TransportLayerChecks(hTL, GC_ERR_INVALID_HANDLE, GC_ERR_INVALID_HANDLE, GC_ERR_INVALID_HANDLE)
                .Fail(piSize == nullptr, GC_ERR_INVALID_PARAMETER);
        },
        [&] {
            auto system = FindModuleAs<ISystem>(hTL);
            return system ? system->GetInterfaceID(iIndex, sID, piSize) : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR TLGetInterfaceInfo(TL_HANDLE hTL, const char* sIfaceID, INTERFACE_INFO_CMD iInfoCmd,
                                              INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    return Export(
        Named("TLGetInterfaceInfo"),
        [&] {
            GENTL_TRACE_PARAMS("hTL=%p, sIfaceID='%s', iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hTL,
                               TraceText(sIfaceID), static_cast<int>(iInfoCmd), static_cast<void*>(piType), pBuffer,
                               static_cast<void*>(piSize));
        },
        [&] {
            // A null interface ID is reported as GC_ERR_INVALID_ID rather than
            // GC_ERR_INVALID_PARAMETER.
            return TransportLayerChecks(hTL, GC_ERR_INVALID_HANDLE, GC_ERR_INVALID_HANDLE, GC_ERR_INVALID_HANDLE)
                .Fail(sIfaceID == nullptr, GC_ERR_INVALID_ID)
                .Fail(piType == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(piSize == nullptr, GC_ERR_INVALID_PARAMETER);
        },
        [&] {
            auto system = FindModuleAs<ISystem>(hTL);
            return system ? system->GetInterfaceInfo(sIfaceID, iInfoCmd, piType, pBuffer, piSize)
                          : GC_ERR_INVALID_HANDLE;
        });
}

// The trace shows only the two pointers, not sIfaceID. A null ID here gives
// GC_ERR_INVALID_PARAMETER, unlike in TLGetInterfaceInfo.
extern "C" GC_API GC_ERROR TLOpenInterface(TL_HANDLE hTL, const char* sIfaceID, IF_HANDLE* phIface) {
    return Export(
        Named("TLOpenInterface"), [&] { GENTL_TRACE_PARAMS("hTL=%p, phIface=%p", hTL, static_cast<void*>(phIface)); },
        [&] {
            return TransportLayerChecks(hTL, GC_ERR_INVALID_HANDLE, GC_ERR_INVALID_HANDLE, GC_ERR_INVALID_HANDLE)
                .Fail(sIfaceID == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(phIface == nullptr, GC_ERR_INVALID_PARAMETER);
        },
        [&] {
            auto system = FindModuleAs<ISystem>(hTL);
            return system ? system->OpenInterface(sIfaceID, phIface) : GC_ERR_INVALID_HANDLE;
        });
}
