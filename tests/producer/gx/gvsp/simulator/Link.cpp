/*
 * Decides each datagram's fate on the link from camera to host: when it arrives, and why it is
 * dropped if it is. Each random choice hashes the scenario seed, a stream tag and the datagram's
 * own index, so a packet's fate does not depend on what else happens in the run. First sendings
 * can be reordered, lost at random, lost in scripted bursts, lost with their frame or lost in
 * outages. Answers can only be lost or fall into outages.
 */
#include "Link.h"

#include "Random.h"

#include <algorithm>

namespace gvspsim {

namespace {

// Separate tags keep the loss, reorder and answer-loss draws for one index independent of each
// other.
enum Stream : uint64_t { kLossStream = 1, kReorderStream, kAnswerLossStream };

}  // namespace

const char* DropReasonName(DropReason reason) {
    switch (reason) {
    case DropReason::None:
        return "none";
    case DropReason::Loss:
        return "lost";
    case DropReason::Burst:
        return "lost in a burst";
    case DropReason::FrameLoss:
        return "lost with its frame";
    case DropReason::Outage:
        return "link outage";
    case DropReason::AnswerLoss:
        return "answer lost";
    case DropReason::SocketFull:
        return "socket full";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

bool Link::InOutage(Micros t) const {
    for (const Window& w : scenario_.habits.outages)
        if (w.Holds(t))
            return true;
    return false;
}

bool Link::LostWithFrame(const ScheduledBlock& block, uint32_t packetId) const {
    const std::vector<FrameLoss>& losses = scenario_.habits.frameLosses;
    // Relies on frameLosses being sorted by frame; this finds the first entry for the block's
    // frame, and several entries may follow.
    const auto first = std::lower_bound(losses.begin(), losses.end(), block.frame,
                                        [](const FrameLoss& f, uint32_t frame) { return f.frame < frame; });
    const uint32_t trailer = scenario_.camera.geometry.TrailerId();
    for (auto f = first; f != losses.end() && f->frame == block.frame; ++f) {
        switch (f->kind) {
        case FrameLossKind::Whole:
            return true;
        case FrameLossKind::Tail:
            // Example: with trailer id 10 and tailPayloads 3, ids 7 to 10 are lost, which are the
            // last three payloads and the trailer.
            if (packetId + f->tailPayloads >= trailer)
                return true;
            break;
        case FrameLossKind::Leader:
            if (packetId == 0)
                return true;
            break;
        case FrameLossKind::Trailer:
            if (packetId == trailer)
                return true;
            break;
        }
    }
    return false;
}

Fate Link::FirstSending(const ScheduledBlock& block, uint32_t packetId, Micros departure) const {
    const Habits& h = scenario_.habits;
    // This is the packet's index across the whole run, not within the block, so bursts and hashes
    // address it alone.
    const uint64_t packet = block.firstPacket + packetId;
    Fate fate;
    fate.arrival = departure + kWireDelay;
    if (h.reorder > 0 && Unit(Hash(scenario_.seed, kReorderStream, packet)) < h.reorder)
        fate.arrival += scenario_.camera.sendingSpacing * 3 / 2 + 1;
    // Each later check overwrites drop, so the reason recorded follows the order Outage,
    // FrameLoss, Burst, Loss.
    if (h.loss > 0 && Unit(Hash(scenario_.seed, kLossStream, packet)) < h.loss)
        fate.drop = DropReason::Loss;
    for (const PacketBurst& b : h.bursts)
        if (packet >= b.firstPacket && packet < b.firstPacket + b.count)
            fate.drop = DropReason::Burst;
    if (LostWithFrame(block, packetId))
        fate.drop = DropReason::FrameLoss;
    // The outage check uses the arrival time, which already includes any reorder delay.
    if (InOutage(fate.arrival))
        fate.drop = DropReason::Outage;
    return fate;
}

Fate Link::AnswerSending(uint64_t answer, Micros departure) const {
    Fate fate;
    fate.arrival = departure + kWireDelay;
    // Hashed on the answer's count rather than a packet index, under its own stream.
    if (scenario_.habits.answerLoss > 0 &&
        Unit(Hash(scenario_.seed, kAnswerLossStream, answer)) < scenario_.habits.answerLoss)
        fate.drop = DropReason::AnswerLoss;
    if (InOutage(fate.arrival))
        fate.drop = DropReason::Outage;
    return fate;
}

}  // namespace gvspsim
