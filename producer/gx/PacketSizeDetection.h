// Finding the largest GVSP packet size that reaches the host unfragmented: the camera
// fires test packets of candidate sizes at a probe socket, with do-not-fragment set.
#pragma once

#include "gx/ControlChannel.h"
#include "gx/GxStatus.h"

#include <cstdint>
#include <sys/socket.h>

// Tries the candidates in order and stops at the first that does not arrive intact.
// `best` receives the largest size that passed, as the camera accepted it (the camera may
// round a candidate); 0 when none did. GX_S_OK when one passed, GX_S_FALSE when none did
// or nothing could be tried, an error when the camera could not be driven. The packet size
// register is restored afterwards (to the best size when one passed).
GxStatus GxDetectPacketSize(Gx::ControlChannel* channel, uint32_t receiveTimeoutMs, uint32_t streamChannelIndex,
                            uint32_t candidateCount, const uint16_t* candidates, const sockaddr* adapterAddress,
                            const sockaddr* deviceAddress, uint16_t* best);

namespace GxImp {

// The bytes a test packet carries behind its 8-byte header: the low bytes of the sequence
// K0 = 0xFFFF, K(i+1) = (K(i) >> 1) ^ (K(i) & 1 ? 0x8016 : 0).
void FillTestPacketPattern(uint8_t* bytes, size_t count);

}  // namespace GxImp
