#include "gev/CameraAccessFailure.h"

#include "gev/StatusText.h"
#include "gx/GvcpStatusName.h"

#include <cstdio>

namespace Gev {

GC_ERROR GenTLCodeOfAccessFailure(GxStatus status) {
    switch (status) {
    case GX_E_DEVICE_NOT_IMPLEMENTED:
        return GC_ERR_NOT_IMPLEMENTED;
    case GX_E_DEVICE_INVALID_PARAMETER:
    case GX_E_DEVICE_BAD_ALIGNMENT:  // the access's address or size, its parameters
        return GC_ERR_INVALID_PARAMETER;
    case GX_E_DEVICE_INVALID_ADDRESS:
        return GC_ERR_INVALID_ADDRESS;
    case GX_E_DEVICE_WRITE_PROTECT:
    case GX_E_DEVICE_ACCESS_DENIED:  // the channel has made sure that control is still held
        return GC_ERR_ACCESS_DENIED;
    case GX_E_DEVICE_BUSY:
        return GC_ERR_BUSY;
    case GX_E_HEADER_INCOMPLETE:
    case GX_E_ACK_HEADER_INCOMPLETE:
    case GX_E_UNEXPECTED_ACK:
        return GC_ERR_IO;
    default:
        break;
    }
    return GxImp::IsStatusOfDevice(status) ? GC_ERR_ERROR : GC_ERR_NOT_AVAILABLE;
}

std::string AccessFailureText(GxStatus status) {
    char text[96];
    if (GxImp::IsStatusOfDevice(status)) {
        const uint16_t code = GxStatusToDeviceStatus(status);
        const std::string name = GxImp::GvcpStatusName(code);
        if (name.empty())
            std::snprintf(text, sizeof text, "the camera answered status 0x%04X", static_cast<unsigned>(code));
        else
            std::snprintf(text, sizeof text, "the camera answered %s (0x%04X)", name.c_str(),
                          static_cast<unsigned>(code));
        return text;
    }
    std::snprintf(text, sizeof text, "the control channel reports 0x%08x", static_cast<unsigned>(status));
    // An operating-system error number has no text of the library's (asking for one traces).
    if (GxFacility(status) == Gx::kFacilitySystem)
        return text;
    return text + (": " + GxStatusText(status));
}

}  // namespace Gev
