/*
 * Writes a scenario as readable text: the seed, kind and traits, the camera, receiver and consumer
 * setup, the schedule with its runs, then one line per habit and per forged event. The small name
 * functions turn enum values into words and fall back to "?" for values outside their cases.
 * Seconds prints microseconds as seconds, and Slot adds the time the camera began a frame. The
 * printer only reads the Scenario; it needs the schedule built, because it reads the first and
 * last block.
 */
#include "Scenario.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <string>

namespace gvspsim {

namespace {

const char* FrameLossName(FrameLossKind kind) {
    switch (kind) {
    case FrameLossKind::Whole:
        return "whole";
    case FrameLossKind::Tail:
        return "tail";
    case FrameLossKind::Leader:
        return "leader";
    case FrameLossKind::Trailer:
        return "trailer";
    }
    return "?";
}

const char* RestartName(RestartKind kind) {
    switch (kind) {
    case RestartKind::AtBoundary:
        return "at a frame boundary";
    case RestartKind::MidFrame:
        return "mid-frame";
    case RestartKind::AfterOneFrame:
        return "and again after one frame";
    }
    return "?";
}

const char* ForgeKindName(ForgeKind kind) {
    switch (kind) {
    case ForgeKind::AheadNear:
        return "ahead-near";
    case ForgeKind::AheadFar:
        return "ahead-far";
    case ForgeKind::WholeBlockAhead:
        return "whole-block-ahead";
    case ForgeKind::AcrossBoundary:
        return "across-boundary";
    case ForgeKind::Behind:
        return "behind";
    case ForgeKind::Replay:
        return "replay";
    case ForgeKind::RestartLeader:
        return "restart-leader";
    case ForgeKind::AfterTrailer:
        return "after-trailer";
    case ForgeKind::Answers:
        return "answers";
    }
    return "?";
}

const char* ShapeName(ForgeShape shape) {
    switch (shape) {
    case ForgeShape::Payloads:
        return "payloads";
    case ForgeShape::Leader:
        return "leader";
    case ForgeShape::Trailer:
        return "trailer";
    case ForgeShape::LeaderAndTrailer:
        return "leader+trailer";
    case ForgeShape::Pair:
        return "pair";
    case ForgeShape::ShortRun:
        return "short run";
    case ForgeShape::WholeBlock:
        return "whole block";
    case ForgeShape::TrailerThenLeader:
        return "trailer then next leader";
    case ForgeShape::TwoWholeBlocks:
        return "two whole blocks";
    }
    return "?";
}

// Six decimals keep microsecond resolution: 1500 prints as "0.001500 s".
std::string Seconds(Micros t) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(6) << static_cast<double>(t) / kSecond << " s";
    return out.str();
}

// A frame slot with the time the camera began sending in it.
std::string Slot(const Scenario& s, uint32_t frame) {
    std::ostringstream out;
    out << "slot " << frame;
    // Searches linearly for the first block of that frame; a frame with no scheduled block prints
    // its number only.
    const auto block = std::find_if(s.blocks.begin(), s.blocks.end(),
                                    [frame](const ScheduledBlock& b) { return b.frame == frame; });
    if (block != s.blocks.end())
        out << " (" << Seconds(block->start) << ")";
    return out.str();
}

}  // namespace

