// One GVSP datagram on its way to the host: what it says and whose bytes it carries. Its
// bytes are made only when the receiver reads it.
#pragma once

#include "BlockContent.h"
#include "GvspConstants.h"

#include <cstddef>
#include <cstdint>

namespace gvspsim {

enum class Origin : uint8_t {
    Camera,        // the camera's first sending of a packet
    Answer,        // the camera's answer to a resend request
    Refusal,       // the camera's PACKET_UNAVAILABLE for a block it does not hold
    Forged,        // a forged packet
    ForgedAnswer,  // a forged answer to the host's request
    Replay,        // one of the camera's earlier datagrams sent again by the forger
};

const char* OriginName(Origin origin);
// Forged and forged answers carry bytes of their own; a replay carries the camera's.
inline bool CarriesForgedBytes(Origin origin) {
    return origin == Origin::Forged || origin == Origin::ForgedAnswer;
}

constexpr uint16_t kStatusSuccess = camsim::gvsp::status::kSuccess;
constexpr uint16_t kStatusResent = camsim::gvsp::status::kPacketResend;
constexpr uint16_t kStatusUnavailable = camsim::gvsp::status::kPacketUnavailable;

struct Datagram {
    uint64_t blockId = 0;
    uint32_t packetId = 0;
    uint16_t status = kStatusSuccess;
    uint8_t format = 0;
    uint16_t length = 0;  // payload bytes after the header
    Origin origin = Origin::Camera;
    uint32_t run = 0;          // the camera run whose bytes these are, or differ from
    int32_t cameraBlock = -1;  // the camera's block in the schedule, for its own packets
    int32_t forgedEvent = -1;  // the scenario's forged event that sent it
};

constexpr size_t kLargestDatagram = camsim::gvsp::kExtendedHeaderSize + 64;

// Writes the datagram's header (8 bytes, 20 with extended ids) and payload; returns the
// header's size.
size_t RenderDatagram(const Datagram& datagram, bool extendedIds, uint64_t seed, uint8_t* out);

}  // namespace gvspsim
