// The IF functions. Interface information and closing go through the system module,
// which keeps the list entry of each interface.
#include "api/ExportFrame.h"

#include "framework/IInterface.h"
#include "framework/ISystem.h"

#include <string>

using namespace capi;

namespace {

// Every IF function refuses a missing transport layer and a null handle alike.
Checks InterfaceChecks(IF_HANDLE hIface) {
    // Both tests give GC_ERR_INVALID_HANDLE, so the status alone cannot tell a closed transport
    // layer from a null handle. Each IF function adds its own parameter tests by chaining more
    // Fail calls onto the returned object.
    Checks checks;
    checks.Fail(!TransportLayerOpen(), GC_ERR_INVALID_HANDLE).Fail(hIface == nullptr, GC_ERR_INVALID_HANDLE);
    return checks;
}

// The flags from DEVICE_ACCESS_EXCLUSIVE + 1 to just below DEVICE_ACCESS_CUSTOM_ID name no
// access mode; custom values (including those negative as signed numbers) go through.
bool UndefinedAccessFlags(DEVICE_ACCESS_FLAGS flags) { return static_cast<uint32_t>(flags) - 5u <= 994u; }

}  // namespace

// Only the handle is tested up front; pbChanged goes through untested to UpdateDeviceList. A
// non-null handle that the registry lookup does not resolve to an IInterface still ends in
// GC_ERR_INVALID_HANDLE from the body.
extern "C" GC_API GC_ERROR IFUpdateDeviceList(IF_HANDLE hIface, bool8_t* pbChanged, uint64_t iTimeout) {
    return Export(
        Named("IFUpdateDeviceList"),
        [&] {
            GENTL_TRACE_PARAMS("hIface=%p, pbChanged=%p, iTimeout=%lu", hIface, static_cast<void*>(pbChanged),
                               static_cast<unsigned long>(iTimeout));
        },
        [&] { return InterfaceChecks(hIface); },
        [&] {
            auto iface = FindModuleAs<IInterface>(hIface);
            return iface ? iface->UpdateDeviceList(pbChanged, iTimeout) : GC_ERR_INVALID_HANDLE;
        });
}

// The count comes from the interface module itself. This wrapper adds only the handle and
// null-pointer tests and the lookup.
extern "C" GC_API GC_ERROR IFGetNumDevices(IF_HANDLE hIface, uint32_t* piNumDevices) {
    return Export(
        NamedWithCount("IFGetNumDevices", piNumDevices),
        [&] { GENTL_TRACE_PARAMS("hIface=%p, piNumDevices=%p", hIface, static_cast<void*>(piNumDevices)); },
        [&] { return InterfaceChecks(hIface).Fail(piNumDevices == nullptr, GC_ERR_INVALID_PARAMETER); },
        [&] {
            auto iface = FindModuleAs<IInterface>(hIface);
            return iface ? iface->GetNumDevices(piNumDevices) : GC_ERR_INVALID_HANDLE;
        });
}

// sIDeviceID is not tested, so a null buffer reaches GetDeviceID together with piSize. iIndex is
// traced through an int cast, so an index above INT_MAX prints as negative.
extern "C" GC_API GC_ERROR IFGetDeviceID(IF_HANDLE hIface, uint32_t iIndex, char* sIDeviceID, size_t* piSize) {
    return Export(
        Named("IFGetDeviceID"),
        [&] {
            GENTL_TRACE_PARAMS("hIface=%p, iIndex=%d, sIDeviceID=%p, piSize=%p", hIface, static_cast<int>(iIndex),
                               static_cast<void*>(sIDeviceID), static_cast<void*>(piSize));
        },
        [&] { return InterfaceChecks(hIface).Fail(piSize == nullptr, GC_ERR_INVALID_PARAMETER); },
        [&] {
            auto iface = FindModuleAs<IInterface>(hIface);
            return iface ? iface->GetDeviceID(iIndex, sIDeviceID, piSize) : GC_ERR_INVALID_HANDLE;
        });
}

