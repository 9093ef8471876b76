#include "Datagram.h"

#include <cstring>

namespace gvspsim {

namespace {

void PutBigEndian(uint8_t* out, uint64_t value, size_t count) {
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * (count - 1 - i)));
}

}  // namespace

const char* OriginName(Origin origin) {
    switch (origin) {
    case Origin::Camera:
        return "camera";
    case Origin::Answer:
        return "answer";
    case Origin::Refusal:
        return "refusal";
    case Origin::Forged:
        return "forged";
    case Origin::ForgedAnswer:
        return "forged-answer";
    case Origin::Replay:
        return "replay";
    }
    return "?";
}

size_t RenderDatagram(const Datagram& datagram, bool extendedIds, uint64_t seed, uint8_t* out) {
    const size_t headerSize = extendedIds ? 20 : 8;
    std::memset(out, 0, headerSize);
    PutBigEndian(out, datagram.status, 2);
    out[4] = static_cast<uint8_t>(datagram.format | (extendedIds ? 0x80 : 0));
    if (extendedIds) {
        PutBigEndian(out + 8, datagram.blockId, 8);
        PutBigEndian(out + 16, datagram.packetId, 4);
    } else {
        PutBigEndian(out + 2, datagram.blockId, 2);
        PutBigEndian(out + 5, datagram.packetId, 3);
    }
    FillPacketBytes(PacketKey(seed, datagram.run, datagram.blockId, datagram.packetId), datagram.forgedBytes,
                    out + headerSize, datagram.length);
    return headerSize;
}

}  // namespace gvspsim
