/*
 * Builds the GVCP PACKETRESEND command in the caller's 28-byte array and hands out its request
 * ids. EncodePacketResend writes every field in network byte order through Put and picks the 20-
 * or 28-byte form from extendedIds; NextPacketResendRequestId keeps one process-wide atomic
 * counter for each form.
 */
#include "gx/PacketResend.h"

#include <atomic>

namespace GxImp {
namespace {

constexpr uint8_t kGvcpKey = 0x42;
constexpr uint8_t kFlagExtendedId = 0x10;
constexpr uint16_t kCommandPacketResend = 0x0040;
constexpr uint32_t kStandardPacketIdMask = 0x00FFFFFF;

// Writes the low count bytes of value, most significant first, with no bounds check: value 0x0040
// with count 2 at offset 2 puts 0x00 in bytes[2] and 0x40 in bytes[3].
void Put(std::array<uint8_t, kPacketResendExtendedSize>& bytes, size_t offset, uint64_t value, size_t count) {
    for (size_t i = 0; i < count; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * (count - 1 - i)));
}

std::atomic<uint16_t> standardRequestId{1};
std::atomic<uint16_t> extendedRequestId{1};

}  // namespace

size_t EncodePacketResend(const PacketResendRequest& request, uint16_t requestId, uint16_t streamChannel,
                          std::array<uint8_t, kPacketResendExtendedSize>& bytes) {
    bytes.fill(0);
    const size_t size = request.extendedIds ? kPacketResendExtendedSize : kPacketResendSize;
    Put(bytes, 0, kGvcpKey, 1);
    Put(bytes, 1, request.extendedIds ? kFlagExtendedId : 0, 1);
    Put(bytes, 2, kCommandPacketResend, 2);
    // The length field leaves out the 8-byte header: 12 for the standard form, 20 for the extended
    // form.
    Put(bytes, 4, size - 8, 2);
    Put(bytes, 6, requestId, 2);
    Put(bytes, 8, streamChannel, 2);
    if (request.extendedIds) {
        Put(bytes, 12, request.firstPacketId, 4);
        Put(bytes, 16, request.lastPacketId, 4);
        Put(bytes, 20, request.blockId, 8);
    } else {
        Put(bytes, 10, request.blockId & 0xFFFF, 2);
        // Bits above the mask are dropped: packet id 0x01000005 goes out as 5.
        Put(bytes, 12, request.firstPacketId & kStandardPacketIdMask, 4);
        Put(bytes, 16, request.lastPacketId & kStandardPacketIdMask, 4);
    }
    return size;
}

uint16_t NextPacketResendRequestId(bool extendedIds) {
    std::atomic<uint16_t>& counter = extendedIds ? extendedRequestId : standardRequestId;
    uint16_t id = counter.fetch_add(1, std::memory_order_relaxed);
    // The counter wraps to 0 once in 65536 calls; that value is skipped, not sent.
    while (id == 0)
        id = counter.fetch_add(1, std::memory_order_relaxed);
    return id;
}

}  // namespace GxImp
