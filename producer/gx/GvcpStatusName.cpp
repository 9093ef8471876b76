/*
 * Maps GVCP acknowledge status codes to their GigE Vision names through a fixed table, and tells
 * device statuses apart from the library's own. The codes in the table are unique, so the first
 * match is the only one.
 */
#include "gx/GvcpStatusName.h"

namespace GxImp {
namespace {

struct StatusName {
    uint16_t code;
    const char* name;
};

constexpr StatusName kStatusNames[] = {
    {0x0000, "SUCCESS"},
    {0x0100, "PACKET_RESEND"},
    {0x8001, "NOT_IMPLEMENTED"},
    {0x8002, "INVALID_PARAMETER"},
    {0x8003, "INVALID_ADDRESS"},
    {0x8004, "WRITE_PROTECT"},
    {0x8005, "BAD_ALIGNMENT"},
    {0x8006, "ACCESS_DENIED"},
    {0x8007, "BUSY"},
    {0x8008, "LOCAL_PROBLEM"},
    {0x8009, "MSG_MISMATCH"},
    {0x800A, "INVALID_PROTOCOL"},
    {0x800B, "NO_MSG"},
    {0x800C, "PACKET_UNAVAILABLE"},
    {0x800D, "DATA_OVERRUN"},
    {0x800E, "INVALID_HEADER"},
    {0x800F, "WRONG_CONFIG"},
    {0x8010, "PACKET_NOT_YET_AVAILABLE"},
    {0x8011, "PACKET_AND_PREV_REMOVED_FROM_MEMORY"},
    {0x8012, "PACKET_REMOVED_FROM_MEMORY"},
    {0x8013, "NO_REF_TIME"},
    {0x8014, "PACKET_TEMPORARILY_UNAVAILABLE"},
    {0x8015, "OVERFLOW"},
    {0x8016, "ACTION_LATE"},
    {0x8017, "LEADER_TRAILER_OVERFLOW"},
    {0x8FFF, "ERROR"},
};

}  // namespace

std::string GvcpStatusName(uint16_t deviceStatus) {
    // Linear scan over 26 entries. A code absent from the table, such as 0x8018, falls through to
    // the empty string.
    for (const StatusName& entry : kStatusNames)
        if (entry.code == deviceStatus)
            return entry.name;
    return {};
}

bool IsStatusOfDevice(GxStatus status) {
    // Success is excluded first, so only failures of the device facility count. The timeout
    // verdict that Receive gives up with is excluded last.
    return status != GX_S_OK && GxFacility(status) == Gx::kFacilityDevice && status != GX_E_DEVICE_NO_MESSAGE;
}

}  // namespace GxImp
