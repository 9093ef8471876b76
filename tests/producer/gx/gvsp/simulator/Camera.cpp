/*
 * Builds the camera's datagrams from the scenario's schedule: SendBlock puts out every packet a
 * block sends at the departure times the scenario gives, and Answer serves resend requests from
 * the blocks KeptBlock still finds. Answers and refusals share answersSentUntil_, so each one
 * leaves no earlier than the end of the one before, one link time per packet.
 */
#include "Camera.h"

#include <algorithm>

namespace gvspsim {

Datagram Camera::PacketOf(size_t index, uint32_t packetId, Origin origin) const {
    const ScheduledBlock& block = scenario_.blocks[index];
    const FrameGeometry& g = scenario_.camera.geometry;
    Datagram d;
    d.blockId = block.id;
    d.packetId = packetId;
    // Only answers carry the scenario's resend status; first sendings always say success.
    d.status = origin == Origin::Answer ? scenario_.camera.resendStatus : kStatusSuccess;
    d.format = g.FormatOf(packetId);
    d.length = static_cast<uint16_t>(g.LengthOf(packetId));
    d.origin = origin;
    d.run = block.run;
    // The schedule index lets a judge tie the packet back to the camera's block.
    d.cameraBlock = static_cast<int32_t>(index);
    return d;
}

void Camera::SendBlock(size_t index, std::vector<Sending>& out) const {
    const ScheduledBlock& block = scenario_.blocks[index];
    for (uint32_t id = 0; id < block.packetsSent; ++id)
        out.push_back({PacketOf(index, id, Origin::Camera), scenario_.PacketDeparture(block, id)});
}

int64_t Camera::KeptBlock(uint64_t blockId, Micros now) const {
    const uint32_t run = scenario_.RunAt(now);
    int64_t index = scenario_.LatestBlockAt(now);
    // Walks back from the latest block begun by `now`, at most historyBlocks of them, and stops at
    // the first block of another run, since a restart leaves nothing of the earlier run kept.
    for (uint32_t kept = 0; index >= 0 && kept < scenario_.camera.historyBlocks; --index, ++kept) {
        const ScheduledBlock& block = scenario_.blocks[static_cast<size_t>(index)];
        if (block.run != run)
            break;
        if (block.id == blockId)
            return index;
    }
    return -1;
}

void Camera::Answer(uint64_t blockId, uint32_t first, uint32_t last, Micros now, std::vector<Sending>& out) {
    const int64_t index = KeptBlock(blockId, now);
    // A request reaching a busy link waits until the earlier answers are out.
    Micros departure = std::max(now, answersSentUntil_);
    if (index < 0) {
        Datagram refusal;
        refusal.blockId = blockId;
        refusal.packetId = first;
        refusal.status = kStatusUnavailable;
        refusal.format = first == 0 ? kFormatLeader : kFormatPayload;
        refusal.origin = Origin::Refusal;
        refusal.run = scenario_.RunAt(now);
        out.push_back({refusal, departure});
        answersSentUntil_ = departure + scenario_.camera.linkTime;
        return;
    }
    const ScheduledBlock& block = scenario_.blocks[static_cast<size_t>(index)];
    const Micros sinceStart = now - block.start;
    // Only packets already sent can be resent: with a spacing of 10 and 25 since the start, ids 0
    // to 2 are sent, capped at packetsSent.
    const uint32_t sentByNow = static_cast<uint32_t>(
        std::min<Micros>(block.packetsSent, sinceStart / scenario_.camera.sendingSpacing + 1));
    // last + 1 is taken in 64 bits so a last of UINT32_MAX does not wrap; a first at or past end
    // sends nothing.
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{last} + 1, sentByNow));
    for (uint32_t id = first; id < end; ++id, departure += scenario_.camera.linkTime)
        out.push_back({PacketOf(static_cast<size_t>(index), id, Origin::Answer), departure});
    answersSentUntil_ = std::max(answersSentUntil_, departure);
}

}  // namespace gvspsim