void PrintScenario(const Scenario& s, std::ostream& out) {
    const CameraSetup& c = s.camera;
    const FrameGeometry& g = c.geometry;
    out << "scenario seed " << s.seed << " (" << KindName(s.kind);
    // Tests every trait id below kTraitCount and names each one set.
    for (uint8_t t = 0; t < kTraitCount; ++t)
        if (s.Has(static_cast<Trait>(t)))
            out << ", " << TraitName(static_cast<Trait>(t));
    out << ")\n";
    // The status goes out as four zero-padded hex digits; the base and fill are reset afterwards
    // so later numbers print normally.
    out << "  camera: " << c.framesPerSecond << " frames/s, " << (c.extendedIds ? "extended" : "standard")
        << " ids from " << c.firstBlockId << ", " << g.payloadPackets << " payload packets of " << g.bytesPerPacket
        << " bytes (last " << g.lastPacketBytes << "), leader " << g.leaderBytes << ", trailer " << g.trailerBytes
        << " bytes; keeps " << c.historyBlocks << " blocks; answers after " << c.answerLatency << " us with status 0x"
        << std::hex << std::setw(4) << std::setfill('0') << c.resendStatus << std::dec << std::setfill(' ')
        << "; " << c.linkTime << " us per packet";
    // Spacing is shown only when pacing changed it from the link time.
    if (c.sendingSpacing != c.linkTime)
        out << ", first sendings paced " << c.sendingSpacing << " us apart";
    out << "\n";
    out << "  receiver: socket of " << s.receiver.socketCapacity << " datagrams, reads " << s.receiver.wakeLatency
        << " us after a datagram";
    if (s.receiver.longestLateness > 0)
        out << ", or up to " << Seconds(s.receiver.longestLateness) << " late";
    out << "; library clock starts at " << s.clockStartMs << " ms\n";
    const ConsumerSetup& consumer = s.consumer;
    // The consumer line appears only when some hold is set.
    if (consumer.holdEach > 0 || consumer.holdLongChance > 0 || !consumer.holdsAll.empty()) {
        out << "  consumer: keeps each buffer " << Seconds(consumer.holdEach);
        if (consumer.holdLongChance > 0)
            out << ", " << consumer.holdLongChance * 100 << " % of them " << Seconds(consumer.holdLong);
        for (const Window& w : consumer.holdsAll)
            out << "; queues none from " << Seconds(w.start) << " for " << Seconds(w.length);
        out << "\n";
    }
    // front() and back() need at least one scheduled block.
    out << "  schedule: " << s.blocks.size() << " blocks from " << Seconds(s.blocks.front().start) << " to "
        << Seconds(s.blocks.back().start) << ", end " << Seconds(s.end) << "; runs:";
    // Runs are numbered from 1. For each run, the first block whose run field matches supplies the
    // id it started from, when one exists.
    for (size_t r = 0; r < s.runStarts.size(); ++r) {
        const auto first = std::find_if(s.blocks.begin(), s.blocks.end(),
                                        [&](const ScheduledBlock& b) { return b.run == r + 1; });
        out << " " << r + 1 << " from " << Seconds(s.runStarts[r]);
        if (first != s.blocks.end())
            out << " (block " << first->id << ")";
    }
    out << "\n";
    const Habits& h = s.habits;
    if (!h.Any())
        out << "  habits: none\n";
    if (h.loss > 0)
        out << "  habit: random loss " << h.loss * 100 << " % of first sendings\n";
    for (const PacketBurst& b : h.bursts)
        out << "  habit: " << b.count << " packets lost from first sending " << b.firstPacket << "\n";
    // Frame losses print in slot order because the habit lists are sorted.
    for (const FrameLoss& f : h.frameLosses) {
        out << "  habit: frame " << Slot(s, f.frame) << " loses its " << FrameLossName(f.kind);
        if (f.kind == FrameLossKind::Tail)
            out << " (" << f.tailPayloads << " payloads and the trailer)";
        out << "\n";
    }
    if (h.answerLoss > 0)
        out << "  habit: answers lost " << h.answerLoss * 100 << " %\n";
    for (const Skip& k : h.skips)
        out << "  habit: ids jump by " << k.jump << " before " << Slot(s, k.frame) << "\n";
    // The packet count is shown only for mid-frame restarts, though every restart carries one.
    for (const Restart& r : h.restarts) {
        out << "  habit: restart " << RestartName(r.kind) << " at " << Slot(s, r.frame);
        if (r.kind == RestartKind::MidFrame)
            out << " after " << r.packetsSent << " packets";
        out << "\n";
    }
    for (const Pause& p : h.pauses)
        out << "  habit: pause of " << Seconds(p.length) << " before " << Slot(s, p.frame) << "\n";
    for (const Window& w : h.outages)
        out << "  habit: link outage " << Seconds(w.start) << " for " << Seconds(w.length) << "\n";
    for (const Window& w : h.stalls)
        out << "  habit: receiver stall " << Seconds(w.start) << " for " << Seconds(w.length) << "\n";
    if (h.reorder > 0)
        out << "  habit: reordering " << h.reorder * 100 << " %\n";
    // Each forged event prints its kind and then kind-specific detail: a "+" offset for the ahead
    // and boundary kinds, "-" for Behind, age and span for Replay, copies, shape or request count.
    for (size_t i = 0; i < s.forgery.size(); ++i) {
        const ForgedEvent& e = s.forgery[i];
        out << "  forged event " << i << " at " << Seconds(e.time) << ": " << ForgeKindName(e.kind);
        switch (e.kind) {
        case ForgeKind::AheadNear:
        case ForgeKind::AheadFar:
        case ForgeKind::WholeBlockAhead:
        case ForgeKind::AcrossBoundary:
            out << " +" << e.offset << " " << ShapeName(e.shape);
            break;
        case ForgeKind::Behind:
            out << " -" << e.offset << " " << ShapeName(e.shape);
            break;
        case ForgeKind::Replay:
            out << " of " << Seconds(e.replaySpan) << " sent " << Seconds(e.replayAge) << " before";
            break;
        case ForgeKind::RestartLeader:
            out << " x" << e.copies;
            break;
        case ForgeKind::AfterTrailer:
            out << " " << ShapeName(e.shape);
            break;
        case ForgeKind::Answers:
            out << " to the next " << e.requests << " requests";
            break;
        }
        // Packet ids follow for any kind that has them; a ShortRun lists its start id and length
        // this way.
        if (!e.packetIds.empty()) {
            out << " packets";
            for (uint32_t id : e.packetIds)
                out << " " << id;
        }
        // The repeat detail appears only for repeating whole blocks.
        if (e.repeatEvery > 0)
            out << ", every " << e.repeatEvery << " us for " << Seconds(e.repeatFor);
        out << "\n";
    }
}

}  // namespace gvspsim
