/*
 * Names each origin for logs and renders a datagram into bytes: the header encoded from its
 * fields, then payload bytes drawn from its packet key, forged or the camera's as its origin says.
 */
#include "Datagram.h"

#include "GvspEncoder.h"

#include <cstring>
#include <vector>

namespace gvspsim {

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
    std::vector<uint8_t> bytes;
    // Room for the largest header, the one with extended ids.
    bytes.reserve(camsim::gvsp::kExtendedHeaderSize);
    camsim::ByteWriter header(std::move(bytes));
    camsim::gvsp::EncodeHeader(header,
                               {datagram.status, datagram.blockId, datagram.format, datagram.packetId, extendedIds});
    const size_t headerSize = header.Data().size();
    std::memcpy(out, header.Data().data(), headerSize);
    // The payload goes right after the header; the same seed, run, block and packet give the same
    // bytes, so a judge can check a delivered frame against them.
    FillPacketBytes(PacketKey(seed, datagram.run, datagram.blockId, datagram.packetId),
                    CarriesForgedBytes(datagram.origin), out + headerSize, datagram.length);
    return headerSize;
}

}  // namespace gvspsim
