#include "Scenario.h"

#include "Datagram.h"
#include "Random.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>

namespace gvspsim {

namespace {

constexpr Micros kFirstSlot = kMillisecond;
constexpr Micros kNever = std::numeric_limits<Micros>::max() / 4;

uint32_t SlotCount(const Scenario& s) {
    return static_cast<uint32_t>((s.streamLength + s.camera.Period() - 1) / s.camera.Period());
}

CameraSetup MakeCamera(Random& rng) {
    static const uint32_t kRates[] = {2, 5, 10, 30, 96, 200};
    CameraSetup c;
    c.framesPerSecond = rng.Pick(kRates);
    c.extendedIds = rng.Chance(0.3);
    const double where = rng.Real(0, 1);
    if (c.extendedIds)
        c.firstBlockId = where < 0.4 ? 1 : where < 0.7 ? (uint64_t{1} << 32) - rng.Range(0u, 12u)
                                                         : rng.Range(uint64_t{1}, uint64_t{1} << 40);
    else
        c.firstBlockId = where < 0.4 ? 1 : where < 0.7 ? 0xFFFF - rng.Range(0u, 12u) : rng.Range(1u, 0xFFFFu);
    c.historyBlocks = rng.Range(6u, 16u);
    c.answerLatency = rng.Range(int64_t{100}, int64_t{10 * kMillisecond});
    c.resendStatus = rng.Chance(0.5) ? kStatusResent : kStatusSuccess;
    c.linkTime = rng.Range(int64_t{5}, int64_t{50});
    FrameGeometry& g = c.geometry;
    g.payloadPackets = rng.Range(3u, 40u);
    g.bytesPerPacket = rng.Range(16u, 64u);
    g.lastPacketBytes = rng.Range(1u, g.bytesPerPacket);
    g.leaderBytes = rng.Range(8u, g.bytesPerPacket);
    g.trailerBytes = rng.Range(8u, g.bytesPerPacket);
    return c;
}

Micros SecondsBetween(Random& rng, double low, double high) {
    return static_cast<Micros>(rng.Real(low, high) * kSecond);
}

// Some habits, at least one.
Habits MakeHabits(Random& rng, const Scenario& s) {
    const uint32_t slots = SlotCount(s);
    const uint64_t packets = uint64_t{slots} * s.camera.geometry.PacketCount();
    const uint32_t payloads = s.camera.geometry.payloadPackets;
    Habits h;
    while (!h.Any()) {
        if (rng.Chance(0.35))
            h.loss = rng.Real(0, 0.05);
        if (rng.Chance(0.25))
            for (uint32_t n = rng.Range(1u, 4u); n > 0; --n)
                h.bursts.push_back({rng.Range(uint64_t{0}, packets - 1), rng.Range(2u, 30u)});
        const auto frameLosses = [&](double chance, FrameLossKind kind, uint32_t most) {
            if (!rng.Chance(chance))
                return;
            for (uint32_t n = rng.Range(1u, most); n > 0; --n) {
                const uint32_t frame = rng.Range(0u, slots - 1);
                const uint32_t run = kind == FrameLossKind::Whole ? rng.Range(1u, 3u) : 1;
                for (uint32_t i = 0; i < run && frame + i < slots; ++i)
                    h.frameLosses.push_back({frame + i, kind, rng.Range(1u, payloads - 1)});
            }
        };
        frameLosses(0.25, FrameLossKind::Whole, 4);
        frameLosses(0.25, FrameLossKind::Tail, 4);
        frameLosses(0.2, FrameLossKind::Leader, 3);
        frameLosses(0.2, FrameLossKind::Trailer, 3);
        if (rng.Chance(0.15))
            h.answerLoss = rng.Real(0.01, 0.05);
        if (rng.Chance(0.2))
            for (uint32_t n = rng.Range(1u, 3u); n > 0; --n)
                h.skips.push_back({rng.Range(1u, slots - 1), rng.Range(2u, 300u)});
        if (rng.Chance(0.2))
            for (uint32_t n = rng.Range(1u, 2u); n > 0; --n) {
                static const RestartKind kKinds[] = {RestartKind::AtBoundary, RestartKind::MidFrame,
                                                     RestartKind::AfterOneFrame};
                const RestartKind kind = rng.Pick(kKinds);
                const uint32_t frame = rng.Range(1u, slots - 1);
                h.restarts.push_back({frame, kind, rng.Range(1u, s.camera.geometry.PacketCount() - 1)});
            }
        if (rng.Chance(0.2))
            for (uint32_t n = rng.Range(1u, 2u); n > 0; --n)
                h.pauses.push_back({rng.Range(1u, slots - 1), SecondsBetween(rng, 0.1, 3)});
        Micros pauses = 0;
        for (const Pause& p : h.pauses)
            pauses += p.length;
        const Micros streaming = kFirstSlot + s.streamLength + pauses;
        if (rng.Chance(0.2))
            for (uint32_t n = rng.Range(1u, 2u); n > 0; --n)
                h.outages.push_back({rng.Range(int64_t{0}, streaming), SecondsBetween(rng, 0.1, 3)});
        if (rng.Chance(0.25))
            for (uint32_t n = rng.Range(1u, 5u); n > 0; --n)
                h.stalls.push_back(
                    {rng.Range(int64_t{0}, streaming), rng.Range(10 * kMillisecond, 100 * kMillisecond)});
        if (rng.Chance(0.1))
            h.reorder = rng.Real(0.001, 0.01);
    }
    const auto byFrame = [](const auto& a, const auto& b) { return a.frame < b.frame; };
    std::sort(h.frameLosses.begin(), h.frameLosses.end(), byFrame);
    std::sort(h.skips.begin(), h.skips.end(), byFrame);
    std::sort(h.restarts.begin(), h.restarts.end(), byFrame);
    std::sort(h.pauses.begin(), h.pauses.end(), byFrame);
    const auto byStart = [](const Window& a, const Window& b) { return a.start < b.start; };
    std::sort(h.outages.begin(), h.outages.end(), byStart);
    std::sort(h.stalls.begin(), h.stalls.end(), byStart);
    return h;
}

uint64_t FarOffset(Random& rng) {
    return static_cast<uint64_t>(std::exp(rng.Real(std::log(6.0), std::log(1000000.0))));
}

std::vector<uint32_t> SomePayloadIds(Random& rng, const FrameGeometry& g, uint32_t most) {
    std::vector<uint32_t> ids;
    for (uint32_t n = rng.Range(1u, most); n > 0; --n)
        ids.push_back(rng.Range(1u, g.payloadPackets));
    return ids;
}

ForgedEvent MakeForgedEvent(Random& rng, const Scenario& s) {
    static const ForgeKind kKinds[] = {ForgeKind::AheadNear,     ForgeKind::AheadFar,      ForgeKind::WholeBlockAhead,
                                       ForgeKind::AcrossBoundary, ForgeKind::Behind,        ForgeKind::Replay,
                                       ForgeKind::RestartLeader,  ForgeKind::AfterTrailer, ForgeKind::Answers};
    const FrameGeometry& g = s.camera.geometry;
    ForgedEvent e;
    e.kind = rng.Pick(kKinds);
    e.spacing = rng.Range(int64_t{2}, int64_t{20});
    switch (e.kind) {
    case ForgeKind::AheadNear:
    case ForgeKind::AheadFar: {
        e.offset = e.kind == ForgeKind::AheadNear ? rng.Range(uint64_t{2}, uint64_t{5}) : FarOffset(rng);
        static const ForgeShape kShapes[] = {ForgeShape::Payloads, ForgeShape::Leader, ForgeShape::Trailer,
                                             ForgeShape::LeaderAndTrailer};
        e.shape = rng.Pick(kShapes);
        if (e.shape == ForgeShape::Payloads)
            e.packetIds = SomePayloadIds(rng, g, 3);
        break;
    }
    case ForgeKind::WholeBlockAhead:
        e.shape = ForgeShape::WholeBlock;
        e.offset = rng.Chance(0.5) ? rng.Range(uint64_t{2}, uint64_t{5}) : FarOffset(rng);
        if (rng.Chance(0.5)) {
            e.repeatEvery = kMillisecond;
            e.repeatFor = rng.Range(10 * kMillisecond, 300 * kMillisecond);
        }
        break;
    case ForgeKind::AcrossBoundary:
        e.shape = rng.Chance(0.5) ? ForgeShape::TrailerThenLeader : ForgeShape::TwoWholeBlocks;
        e.offset = rng.Chance(0.7) ? rng.Range(uint64_t{1}, uint64_t{5}) : FarOffset(rng);
        break;
    case ForgeKind::Behind: {
        e.offset = rng.Range(uint64_t{2}, uint64_t{40});
        static const ForgeShape kShapes[] = {ForgeShape::Payloads, ForgeShape::Pair, ForgeShape::ShortRun,
                                             ForgeShape::WholeBlock};
        e.shape = rng.Pick(kShapes);
        if (e.shape == ForgeShape::Payloads)
            e.packetIds = SomePayloadIds(rng, g, 1);
        else if (e.shape == ForgeShape::Pair)
            e.packetIds = {rng.Range(0u, g.TrailerId() - 1)};
        else if (e.shape == ForgeShape::ShortRun)
            e.packetIds = {rng.Range(0u, g.TrailerId()), rng.Range(3u, 6u)};
        break;
    }
    case ForgeKind::Replay:
        e.replayAge = SecondsBetween(rng, 0.5, 1.5);
        e.replaySpan = rng.Range(kMillisecond, 20 * kMillisecond);
        break;
    case ForgeKind::RestartLeader:
        e.shape = ForgeShape::Leader;
        e.copies = rng.Range(1u, 3u);
        break;
    case ForgeKind::AfterTrailer: {
        static const ForgeShape kShapes[] = {ForgeShape::Leader, ForgeShape::Payloads, ForgeShape::Pair};
        e.shape = rng.Pick(kShapes);
        if (e.shape == ForgeShape::Payloads)
            e.packetIds = SomePayloadIds(rng, g, 2);
        else if (e.shape == ForgeShape::Pair)
            e.packetIds = {0};
        break;
    }
    case ForgeKind::Answers:
        e.requests = rng.Range(1u, 3u);
        break;
    }
    // When: inside one of the camera's bursts or in the pause after it.
    const std::vector<ScheduledBlock>& blocks = s.blocks;
    size_t first = 0;
    if (e.kind == ForgeKind::Replay) {
        const Micros earliest = e.replayAge + e.replaySpan + kMillisecond;
        while (first < blocks.size() && blocks[first].start < earliest)
            ++first;
        if (first == blocks.size()) {
            e.kind = ForgeKind::RestartLeader;
            e.shape = ForgeShape::Leader;
            first = 0;
        }
    }
    const size_t index = rng.Range(uint64_t{first}, uint64_t{blocks.size() - 1});
    const ScheduledBlock& block = blocks[index];
    const Micros burstEnd = block.start + s.camera.linkTime * block.packetsSent;
    const Micros nextStart = index + 1 < blocks.size() ? blocks[index + 1].start : burstEnd + s.camera.Period();
    if (e.kind == ForgeKind::AfterTrailer) {
        if (block.packetsSent == g.PacketCount())
            e.time = s.PacketDeparture(block, g.TrailerId()) + kWireDelay + rng.Range(int64_t{1}, int64_t{5});
        else
            e.time = burstEnd + kWireDelay + 1;
    } else if (rng.Chance(0.5)) {
        e.time = block.start + rng.Range(int64_t{0}, burstEnd - block.start);
    } else {
        e.time = burstEnd + rng.Range(int64_t{0}, std::max<Micros>(0, nextStart - burstEnd - 1));
    }
    return e;
}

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

std::string Seconds(Micros t) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(6) << static_cast<double>(t) / kSecond << " s";
    return out.str();
}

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

bool Habits::Any() const {
    return loss > 0 || !bursts.empty() || !frameLosses.empty() || answerLoss > 0 || !skips.empty() ||
           !restarts.empty() || !pauses.empty() || !outages.empty() || !stalls.empty() || reorder > 0;
}

uint32_t Scenario::RunAt(Micros t) const {
    const auto after = std::upper_bound(runStarts.begin(), runStarts.end(), t);
    return static_cast<uint32_t>(std::max<ptrdiff_t>(1, after - runStarts.begin()));
}

int64_t Scenario::LatestBlockAt(Micros t) const {
    const auto after = std::upper_bound(blocks.begin(), blocks.end(), t,
                                        [](Micros time, const ScheduledBlock& b) { return time < b.start; });
    return static_cast<int64_t>(after - blocks.begin()) - 1;
}

void BuildSchedule(Scenario& s) {
    const FrameGeometry& g = s.camera.geometry;
    const BlockIds ids = s.Ids();
    const uint32_t slots = SlotCount(s);
    s.blocks.clear();
    s.runStarts.assign(1, 0);
    uint64_t seq = 0;
    Micros shift = 0;
    uint64_t packet = 0;
    bool beginAgain = false;    // the camera begins a new run with this slot
    bool runAlreadyOn = false;  // that run began where the camera cut a block
    for (uint32_t k = 0; k < slots; ++k) {
        for (const Pause& p : s.habits.pauses)
            if (p.frame == k)
                shift += p.length;
        const Micros start = kFirstSlot + Micros{k} * s.camera.Period() + shift;
        const Restart* restart = nullptr;
        for (const Restart& r : s.habits.restarts)
            if (r.frame == k)
                restart = &r;
        if (beginAgain || (restart && restart->kind != RestartKind::MidFrame)) {
            if (!runAlreadyOn)
                s.runStarts.push_back(start);
            seq = 0;
        } else if (k > 0) {
            uint64_t step = 1;
            for (const Skip& skip : s.habits.skips)
                if (skip.frame == k)
                    step = skip.jump;
            seq += step;
        }
        beginAgain = false;
        runAlreadyOn = false;
        ScheduledBlock b;
        b.run = static_cast<uint32_t>(s.runStarts.size());
        b.seq = seq;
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
            s.runStarts.push_back(start + s.camera.linkTime * b.packetsSent);
            beginAgain = true;
            runAlreadyOn = true;
        }
        packet += b.packetsSent;
        s.blocks.push_back(b);
    }
    // Each block is forgotten at its run's end or when `historyBlocks` newer ones have begun.
    for (size_t i = 0; i < s.blocks.size(); ++i) {
        ScheduledBlock& b = s.blocks[i];
        b.historyEnd = b.run < s.runStarts.size() ? s.runStarts[b.run] : kNever;
        const size_t later = i + s.camera.historyBlocks;
        if (later < s.blocks.size() && s.blocks[later].run == b.run)
            b.historyEnd = std::min(b.historyEnd, s.blocks[later].start);
    }
    const ScheduledBlock& last = s.blocks.back();
    s.end = s.PacketDeparture(last, last.packetsSent) + s.settle;
}