// sDeviceID, piType and piSize must be non-null, but pBuffer may be null and is forwarded as
// given. The device ID text is checked by the interface module, not here.
extern "C" GC_API GC_ERROR IFGetDeviceInfo(IF_HANDLE hIface, const char* sDeviceID, DEVICE_INFO_CMD iInfoCmd,
                                           INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    return Export(
        Named("IFGetDeviceInfo"),
        [&] {
            GENTL_TRACE_PARAMS("hIface=%p, sDeviceID='%s', iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hIface,
                               TraceText(sDeviceID), static_cast<int>(iInfoCmd), static_cast<void*>(piType), pBuffer,
                               static_cast<void*>(piSize));
        },
        [&] {
            return InterfaceChecks(hIface)
                .Fail(sDeviceID == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(piType == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(piSize == nullptr, GC_ERR_INVALID_PARAMETER);
        },
        [&] {
            auto iface = FindModuleAs<IInterface>(hIface);
            return iface ? iface->GetDeviceInfo(sDeviceID, iInfoCmd, piType, pBuffer, piSize) : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR IFOpenDevice(IF_HANDLE hIface, const char* sDeviceID, DEVICE_ACCESS_FLAGS iOpenFlags,
                                        DEV_HANDLE* phDevice) {
    return Export(
        Named("IFOpenDevice"),
        [&] {
            GENTL_TRACE_PARAMS("hIface=%p, sDeviceID='%s', iOpenFlags=%d, phDevice=%p", hIface, TraceText(sDeviceID),
                               static_cast<int>(iOpenFlags), static_cast<void*>(phDevice));
        },
        [&] {
            // UndefinedAccessFlags holds only for 5 to 999. For 5 the subtraction gives 0 and for
            // 999 it gives 994, both refused. For 1000 it gives 995, which passes, and for 4 it
            // wraps to 4294967295, which also passes, as does every negative value.
            return InterfaceChecks(hIface)
                .Fail(sDeviceID == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(phDevice == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(UndefinedAccessFlags(iOpenFlags), GC_ERR_INVALID_PARAMETER);
        },
        [&] {
            auto iface = FindModuleAs<IInterface>(hIface);
            return iface ? iface->OpenDevice(sDeviceID, iOpenFlags, phDevice) : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR IFGetParentTL(IF_HANDLE hIface, TL_HANDLE* phSystem) {
    return Export(
        Named("IFGetParentTL"),
        [&] { GENTL_TRACE_PARAMS("hIface=%p, phSystem=%p", hIface, static_cast<void*>(phSystem)); },
        [&] { return InterfaceChecks(hIface).Fail(phSystem == nullptr, GC_ERR_INVALID_PARAMETER); },
        [&]() -> GC_ERROR {
            // The parent is the interface's own GetParent value turned into a TL_HANDLE; the
            // stored transport-layer handle is not consulted. *phSystem is written only after the
            // lookup succeeds and is left untouched on GC_ERR_INVALID_HANDLE.
            auto iface = FindModuleAs<IInterface>(hIface);
            if (!iface)
                return GC_ERR_INVALID_HANDLE;
            *phSystem = HandleToPointer<TL_HANDLE>(iface->GetParent());
            return GC_ERR_SUCCESS;
        });
}

// The system, not the interface's parent handle, answers for the interface: it is found
// through the open transport layer.
extern "C" GC_API GC_ERROR IFClose(IF_HANDLE hIface) {
    return Export(
        Named("IFClose"), [&] { GENTL_TRACE_PARAMS("hIface=%p", hIface); }, [&] { return InterfaceChecks(hIface); },
        [&]() -> GC_ERROR {
            auto iface = FindModuleAs<IInterface>(hIface);
            if (!iface)
                return GC_ERR_INVALID_HANDLE;
            // A missing system gives GC_ERR_INVALID_HANDLE even though the interface handle itself
            // resolved.
            auto system = FindModuleAs<ISystem>(TransportLayerHandle());
            if (!system)
                return GC_ERR_INVALID_HANDLE;
            // The ID is copied into a local string so the text passed to CloseInterface stays
            // valid for the whole call, even if closing releases the interface that produced it.
            const std::string id = iface->GetID();
            return system->CloseInterface(id.c_str());
        });
}

// The system's GetInterfaceInfo answers for this interface's ID, the same path TLGetInterfaceInfo
// takes with a caller-supplied ID. The interface module is used only to get its ID.
extern "C" GC_API GC_ERROR IFGetInfo(IF_HANDLE hIface, INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                     void* pBuffer, size_t* piSize) {
    return Export(
        Named("IFGetInfo"),
        [&] {
            GENTL_TRACE_PARAMS("hIface=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hIface,
                               static_cast<int>(iInfoCmd), static_cast<void*>(piType), pBuffer,
                               static_cast<void*>(piSize));
        },
        [&] {
            return InterfaceChecks(hIface)
                .Fail(piType == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(piSize == nullptr, GC_ERR_INVALID_PARAMETER);
        },
        [&]() -> GC_ERROR {
            auto iface = FindModuleAs<IInterface>(hIface);
            if (!iface)
                return GC_ERR_INVALID_HANDLE;
            auto system = FindModuleAs<ISystem>(TransportLayerHandle());
            if (!system)
                return GC_ERR_INVALID_HANDLE;
            const std::string id = iface->GetID();
            return system->GetInterfaceInfo(id.c_str(), iInfoCmd, piType, pBuffer, piSize);
        });
}
