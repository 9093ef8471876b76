// The 32-bit status that every operation of the GigE Vision library returns.
//
//   bits 31-30 severity (00 success, 01 information, 11 error)
//   bit  29    set in every non-zero status of this library
//   bits 27-16 facility (library, device GVCP status, operating-system error number)
//   bits 15-0  code
//
// The library reports failures only through these values; it never throws.
#pragma once

#include <cstdint>

using GxStatus = uint32_t;

namespace Gx {

constexpr uint32_t kSeverityShift = 30;
constexpr uint32_t kSeverityMask = 0x3u << kSeverityShift;
constexpr uint32_t kSeverityError = 0x3u << kSeverityShift;
constexpr uint32_t kSeverityInformation = 0x1u << kSeverityShift;
constexpr uint32_t kCustomerBit = 1u << 29;
constexpr uint32_t kFacilityShift = 16;
constexpr uint32_t kFacilityMask = 0xFFFu << kFacilityShift;
constexpr uint32_t kCodeMask = 0xFFFFu;

constexpr uint32_t kFacilityLibrary = 0x100;
constexpr uint32_t kFacilityDevice = 0x101;
constexpr uint32_t kFacilitySystem = 0x102;

constexpr uint16_t kGvcpStatusErrorBit = 0x8000;
// What an acknowledge sent by the library carries for a status that is no device status.
constexpr uint16_t kGvcpStatusGenericInternalError = 0x8008;

}  // namespace Gx

// Library statuses. Several texts are shared or read oddly next to their use; the texts are
// what peers and logs already know, so they stay.
constexpr GxStatus GX_S_OK = 0x00000000;
constexpr GxStatus GX_S_FALSE = 0x21000001;
constexpr GxStatus GX_E_HEADER_INCOMPLETE = 0xE1000002;  // also: an allocation failed
constexpr GxStatus GX_E_ABORTED = 0xE1000003;
constexpr GxStatus GX_E_NOT_IMPLEMENTED = 0xE1000004;
constexpr GxStatus GX_E_INVALID_PORT = 0xE1000005;
constexpr GxStatus GX_E_INVALID_PARAMETER = 0xE1000006;
constexpr GxStatus GX_E_TIMEOUT = 0xE1000007;
constexpr GxStatus GX_E_WAIT_ENDED_BY_CALLBACK = 0xE1000008;
constexpr GxStatus GX_E_IPV4_ONLY = 0xE1000009;
constexpr GxStatus GX_E_ACK_HEADER_INCOMPLETE = 0xE100000A;
constexpr GxStatus GX_E_UNEXPECTED_ACK = 0xE100000B;
constexpr GxStatus GX_E_DATA_INCOMPLETE = 0xE100000C;
constexpr GxStatus GX_E_BUFFER_TOO_SMALL = 0xE100000D;
constexpr GxStatus GX_E_TOO_MANY_STREAMS = 0xE100000E;
constexpr GxStatus GX_E_STREAM_NOT_OPEN = 0xE100000F;
constexpr GxStatus GX_E_CONNECTION_FAILED = 0xE1000010;
constexpr GxStatus GX_E_STREAM_NOT_CONNECTED = 0xE1000011;
constexpr GxStatus GX_E_BAD_ALIGNMENT = 0xE1000012;
constexpr GxStatus GX_E_INTERNAL = 0xE1000013;
constexpr GxStatus GX_E_BUFFER_INCOMPLETE = 0xE1000014;
constexpr GxStatus GX_E_OVERFLOW = 0xE1000015;
constexpr GxStatus GX_E_DISCONNECTED = 0xE1000016;
constexpr GxStatus GX_E_BUFFER_CANCELLED = 0xE1000017;
constexpr GxStatus GX_E_HEARTBEAT_TOO_SMALL = 0xE1000018;
constexpr GxStatus GX_E_NO_STREAM_GRABBER = 0xE1000019;
constexpr GxStatus GX_E_NO_MESSAGE_CHANNEL = 0xE100001A;
constexpr GxStatus GX_E_SEGMENT_BUFFER_TOO_SMALL = 0xE100001B;
constexpr GxStatus GX_E_SEGMENT_UNKNOWN_FORMAT = 0xE100001C;
constexpr GxStatus GX_E_INSUFFICIENT_RESOURCES = 0xE100001D;
constexpr GxStatus GX_E_UNINITIALIZED = 0xE100001E;
constexpr GxStatus GX_E_GUARD_START = 0xE100001F;
constexpr GxStatus GX_E_GUARD_STOP = 0xE1000020;
// The device kept renewing its PENDING_ACK past the longest wait a transaction grants.
constexpr GxStatus GX_E_COMMAND_NEVER_COMPLETED = 0xE1000021;
// A controller's connection was given up because the device no longer grants it control:
// for a reason the device's answers do not tell, or because another application holds it.
// Every later transaction of the connection fails with the same status.
constexpr GxStatus GX_E_CONTROL_LOST = 0xE1000022;
constexpr GxStatus GX_E_CONTROL_TAKEN = 0xE1000023;

