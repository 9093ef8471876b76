// The GVCP PACKETRESEND command a grabber sends to ask the device for lost packets again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace GxImp {

constexpr size_t kPacketResendSize = 20;
constexpr size_t kPacketResendExtendedSize = 28;

struct PacketResendRequest {
    uint64_t blockId;
    bool extendedIds;
    uint32_t firstPacketId;
    uint32_t lastPacketId;
};

// Encodes the command; returns its length (20, or 28 with extended ids).
size_t EncodePacketResend(const PacketResendRequest& request, uint16_t requestId, uint16_t streamChannel,
                          std::array<uint8_t, kPacketResendExtendedSize>& bytes);

// The next request id of the form, shared by every grabber of the process. Never 0:
// GVCP reserves it.
uint16_t NextPacketResendRequestId(bool extendedIds);

}  // namespace GxImp
