// The Dev functions. Device information other than the access status and closing go
// through the parent interface, which keeps the list entry of each device.
#include "api/ExportFrame.h"

#include "framework/IDevice.h"
#include "framework/IInterface.h"

#include <cstring>
#include <string>

using namespace capi;

namespace {

// Every Dev function refuses a missing transport layer and a null handle alike.
Checks DeviceChecks(DEV_HANDLE hDevice) {
    // Returned by value so that each Dev function can chain its own parameter checks after these
    // two.
    Checks checks;
    checks.Fail(!TransportLayerOpen(), GC_ERR_INVALID_HANDLE).Fail(hDevice == nullptr, GC_ERR_INVALID_HANDLE);
    return checks;
}

// Empty when the device's parent handle names no interface module; every caller turns that into
// GC_ERR_INVALID_HANDLE.
std::shared_ptr<IInterface> FindParentInterface(IDevice& device) {
    return FindModuleAs<IInterface>(device.GetParent());
}

// The access status is the opened device module's own (how it was opened), so the call
// answers it from the device rather than from the interface's list entry.
GC_ERROR CopyAccessStatus(IDevice& device, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    // *piType is set before the size is examined, so it is written even when the call then reports
    // the buffer too small.
    const int32_t value = device.GetAccessStatus();
    *piType = INFO_DATATYPE_INT32;
    // A null pBuffer is a size query: *piSize becomes the size of an int32_t (4) and nothing is
    // copied.
    if (pBuffer == nullptr) {
        *piSize = sizeof value;
        return GC_ERR_SUCCESS;
    }
    // When the buffer is too small, *piSize is left as the caller gave it. For example, with
    // *piSize 8, four bytes are copied and *piSize becomes 4.
    if (*piSize < sizeof value)
        return GC_ERR_BUFFER_TOO_SMALL;
    std::memcpy(pBuffer, &value, sizeof value);
    *piSize = sizeof value;
    GENTL_TRACE(TRACE_LEVEL_VERBOSE, TRACE_CAT_RESULT, "Identifier '%s' (INFO_DATATYPE_INT32 type, %llu size) : %d ",
                "DEVICE_INFO_ACCESS_STATUS", static_cast<unsigned long long>(sizeof value), static_cast<int>(value));
    return GC_ERR_SUCCESS;
}

}  // namespace