Scenario GenerateScenario(uint64_t seed) {
    Random rng(seed);
    Scenario s;
    s.seed = seed;
    const double kind = rng.Real(0, 1);
    s.kind = kind < 0.12 ? ScenarioKind::Plain : kind < 0.55 ? ScenarioKind::Habits : ScenarioKind::Forged;
    s.clockStartMs = rng.Chance(0.12) ? 0xFFFFFFFFu - rng.Range(0u, 5000u) : 1000 + rng.Range(0u, 1000000u);
    s.camera = MakeCamera(rng);
    s.streamLength = std::max(SecondsBetween(rng, 0.5, 4), s.camera.Period() * 7 / 2);
    s.settle = 1200 * kMillisecond;
    s.receiver.socketCapacity =
        static_cast<uint32_t>(std::exp(rng.Real(std::log(50.0), std::log(2000.0))));
    s.receiver.wakeLatency = rng.Range(int64_t{10}, int64_t{300});
    if (s.kind != ScenarioKind::Plain)
        s.habits = MakeHabits(rng, s);
    BuildSchedule(s);
    if (s.kind == ScenarioKind::Forged) {
        for (uint32_t n = rng.Range(1u, 6u); n > 0; --n)
            s.forgery.push_back(MakeForgedEvent(rng, s));
        std::stable_sort(s.forgery.begin(), s.forgery.end(),
                         [](const ForgedEvent& a, const ForgedEvent& b) { return a.time < b.time; });
    }
    return s;
}

