// One received packet that passed validation, and the two steps of the packet path that
// share it: following the camera's stream (which packets may move it, which wait) and
// taking a packet into its buffer. Both run under the stream's packet lock.
#pragma once

#include "gx/gvsp/GvspHeader.h"
#include "gx/gvsp/GvspStream.h"

#include <cstdint>

struct GvspStream;

namespace GvspImp {

struct Packet {
    PacketHeader header;
    const uint8_t* payload;
    uint32_t length;
};

// Holds the packet, takes it, or takes a held one and then it (GvspStreamFollower.cpp).
void FollowPacket(GvspStream* stream, const Packet& packet, GvspCopyFunction copy, uint32_t now);
// Window, resends, buffer lookup and storage (GvspPacketPath.cpp).
void AcceptPacket(GvspStream* stream, const Packet& packet, GvspCopyFunction copy, uint32_t now);

}  // namespace GvspImp