extern "C" GC_API GC_ERROR DevGetNumDataStreams(DEV_HANDLE hDevice, uint32_t* piNumDataStreams) {
    // Named through NamedWithCount, which is handed the output pointer; the other Dev functions
    // use Named with the name alone.
    return Export(
        NamedWithCount("DevGetNumDataStreams", piNumDataStreams),
        [&] { GENTL_TRACE_PARAMS("hDevice=%p, piNumDataStreams=%p", hDevice, static_cast<void*>(piNumDataStreams)); },
        [&] { return DeviceChecks(hDevice).Fail(piNumDataStreams == nullptr, GC_ERR_INVALID_PARAMETER); },
        [&] {
            auto device = FindModuleAs<IDevice>(hDevice);
            return device ? device->GetNumDataStreams(piNumDataStreams) : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR DevGetDataStreamID(DEV_HANDLE hDevice, uint32_t iIndex, char* sDataStreamID,
                                              size_t* piSize) {
    return Export(
        Named("DevGetDataStreamID"),
        [&] {
            GENTL_TRACE_PARAMS("hDevice=%p, iIndex=%u, sDataStreamID=%p, piSize=%p", hDevice,
                               static_cast<unsigned>(iIndex), static_cast<void*>(sDataStreamID),
                               static_cast<void*>(piSize));
        },
        [&] { return DeviceChecks(hDevice).Fail(piSize == nullptr, GC_ERR_INVALID_PARAMETER); },
        [&] {
            auto device = FindModuleAs<IDevice>(hDevice);
            return device ? device->GetDataStreamID(iIndex, sDataStreamID, piSize) : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR DevGetPort(DEV_HANDLE hDevice, PORT_HANDLE* phRemoteDevice) {
    return Export(
        Named("DevGetPort"),
        [&] { GENTL_TRACE_PARAMS("hDevice=%p, phRemoteDevice=%p", hDevice, static_cast<void*>(phRemoteDevice)); },
        [&] { return DeviceChecks(hDevice).Fail(phRemoteDevice == nullptr, GC_ERR_INVALID_PARAMETER); },
        [&] {
            auto device = FindModuleAs<IDevice>(hDevice);
            return device ? device->GetPort(phRemoteDevice) : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR DevOpenDataStream(DEV_HANDLE hDevice, const char* sDataStreamID, DS_HANDLE* phDataStream) {
    return Export(
        Named("DevOpenDataStream"),
        [&] {
            GENTL_TRACE_PARAMS("hDevice=%p, sDataStreamID='%s', phDataStream=%p", hDevice, TraceText(sDataStreamID),
                               static_cast<void*>(phDataStream));
        },
        [&] {
            // A null ID or a null output pointer is refused before the device sees it; whether the
            // ID names a stream is decided by the device.
            return DeviceChecks(hDevice)
                .Fail(sDataStreamID == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(phDataStream == nullptr, GC_ERR_INVALID_PARAMETER);
        },
        [&] {
            auto device = FindModuleAs<IDevice>(hDevice);
            return device ? device->OpenDataStream(sDataStreamID, phDataStream) : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR DevGetParentIF(DEV_HANDLE hDevice, IF_HANDLE* phIface) {
    return Export(
        Named("DevGetParentIF"),
        [&] { GENTL_TRACE_PARAMS("hDevice=%p, phIface=%p", hDevice, static_cast<void*>(phIface)); },
        [&] { return DeviceChecks(hDevice).Fail(phIface == nullptr, GC_ERR_INVALID_PARAMETER); },
        [&]() -> GC_ERROR {
            auto device = FindModuleAs<IDevice>(hDevice);
            if (!device)
                return GC_ERR_INVALID_HANDLE;
            *phIface = HandleToPointer<IF_HANDLE>(device->GetParent());
            return GC_ERR_SUCCESS;
        });
}

extern "C" GC_API GC_ERROR DevClose(DEV_HANDLE hDevice) {
    return Export(
        Named("DevClose"), [&] { GENTL_TRACE_PARAMS("hDevice=%p", hDevice); }, [&] { return DeviceChecks(hDevice); },
        [&]() -> GC_ERROR {
            auto device = FindModuleAs<IDevice>(hDevice);
            if (!device)
                return GC_ERR_INVALID_HANDLE;
            // Closing goes through the parent interface by ID. If the parent no longer resolves,
            // nothing is closed and the handle is reported invalid.
            auto parent = FindParentInterface(*device);
            if (!parent)
                return GC_ERR_INVALID_HANDLE;
            // The ID is held in a local string, so the pointer given to CloseDevice does not
            // depend on the device object while the interface closes it.
            const std::string id = device->GetID();
            return parent->CloseDevice(id.c_str());
        });
}

extern "C" GC_API GC_ERROR DevGetInfo(DEV_HANDLE hDevice, DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                      void* pBuffer, size_t* piSize) {
    return Export(
        Named("DevGetInfo"),
        [&] {
            GENTL_TRACE_PARAMS("hDevice=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hDevice,
                               static_cast<int>(iInfoCmd), static_cast<void*>(piType), pBuffer,
                               static_cast<void*>(piSize));
        },
        [&] {
            return DeviceChecks(hDevice)
                .Fail(piType == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(piSize == nullptr, GC_ERR_INVALID_PARAMETER);
        },
        [&]() -> GC_ERROR {
            auto device = FindModuleAs<IDevice>(hDevice);
            if (!device)
                return GC_ERR_INVALID_HANDLE;
            // Looked up for every command; only the commands the parent answers need it.
            auto parent = FindParentInterface(*device);
            // Tested before the parent check, so an access-status query succeeds even when the
            // parent interface no longer resolves; every other command needs the parent.
            if (iInfoCmd == DEVICE_INFO_ACCESS_STATUS)
                return CopyAccessStatus(*device, piType, pBuffer, piSize);
            if (!parent)
                return GC_ERR_INVALID_HANDLE;
            const std::string id = device->GetID();
            // piType, pBuffer and piSize go to the parent unchanged, keyed by the device's ID.
            return parent->GetDeviceInfo(id.c_str(), iInfoCmd, piType, pBuffer, piSize);
        });
}