void PrintScenario(const Scenario& s, std::ostream& out) {
    const CameraSetup& c = s.camera;
    const FrameGeometry& g = c.geometry;
    out << "scenario seed " << s.seed << " (" << KindName(s.kind) << ")\n";
    out << "  camera: " << c.framesPerSecond << " frames/s, " << (c.extendedIds ? "extended" : "standard")
        << " ids from " << c.firstBlockId << ", " << g.payloadPackets << " payload packets of " << g.bytesPerPacket
        << " bytes (last " << g.lastPacketBytes << "), leader " << g.leaderBytes << ", trailer " << g.trailerBytes
        << " bytes; keeps " << c.historyBlocks << " blocks; answers after " << c.answerLatency << " us with status 0x"
        << std::hex << std::setw(4) << std::setfill('0') << c.resendStatus << std::dec << std::setfill(' ')
        << "; " << c.linkTime << " us per packet\n";
    out << "  receiver: socket of " << s.receiver.socketCapacity << " datagrams, reads " << s.receiver.wakeLatency
        << " us after a datagram; library clock starts at " << s.clockStartMs << " ms\n";
    out << "  schedule: " << s.blocks.size() << " blocks from " << Seconds(s.blocks.front().start) << " to "
        << Seconds(s.blocks.back().start) << ", end " << Seconds(s.end) << "; runs:";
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
    for (const FrameLoss& f : h.frameLosses) {
        out << "  habit: frame slot " << f.frame << " loses its " << FrameLossName(f.kind);
        if (f.kind == FrameLossKind::Tail)
            out << " (" << f.tailPayloads << " payloads and the trailer)";
        out << "\n";
    }
    if (h.answerLoss > 0)
        out << "  habit: answers lost " << h.answerLoss * 100 << " %\n";
    for (const Skip& k : h.skips)
        out << "  habit: ids jump by " << k.jump << " before slot " << k.frame << "\n";
    for (const Restart& r : h.restarts) {
        out << "  habit: restart " << RestartName(r.kind) << " at slot " << r.frame;
        if (r.kind == RestartKind::MidFrame)
            out << " after " << r.packetsSent << " packets";
        out << "\n";
    }
    for (const Pause& p : h.pauses)
        out << "  habit: pause of " << Seconds(p.length) << " before slot " << p.frame << "\n";
    for (const Window& w : h.outages)
        out << "  habit: link outage " << Seconds(w.start) << " for " << Seconds(w.length) << "\n";
    for (const Window& w : h.stalls)
        out << "  habit: receiver stall " << Seconds(w.start) << " for " << Seconds(w.length) << "\n";
    if (h.reorder > 0)
        out << "  habit: reordering " << h.reorder * 100 << " %\n";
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
        if (!e.packetIds.empty()) {
            out << " packets";
            for (uint32_t id : e.packetIds)
                out << " " << id;
        }
        if (e.repeatEvery > 0)
            out << ", every " << e.repeatEvery << " us for " << Seconds(e.repeatFor);
        out << "\n";
    }
}

}  // namespace gvspsim
