// How the camera streams: what starts it, how fast, how much it keeps for resends, and the
// largest packet it sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "GvspConstants.h"

namespace camsim {

enum class StreamStart {
    // Streams while the host has the stream channel open (SCP and SCDA set).
    Channel,
    // Streams while the channel is open and the acquisition runs (AcquisitionStart until
    // AcquisitionStop).
    Acquisition,
};

struct StreamSettings {
    // nullopt: the camera kind decides (generic: Channel, Nivra: Acquisition).
    std::optional<StreamStart> start;
    // Frames per second; 0 sends each frame as soon as the previous one is out.
    double frameRate = 30.0;
    // Blocks kept for PACKETRESEND; older blocks are answered PACKET_UNAVAILABLE.
    std::size_t resendHistory = 16;
    // SCPS writes are clamped to this size (a camera that cannot send larger packets).
    std::uint32_t maxPacketSize = gvsp::kMaximumPacketSize;
    // The generic camera's Width and Height at power-up (0 keeps the defaults).
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

}  // namespace camsim
