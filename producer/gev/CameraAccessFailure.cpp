#include "gev/CameraAccessFailure.h"

#include "gev/StatusText.h"
#include "gx/GvcpStatusName.h"
#include "gx/SystemErrorText.h"

#include <cstdio>

namespace Gev {
namespace {

// An answer that came from the camera's address but could not be read as the answer to
// the request: the camera is there, and the next access may well succeed.
bool IsMalformedAnswer(GxStatus status) {
    return status == GX_E_ACK_HEADER_INCOMPLETE || status == GX_E_UNEXPECTED_ACK || status == GX_E_DATA_INCOMPLETE;
}

}  // namespace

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
    case GX_E_HEADER_INCOMPLETE:  // a transaction that could not be made
        return GC_ERR_IO;
    default:
        break;
    }
    if (IsMalformedAnswer(status) || GxImp::IsStatusOfDevice(status))
        return GC_ERR_ERROR;
    return GC_ERR_NOT_AVAILABLE;
}

std::string AccessFailureText(GxStatus status) {
    if (GxImp::IsStatusOfDevice(status)) {
        char text[96];
        const uint16_t code = GxStatusToDeviceStatus(status);
        const std::string name = GxImp::GvcpStatusName(code);
        if (name.empty())
            std::snprintf(text, sizeof text, "the camera answered status 0x%04X", static_cast<unsigned>(code));
        else
            std::snprintf(text, sizeof text, "the camera answered %s (0x%04X)", name.c_str(),
                          static_cast<unsigned>(code));
        return text;
    }
    switch (status) {
    case GX_E_CONTROL_LOST:
        return "control of the camera was lost";
    case GX_E_CONTROL_TAKEN:
        return "control of the camera was lost: another application holds it";
    default:
        break;
    }
    if (IsMalformedAnswer(status))
        return "the camera sent a malformed answer: " + GxStatusText(status);
    // An operating-system error number has no text of the library's (asking for one traces).
    if (GxFacility(status) == Gx::kFacilitySystem)
        return std::string("the control channel reports: ") +
               GxImp::SystemErrorText(static_cast<int>(status & Gx::kCodeMask)).c_str();
    return "the control channel reports: " + GxStatusText(status);
}

}  // namespace Gev
