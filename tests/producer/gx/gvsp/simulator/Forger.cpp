/*
 * Turns each forged event of the scenario into datagrams handed to the inject callback with their
 * arrival times, placed relative to the camera's latest block when the event fires. Start queues
 * one Forge event per scenario entry, and the simulation then calls OnEvent with that index, which
 * picks packets by kind and shape and may reschedule itself to repeat. Answer forging keeps state
 * between calls: OnEvent arms a count of requests, and each later OnRequest spends one of them.
 * Actions are tallied in record_.forgerActions, and repeated forging adds its span to
 * record_.forgeryTime.
 */
#include "Forger.h"

#include <algorithm>

namespace gvspsim {

namespace {

// Forged answers start 5 µs after the request reaches OnRequest and follow one another 2 µs apart.
constexpr Micros kAnswerHead = 5;     // from the host's request to the first wrong answer
constexpr Micros kAnswerSpacing = 2;

}  // namespace

Forger::Forger(const Scenario& scenario, EventQueue& events, RunRecord& record, Inject inject)
    : scenario_(scenario), events_(events), record_(record), inject_(std::move(inject)) {}

void Forger::Start() {
    // The argument is the index into scenario_.forgery, which OnEvent uses to find the entry
    // again.
    for (size_t i = 0; i < scenario_.forgery.size(); ++i)
        events_.Schedule(scenario_.forgery[i].time, EventKind::Forge, i);
}

// Format and length come from the geometry for that packet id, so a forged packet has the camera's
// shape; origin and forgedEvent record which event made it.
Datagram Forger::Forge(uint64_t blockId, uint32_t packetId, uint32_t run, int32_t event) const {
    const FrameGeometry& g = scenario_.camera.geometry;
    Datagram d;
    d.blockId = blockId;
    d.packetId = packetId;
    d.format = g.FormatOf(packetId);
    d.length = static_cast<uint16_t>(g.LengthOf(packetId));
    d.origin = Origin::Forged;
    d.run = run;
    d.forgedEvent = event;
    return d;
}

// The first packet goes at `at`, and `at` grows by spacing after each, so a second call in one
// event continues the train: with at = 100 and spacing 3, two packets go at 100 and 103, and at
// ends at 106.
void Forger::SendPackets(uint64_t blockId, const std::vector<uint32_t>& packetIds, uint32_t run, int32_t event,
                         Micros spacing, Micros& at) {
    for (uint32_t id : packetIds) {
        inject_(Forge(blockId, id, run, event), at);
        at += spacing;
    }
}

// Every packet id of a block, 0 through the trailer, in order.
std::vector<uint32_t> Forger::WholeBlock() const {
    std::vector<uint32_t> ids(scenario_.camera.geometry.PacketCount());
    for (uint32_t i = 0; i < ids.size(); ++i)
        ids[i] = i;
    return ids;
}

// Re-sends the camera's own packets that departed within [now - replayAge, from + replaySpan],
// shifted so `from` lands on now: with now 50000, replayAge 10000 and replaySpan 2000, a packet
// that left at 40500 arrives at 50500.
void Forger::Replay(const ForgedEvent& e, int32_t event, Micros now) {
    const Micros from = now - e.replayAge;
    const Micros to = from + e.replaySpan;
    int64_t index = scenario_.LatestBlockAt(to);
    const Micros burst = scenario_.camera.sendingSpacing * scenario_.camera.geometry.PacketCount();
    std::vector<std::pair<Micros, Datagram>> sent;
    // Walks back from the latest block started by `to`, stopping at the first block whose whole
    // burst (sendingSpacing times PacketCount) began too early to reach `from`.
    for (; index >= 0 && scenario_.blocks[static_cast<size_t>(index)].start + burst >= from; --index) {
        const ScheduledBlock& block = scenario_.blocks[static_cast<size_t>(index)];
        for (uint32_t id = 0; id < block.packetsSent; ++id) {
            const Micros departure = scenario_.PacketDeparture(block, id);
            if (departure < from || departure > to)
                continue;
            Datagram d = Forge(block.id, id, block.run, event);
            d.origin = Origin::Replay;
            sent.emplace_back(departure, d);
        }
    }
    // Blocks were walked newest first, so sorting by departure injects them in time order.
    std::sort(sent.begin(), sent.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [departure, d] : sent)
        inject_(d, now + (departure - from));
    // One action per replay that sent anything.
    if (!sent.empty())
        ++record_.forgerActions;
}

void Forger::OnEvent(uint64_t index, Micros now) {
    const ForgedEvent& e = scenario_.forgery[index];
    const int32_t event = static_cast<int32_t>(index);
    const int64_t latest = scenario_.LatestBlockAt(now);
    // Before the camera's first block there is nothing to place the forgery against, so nothing is
    // sent or counted.
    if (latest < 0)
        return;
    const uint64_t latestId = scenario_.blocks[static_cast<size_t>(latest)].id;
    const uint32_t run = scenario_.RunAt(now);
    const BlockIds ids = scenario_.Ids();
    const uint32_t trailer = scenario_.camera.geometry.TrailerId();
    // False on the repeats WholeBlockAhead schedules for itself, so cost and time are counted once
    // per event.
    const bool firstTime = now == e.time;
    Micros at = now;
    bool sent = true;
    switch (e.kind) {
    case ForgeKind::AheadNear:
    case ForgeKind::AheadFar: {
        std::vector<uint32_t> packets = e.packetIds;
        if (e.shape == ForgeShape::Leader)
            packets = {0};
        else if (e.shape == ForgeShape::Trailer)
            packets = {trailer};
        else if (e.shape == ForgeShape::LeaderAndTrailer)
            packets = {0, trailer};
        SendPackets(ids.Advance(latestId, e.offset), packets, run, event, e.spacing, at);
        break;
    }
    case ForgeKind::WholeBlockAhead:
        SendPackets(ids.Advance(latestId, e.offset), WholeBlock(), run, event, e.spacing, at);
        // With time 1000, repeatEvery 300 and repeatFor 1000, it fires at 1000, 1300, 1600 and
        // 1900, and stops because 2200 is not below 2000.
        if (e.repeatEvery > 0 && now + e.repeatEvery < e.time + e.repeatFor)
            events_.Schedule(now + e.repeatEvery, EventKind::Forge, index);
        // The whole repeatFor is charged at the first firing, however many repeats follow.
        if (firstTime)
            record_.forgeryTime += e.repeatFor;
        break;
    case ForgeKind::AcrossBoundary: {
        const uint64_t block = ids.Advance(latestId, e.offset);
        if (e.shape == ForgeShape::TrailerThenLeader) {
            SendPackets(block, {trailer}, run, event, e.spacing, at);
            SendPackets(ids.Advance(block, 1), {0}, run, event, e.spacing, at);
        } else {
            SendPackets(block, WholeBlock(), run, event, e.spacing, at);
            SendPackets(ids.Advance(block, 1), WholeBlock(), run, event, e.spacing, at);
        }
        break;
    }
    case ForgeKind::Behind: {
        const uint64_t block = ids.Back(latestId, e.offset);
        // When Back gives 0, nothing is sent and no action is counted.
        if (block == 0) {
            sent = false;
            break;
        }
        std::vector<uint32_t> packets = e.packetIds;
        if (e.shape == ForgeShape::Pair)
            packets = {e.packetIds[0], e.packetIds[0] + 1};
        else if (e.shape == ForgeShape::ShortRun) {
            packets.clear();
            // ShortRun reads packetIds as {first, count} and stops at the trailer: {5, 3} sends 5,
            // 6, 7, and {9, 4} with trailer 10 sends 9, 10.
            for (uint32_t id = e.packetIds[0]; id <= std::min(trailer, e.packetIds[0] + e.packetIds[1] - 1); ++id)
                packets.push_back(id);
        } else if (e.shape == ForgeShape::WholeBlock)
            packets = WholeBlock();
        SendPackets(block, packets, run, event, e.spacing, at);
        break;
    }
    case ForgeKind::Replay:
        // Replay counts its own action, hence the return.
        Replay(e, event, now);
        return;
    case ForgeKind::RestartLeader:
        // e.copies leaders of block id 1, whatever the latest block is.
        SendPackets(1, std::vector<uint32_t>(e.copies, 0), run, event, e.spacing, at);
        break;
    case ForgeKind::AfterTrailer: {
        std::vector<uint32_t> packets = e.packetIds;
        if (e.shape == ForgeShape::Leader)
            packets = {0};
        else if (e.shape == ForgeShape::Pair)
            packets = {0, 1};
        SendPackets(ids.Advance(latestId, 1), packets, run, event, e.spacing, at);
        break;
    }
    case ForgeKind::Answers:
        // Arming adds up across events, and the latest Answers event labels all answers; each
        // answer is counted in OnRequest, not here.
        answersArmed_ += e.requests;
        answeringEvent_ = event;
        return;
    }
    // One action of the forger, however many datagrams or rounds it sends.
    if (sent && firstTime)
        ++record_.forgerActions;
}

void Forger::OnRequest(uint64_t blockId, uint32_t first, uint32_t last, Micros now) {
    if (answersArmed_ == 0)
        return;
    --answersArmed_;
    // Each answer is an action of its own: the forger acts when the host asks.
    ++record_.forgerActions;
    const FrameGeometry& g = scenario_.camera.geometry;
    Micros at = now + kAnswerHead;
    // Answers first..last clipped to the trailer: first 3, last 5 at now 100 inject packets 3, 4,
    // 5 arriving at 105, 107, 109.
    const uint32_t end = std::min(last, g.TrailerId());
    for (uint32_t id = first; id <= end; ++id, at += kAnswerSpacing) {
        Datagram d = Forge(blockId, id, scenario_.RunAt(now), answeringEvent_);
        d.origin = Origin::ForgedAnswer;
        d.status = scenario_.camera.resendStatus;
        inject_(d, at);
    }
}

}  // namespace gvspsim
