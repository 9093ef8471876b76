// Finds the largest stream packet size that reaches the host whole: the camera fires test
// packets of each candidate size with the don't-fragment bit set, and a size passes when
// its test packet arrives complete with the test pattern.
#pragma once

#include "gx/ControlChannel.h"
#include "gx/GxStatus.h"

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>

namespace GxImp {

// Stream channel packet size register of channel c: 0x0D04 + 0x40 * c.
constexpr uint32_t kStreamChannelPacketSize = 0x0D04;
constexpr uint32_t kStreamChannelSourcePort = 0x0D1C;
constexpr uint32_t kPacketSizeFireTestPacket = 1u << 31;
constexpr uint32_t kPacketSizeDoNotFragment = 1u << 30;
constexpr uint32_t kPacketSizePixelEndianness = 1u << 29;
constexpr uint32_t kPacketSizeMask = 0xFFFF;
// A test packet's GVSP header; the pattern follows it.
constexpr size_t kTestPacketHeaderSize = 8;

// Byte i of the test pattern that follows the header of a test packet.
class TestPacketPattern {
public:
    uint8_t Next() {
        const uint8_t byte = static_cast<uint8_t>(state_);
        state_ = static_cast<uint16_t>((state_ >> 1) ^ ((state_ & 1) ? 0x8016 : 0));
        return byte;
    }

private:
    uint16_t state_ = 0xFFFF;
};

// True when `bytes` after the header follow the test pattern.
bool FollowsTestPacketPattern(const uint8_t* bytes, size_t length);

}  // namespace GxImp

// Probes the candidates in the order given on stream channel `streamChannelIndex` and
// writes the largest size that passed to `bestSize`: the size the camera accepted for it,
// which a camera may have clamped. A size passes when one of a few test packets fired for
// it arrives whole within `receiveTimeoutMs`, so that one lost test packet does not take a
// size that the path carries for too large. The channel's packet size register is left at that
// size (or at what it held when nothing passed), with its other setting bits kept.
// GX_S_FALSE when no candidate passed or none is worth probing.
GxStatus GxDetectPacketSize(Gx::ControlChannel* channel, uint32_t receiveTimeoutMs, uint32_t streamChannelIndex,
                            uint32_t candidateCount, const uint16_t* candidates, const sockaddr* adapterAddress,
                            const sockaddr* deviceAddress, uint16_t* bestSize);
