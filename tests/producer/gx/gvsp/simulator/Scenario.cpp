/*
 * Names the scenario kinds and traits for output, answers which run and block the camera is at at
 * a given time, and builds a scenario's schedule of blocks from its camera setup and habits.
 * BuildSchedule walks the frame slots once. It delays starts by pauses, advances the sequence by
 * skips and begins new runs at restarts. It then sets when each block leaves the camera's history
 * and when the scenario ends. RunAt and LatestBlockAt are binary searches over runStarts and
 * blocks, so both must be in time order.
 */
#include "Scenario.h"

#include <algorithm>
#include <limits>

namespace gvspsim {

namespace {

// A time later than any in a schedule, for a block whose run never ends; kept well below the
// largest Micros.
constexpr Micros kNever = std::numeric_limits<Micros>::max() / 4;

}  // namespace

const char* KindName(ScenarioKind kind) {
    switch (kind) {
    case ScenarioKind::Plain:
        return "plain";
    case ScenarioKind::Habits:
        return "habits";
    case ScenarioKind::Forged:
        return "forged";
    }
    return "?";
}

const char* TraitName(Trait trait) {
    switch (trait) {
    case Trait::ConsumerHolds:
        return "consumer-holds";
    case Trait::LateAnswers:
        return "late-answers";
    case Trait::PacedCamera:
        return "paced-camera";
    case Trait::ForgerBesideBreaks:
        return "forger-beside-breaks";
    case Trait::LateReceiver:
        return "late-receiver";
    }
    return "?";
}

bool Habits::Any() const {
    return loss > 0 || !bursts.empty() || !frameLosses.empty() || answerLoss > 0 || !skips.empty() ||
           !restarts.empty() || !pauses.empty() || !outages.empty() || !stalls.empty() || reorder > 0;
}

uint32_t Scenario::RunAt(Micros t) const {
    // Finds the first run begun after t; its index is the run number at t, and anything before the
    // second start counts as run 1. For example, with runStarts {0, 5 s}, t = 5 s gives 2 and t =
    // 4 s gives 1.
    const auto after = std::upper_bound(runStarts.begin(), runStarts.end(), t);
    return static_cast<uint32_t>(std::max<ptrdiff_t>(1, after - runStarts.begin()));
}

int64_t Scenario::LatestBlockAt(Micros t) const {
    // Finds the first block starting after t; the one before it is the latest begun, so a t equal
    // to a start counts that block and a t before every block gives -1.
    const auto after = std::upper_bound(blocks.begin(), blocks.end(), t,
                                        [](Micros time, const ScheduledBlock& b) { return time < b.start; });
    return static_cast<int64_t>(after - blocks.begin()) - 1;
}

void BuildSchedule(Scenario& s) {
    const FrameGeometry& g = s.camera.geometry;
    const BlockIds ids = s.Ids();
    const uint32_t slots = s.Slots();
    s.blocks.clear();
    // Run 1 begins at time 0, so runStarts[run - 1] exists for every block's run.
    s.runStarts.assign(1, 0);
    uint64_t seq = 0;
    Micros shift = 0;
    uint64_t packet = 0;
    bool beginAgain = false;    // the camera begins a new run with this slot
    bool runAlreadyOn = false;  // that run began where the camera cut a block
    for (uint32_t k = 0; k < slots; ++k) {
        // Pauses add up: every slot from a paused one on starts later by the sum of their lengths.
        for (const Pause& p : s.habits.pauses)
            if (p.frame == k)
                shift += p.length;
        const Micros start = kFirstSlot + Micros{k} * s.camera.Period() + shift;
        const Restart* restart = nullptr;
        // Of several restarts at one slot, the last listed applies.
        for (const Restart& r : s.habits.restarts)
            if (r.frame == k)
                restart = &r;
        // A new run resets the sequence to 0. A run begun by a MidFrame cut already pushed its
        // start, so runAlreadyOn keeps it from being pushed twice.
        if (beginAgain || (restart && restart->kind != RestartKind::MidFrame)) {
            if (!runAlreadyOn)
                s.runStarts.push_back(start);
            seq = 0;
        } else if (k > 0) {
            // Otherwise the sequence steps by 1, or by the jump of a skip at this slot (the last
            // listed if several).
            uint64_t step = 1;
            for (const Skip& skip : s.habits.skips)
                if (skip.frame == k)
                    step = skip.jump;
            seq += step;
        }
        beginAgain = false;
        runAlreadyOn = false;
        ScheduledBlock b;
        // The run number is the count of runs begun so far, so the first run is 1.
        b.run = static_cast<uint32_t>(s.runStarts.size());
        b.seq = seq;
        // Run 1 counts ids from the camera's first id; later runs count from 1.
        b.id = ids.Advance(b.run == 1 ? s.camera.firstBlockId : 1, seq);
        b.frame = k;
        b.start = start;
        b.packetsSent = g.PacketCount();
        b.firstPacket = packet;
        if (restart && restart->kind == RestartKind::AfterOneFrame)
            beginAgain = true;
        if (restart && restart->kind == RestartKind::MidFrame) {
            // The camera begins again where it cut the block; its next block opens the run.
            b.packetsSent = restart->packetsSent;
            // The new run begins when the first unsent packet of the cut block would have left:
            // with a spacing of 10 µs and 50 packets sent, that is 500 µs after the block's start.
            s.runStarts.push_back(start + s.camera.sendingSpacing * b.packetsSent);
            beginAgain = true;
            runAlreadyOn = true;
        }
        packet += b.packetsSent;
        s.blocks.push_back(b);
    }
    // Each block is forgotten at its run's end or when `historyBlocks` newer ones have begun.
    for (size_t i = 0; i < s.blocks.size(); ++i) {
        ScheduledBlock& b = s.blocks[i];
        // History ends at the next run's start, or never for the last run. It ends earlier if the
        // block historyBlocks later is in the same run: with historyBlocks 3, block 0 is forgotten
        // when block 3 starts.
        b.historyEnd = b.run < s.runStarts.size() ? s.runStarts[b.run] : kNever;
        const size_t later = i + s.camera.historyBlocks;
        if (later < s.blocks.size() && s.blocks[later].run == b.run)
            b.historyEnd = std::min(b.historyEnd, s.blocks[later].start);
    }
    // The scenario ends settle after the time one spacing past the last block's final sent packet.
    const ScheduledBlock& last = s.blocks.back();
    s.end = s.PacketDeparture(last, last.packetsSent) + s.settle;
}

}  // namespace gvspsim