// Device statuses as they come back from GVCP acknowledges.
constexpr GxStatus GX_E_DEVICE_NOT_IMPLEMENTED = 0xE1018001;
constexpr GxStatus GX_E_DEVICE_INVALID_PARAMETER = 0xE1018002;
constexpr GxStatus GX_E_DEVICE_INVALID_ADDRESS = 0xE1018003;
constexpr GxStatus GX_E_DEVICE_WRITE_PROTECT = 0xE1018004;
constexpr GxStatus GX_E_DEVICE_BAD_ALIGNMENT = 0xE1018005;
constexpr GxStatus GX_E_DEVICE_ACCESS_DENIED = 0xE1018006;
constexpr GxStatus GX_E_DEVICE_BUSY = 0xE1018007;
constexpr GxStatus GX_E_DEVICE_NO_MESSAGE = 0xE101800B;
constexpr GxStatus GX_E_DEVICE_GENERIC_ERROR = 0xE1018FFF;

// Callers test exactly this: both severity bits set.
constexpr bool GxIsError(GxStatus status) {
    return (status & Gx::kSeverityMask) == Gx::kSeverityError;
}

// Whether `status` says that the connection is given up: a transaction that was refused
// for it, or the one that found control lost.
constexpr bool GxIsDisconnection(GxStatus status) {
    return status == GX_E_DISCONNECTED || status == GX_E_CONTROL_LOST || status == GX_E_CONTROL_TAKEN;
}

constexpr uint32_t GxFacility(GxStatus status) {
    return (status & Gx::kFacilityMask) >> Gx::kFacilityShift;
}

// A device status without its error bit is information, not an error.
constexpr GxStatus GxStatusFromDeviceStatus(uint16_t deviceStatus) {
    if (deviceStatus == 0)
        return GX_S_OK;
    GxStatus status = deviceStatus | Gx::kSeverityInformation | Gx::kCustomerBit |
                      (Gx::kFacilityDevice << Gx::kFacilityShift);
    if (deviceStatus & Gx::kGvcpStatusErrorBit)
        status |= 0x80000000u;
    return status;
}

constexpr GxStatus GxStatusFromErrno(int errorNumber) {
    return Gx::kSeverityError | Gx::kCustomerBit | (Gx::kFacilitySystem << Gx::kFacilityShift) |
           (static_cast<uint32_t>(errorNumber) & Gx::kCodeMask);
}

constexpr uint16_t GxStatusToDeviceStatus(GxStatus status) {
    if (status == GX_S_OK)
        return 0;
    if (GxFacility(status) == Gx::kFacilityDevice)
        return static_cast<uint16_t>(status & Gx::kCodeMask);
    return Gx::kGvcpStatusGenericInternalError;
}
