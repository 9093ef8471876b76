/*
 * Draws a whole simulation scenario from one seed. GenerateScenario picks a kind (plain, habits or
 * forged), a camera, a clock start, a stream length and a receiver. Non-plain kinds then get
 * habits, and traits come from a second generator seeded from the scenario seed. The block
 * schedule is built next, and forged kinds finally get a time-sorted list of forged events. All
 * draws come from one Random in a fixed order, so adding, removing or moving a draw changes every
 * value drawn after it. Forged events are drawn after BuildSchedule because each one is timed
 * against a scheduled block.
 */
#include "Scenario.h"

#include "Datagram.h"
#include "LibraryFigures.h"
#include "Random.h"

#include <algorithm>
#include <cmath>

namespace gvspsim {

namespace {

// Draws the camera: a rate from the fixed list, extended ids in about 30 % of cases, a first block
// id, history, answer delay and status, link time, and the frame geometry.
CameraSetup MakeCamera(Random& rng) {
    static const uint32_t kRates[] = {2, 5, 10, 30, 96, 200};
    CameraSetup c;
    c.framesPerSecond = rng.Pick(kRates);
    c.extendedIds = rng.Chance(0.3);
    const double where = rng.Real(0, 1);
    // Splits on `where`: below 0.4 the ids start at 1; from 0.4 to 0.7 they start up to 12 below
    // 2^32 (extended) or 0xFFFF (standard), so they reach the top of their range within a few
    // frames; otherwise they start at a random id.
    if (c.extendedIds)
        c.firstBlockId = where < 0.4 ? 1 : where < 0.7 ? (uint64_t{1} << 32) - rng.Range(0u, 12u)
                                                         : rng.Range(uint64_t{1}, uint64_t{1} << 40);
    else
        c.firstBlockId = where < 0.4 ? 1 : where < 0.7 ? 0xFFFF - rng.Range(0u, 12u) : rng.Range(1u, 0xFFFFu);
    c.historyBlocks = rng.Range(6u, 16u);
    c.answerLatency = rng.Range(int64_t{100}, int64_t{10 * kMillisecond});
    c.resendStatus = rng.Chance(0.5) ? kStatusResent : kStatusSuccess;
    c.linkTime = rng.Range(int64_t{5}, int64_t{50});
    // First sendings start one link time apart; the PacedCamera trait can only widen this, since
    // it keeps the spacing at least linkTime.
    c.sendingSpacing = c.linkTime;
    FrameGeometry& g = c.geometry;
    g.payloadPackets = rng.Range(3u, 40u);
    g.bytesPerPacket = rng.Range(16u, 64u);
    // The last payload packet holds 1 to bytesPerPacket bytes, so it may be full; leader and
    // trailer take 8 bytes up to a full packet.
    g.lastPacketBytes = rng.Range(1u, g.bytesPerPacket);
    g.leaderBytes = rng.Range(8u, g.bytesPerPacket);
    g.trailerBytes = rng.Range(8u, g.bytesPerPacket);
    return c;
}

// Uniform duration in seconds, truncated to whole microseconds; e.g. a draw of 0.25 gives 250000.
Micros SecondsBetween(Random& rng, double low, double high) {
    return static_cast<Micros>(rng.Real(low, high) * kSecond);
}

// Adds one or two restarts in slots 1..slots-1, never slot 0. The packet count drawn with each
// restart is 1..PacketCount()-1, so a mid-frame restart leaves at least one packet of its frame
// unsent.
void AddRestarts(Random& rng, const Scenario& s, Habits& h) {
    static const RestartKind kKinds[] = {RestartKind::AtBoundary, RestartKind::MidFrame, RestartKind::AfterOneFrame};
    const uint32_t slots = s.Slots();
    for (uint32_t n = rng.Range(1u, 2u); n > 0; --n) {
        const RestartKind kind = rng.Pick(kKinds);
        const uint32_t frame = rng.Range(1u, slots - 1);
        h.restarts.push_back({frame, kind, rng.Range(1u, s.camera.geometry.PacketCount() - 1)});
    }
}

// One or two pauses of 0.1 to 3 s, each placed before a frame in slots 1..slots-1.
void AddPauses(Random& rng, const Scenario& s, Habits& h) {
    for (uint32_t n = rng.Range(1u, 2u); n > 0; --n)
        h.pauses.push_back({rng.Range(1u, s.Slots() - 1), SecondsBetween(rng, 0.1, 3)});
}

// From the first slot to the camera's last block, pauses counted.
Micros StreamingSpan(const Scenario& s, const Habits& h) {
    Micros pauses = 0;
    for (const Pause& p : h.pauses)
        pauses += p.length;
    // Pauses stretch the streaming time, so a span computed after pauses were added reaches
    // further.
    return kFirstSlot + s.streamLength + pauses;
}

// Each outage starts anywhere from time 0 to the streaming span, so it may begin before the first
// slot or run past the last block; it lasts 0.1 to 3 s.
void AddOutages(Random& rng, const Scenario& s, Habits& h) {
    const Micros streaming = StreamingSpan(s, h);
    for (uint32_t n = rng.Range(1u, 2u); n > 0; --n)
        h.outages.push_back({rng.Range(int64_t{0}, streaming), SecondsBetween(rng, 0.1, 3)});
}

// Callers append habits unsorted and sort them here once. ForgerBesideBreaks appends more later
// and calls this again.
void SortHabits(Habits& h) {
    const auto byFrame = [](const auto& a, const auto& b) { return a.frame < b.frame; };
    std::sort(h.frameLosses.begin(), h.frameLosses.end(), byFrame);
    std::sort(h.skips.begin(), h.skips.end(), byFrame);
    std::sort(h.restarts.begin(), h.restarts.end(), byFrame);
    std::sort(h.pauses.begin(), h.pauses.end(), byFrame);
    const auto byStart = [](const Window& a, const Window& b) { return a.start < b.start; };
    std::sort(h.outages.begin(), h.outages.end(), byStart);
    std::sort(h.stalls.begin(), h.stalls.end(), byStart);
}

// Some habits, at least one. Beside a forger the camera keeps streaming here: no pause longer
// than its frame interval, no outage and no restart; the trait ForgerBesideBreaks adds them.
Habits MakeHabits(Random& rng, const Scenario& s, bool cameraStreams) {
    const uint32_t slots = s.Slots();
    // Total packets over all slots; a burst of lost first sendings begins anywhere in
    // 0..packets-1.
    const uint64_t packets = uint64_t{slots} * s.camera.geometry.PacketCount();
    const uint32_t payloads = s.camera.geometry.payloadPackets;
    Habits h;
    // Redraws until some habit is set. Nothing is cleared between passes, so lists filled in an
    // earlier pass keep their entries and gain more.
    while (!h.Any()) {
        if (rng.Chance(0.35))
            h.loss = rng.Real(0, 0.05);
        if (rng.Chance(0.25))
            for (uint32_t n = rng.Range(1u, 4u); n > 0; --n)
                h.bursts.push_back({rng.Range(uint64_t{0}, packets - 1), rng.Range(2u, 30u)});
        // With the given chance, adds 1..most losses of a kind. A Whole loss covers a run of 1 to
        // 3 consecutive frames, cut at the last slot: starting at slot slots-2, a run of 3 adds
        // only two entries. A tail count of 1..payloads-1 is drawn for every entry, whatever its
        // kind.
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
        // Restarts, pauses and outages break the camera's streaming, so a forged scenario
        // (cameraStreams true) gets none of them here.
        if (!cameraStreams && rng.Chance(0.2))
            AddRestarts(rng, s, h);
        if (!cameraStreams && rng.Chance(0.2))
            AddPauses(rng, s, h);
        if (!cameraStreams && rng.Chance(0.2))
            AddOutages(rng, s, h);
        // Taken after pauses are added, so stalls of 10 to 100 ms can fall anywhere in the
        // lengthened streaming time.
        const Micros streaming = StreamingSpan(s, h);
        if (rng.Chance(0.25))
            for (uint32_t n = rng.Range(1u, 5u); n > 0; --n)
                h.stalls.push_back(
                    {rng.Range(int64_t{0}, streaming), rng.Range(10 * kMillisecond, 100 * kMillisecond)});
        if (rng.Chance(0.1))
            h.reorder = rng.Real(0.001, 0.01);
    }
    SortHabits(h);
    return h;
}

// The traits are drawn from a stream of their own, after everything the kinds draw: a seed
// whose scenario has none is the scenario it was before there were traits.
constexpr uint64_t kTraitStream = 0x747261697473;
// Each trait is added independently with this chance, so a scenario may carry several traits or
// none.
constexpr double kTraitChance = 0.07;
// A paced camera spreads a frame over this share of its interval, within what a bandwidth
// limit gives: never beyond half the packet time-out between two packets. A slow camera's
// frame may so take longer than the library's frame retention, which no buffer outwaits: the
// rules show that limit (OwedBlocks.h).
constexpr double kLeastPacedShare = 0.5;
constexpr double kMostPacedShare = 0.9;
constexpr Micros kLongestPacedSpacing = kPacketTimeout / 2;

// Runs before BuildSchedule, so a trait that changes pacing, latency or habits shapes the
// schedule. Because it draws from its own generator, it leaves the main stream's later draws
// unchanged.
void AddTraits(Scenario& s) {
    Random rng(Hash(s.seed, kTraitStream));
    // The generator is seeded before this return, but Plain scenarios return before any draw and
    // never carry traits.
    if (s.kind == ScenarioKind::Plain)
        return;
    const Micros period = s.camera.Period();
    if (rng.Chance(kTraitChance)) {
        s.Add(Trait::ConsumerHolds);
        ConsumerSetup& c = s.consumer;
        // The hold per buffer is at most min(2 periods, 300 ms): a 100 ms period allows up to 200
        // ms, and a 500 ms period allows 300 ms.
        c.holdEach = rng.Range(int64_t{0}, std::min(2 * period, 300 * kMillisecond));
        if (rng.Chance(0.5)) {
            c.holdLongChance = rng.Real(0.05, 0.3);
            c.holdLong = rng.Range(100 * kMillisecond, kSecond);
        }
        // One to three windows in which the consumer queues no buffers. Each starts anywhere up to
        // the end of the stream and lasts 50 to 600 ms.
        if (rng.Chance(0.5))
            for (uint32_t n = rng.Range(1u, 3u); n > 0; --n)
                c.holdsAll.push_back(
                    {rng.Range(int64_t{0}, kFirstSlot + s.streamLength), rng.Range(50 * kMillisecond, 600 * kMillisecond)});
        std::sort(c.holdsAll.begin(), c.holdsAll.end(),
                  [](const Window& a, const Window& b) { return a.start < b.start; });
    }
    if (rng.Chance(kTraitChance)) {
        s.Add(Trait::LateAnswers);
        s.camera.answerLatency = rng.Range(20 * kMillisecond, 150 * kMillisecond);
    }
    if (rng.Chance(kTraitChance)) {
        s.Add(Trait::PacedCamera);
        const uint32_t packets = s.camera.geometry.PacketCount();
        const Micros span = std::min(static_cast<Micros>(rng.Real(kLeastPacedShare, kMostPacedShare) * period),
                                     kLongestPacedSpacing * packets);
        // The frame is spread over 50 to 90 % of the period, capped at packets times
        // kLongestPacedSpacing, and then split per packet; the spacing never drops below linkTime.
        // E.g. a 100000 us period, share 0.6 and 20 packets give a 60000 us span and 3000 us
        // spacing, if the cap is larger.
        s.camera.sendingSpacing = std::max(s.camera.linkTime, span / packets);
    }
    // Only forged scenarios get this, since their habits were drawn without breaks. `which` lies
    // in 1..7 and is never 0, so at least one of restarts, pauses and outages is added before the
    // lists are sorted again.
    if (s.kind == ScenarioKind::Forged && rng.Chance(kTraitChance)) {
        s.Add(Trait::ForgerBesideBreaks);
        Habits& h = s.habits;
        const uint32_t which = rng.Range(1u, 7u);  // bits: restarts, pauses, outages
        if (which & 1)
            AddRestarts(rng, s, h);
        if (which & 2)
            AddPauses(rng, s, h);
        if (which & 4)
            AddOutages(rng, s, h);
        SortHabits(h);
    }
    if (rng.Chance(kTraitChance)) {
        s.Add(Trait::LateReceiver);
        // The receiver may read up to 5 to 60 ms late.
        s.receiver.longestLateness = rng.Range(5 * kMillisecond, 60 * kMillisecond);
    }
}

// Log-uniform offset from about 6 to 1000000, truncated. Every decade is about equally likely, so
// offsets in the tens and in the hundreds of thousands both occur.
uint64_t FarOffset(Random& rng) {
    return static_cast<uint64_t>(std::exp(rng.Real(std::log(6.0), std::log(1000000.0))));
}

// One to `most` payload ids in 1..payloadPackets; duplicates are possible.
std::vector<uint32_t> SomePayloadIds(Random& rng, const FrameGeometry& g, uint32_t most) {
    std::vector<uint32_t> ids;
    for (uint32_t n = rng.Range(1u, most); n > 0; --n)
        ids.push_back(rng.Range(1u, g.payloadPackets));
    return ids;
}

// Draws one forged event: a kind from the nine, the shape and offset that kind needs, then a time
// tied to a scheduled block. It reads s.blocks, so it runs after BuildSchedule.
ForgedEvent MakeForgedEvent(Random& rng, const Scenario& s) {
    static const ForgeKind kKinds[] = {ForgeKind::AheadNear,     ForgeKind::AheadFar,      ForgeKind::WholeBlockAhead,
                                       ForgeKind::AcrossBoundary, ForgeKind::Behind,        ForgeKind::Replay,
                                       ForgeKind::RestartLeader,  ForgeKind::AfterTrailer, ForgeKind::Answers};
    const FrameGeometry& g = s.camera.geometry;
    ForgedEvent e;
    e.kind = rng.Pick(kKinds);
    // The forged packets go 2 to 20 us apart.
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
        // A whole forged block lies near (2..5 ahead) or far, with equal chance. Half of these
        // repeat every millisecond for 10 to 300 ms.
        e.offset = rng.Chance(0.5) ? rng.Range(uint64_t{2}, uint64_t{5}) : FarOffset(rng);
        if (rng.Chance(0.5)) {
            e.repeatEvery = kMillisecond;
            e.repeatFor = rng.Range(10 * kMillisecond, 300 * kMillisecond);
        }
        break;
    case ForgeKind::AcrossBoundary:
        e.shape = rng.Chance(0.5) ? ForgeShape::TrailerThenLeader : ForgeShape::TwoWholeBlocks;
        // Across a boundary the near offset may be 1, whereas the ahead kinds start their near
        // range at 2.
        e.offset = rng.Chance(0.7) ? rng.Range(uint64_t{1}, uint64_t{5}) : FarOffset(rng);
        break;
    case ForgeKind::Behind: {
        e.offset = rng.Range(uint64_t{2}, uint64_t{40});
        static const ForgeShape kShapes[] = {ForgeShape::Payloads, ForgeShape::Pair, ForgeShape::ShortRun,
                                             ForgeShape::WholeBlock};
        e.shape = rng.Pick(kShapes);
        // Payloads takes one payload id. Pair takes one id below the trailer id, and ShortRun
        // takes a start id up to the trailer id plus a length of 3 to 6.
        if (e.shape == ForgeShape::Payloads)
            e.packetIds = SomePayloadIds(rng, g, 1);
        else if (e.shape == ForgeShape::Pair)
            e.packetIds = {rng.Range(0u, g.TrailerId() - 1)};
        else if (e.shape == ForgeShape::ShortRun)
            e.packetIds = {rng.Range(0u, g.TrailerId()), rng.Range(3u, 6u)};
        break;
    }
    case ForgeKind::Replay:
        // Replays 1 to 20 ms of traffic that was sent 0.5 to 1.5 s earlier.
        e.replayAge = SecondsBetween(rng, 0.5, 1.5);
        e.replaySpan = rng.Range(kMillisecond, 20 * kMillisecond);
        break;
    case ForgeKind::RestartLeader:
        e.shape = ForgeShape::Leader;
        // Sends one to three copies of a leader.
        e.copies = rng.Range(1u, 3u);
        break;
    case ForgeKind::AfterTrailer: {
        static const ForgeShape kShapes[] = {ForgeShape::Leader, ForgeShape::Payloads, ForgeShape::Pair};
        e.shape = rng.Pick(kShapes);
        // A Pair after the trailer always starts at id 0.
        if (e.shape == ForgeShape::Payloads)
            e.packetIds = SomePayloadIds(rng, g, 2);
        else if (e.shape == ForgeShape::Pair)
            e.packetIds = {0};
        break;
    }
    case ForgeKind::Answers:
        // Answers the next one to three resend requests.
        e.requests = rng.Range(1u, 3u);
        break;
    }
    // When: inside one of the camera's bursts or in the pause after it, once the camera's frame
    // interval shows (three frames have come).
    const std::vector<ScheduledBlock>& blocks = s.blocks;
    // Skips the first three blocks so the frame interval has shown. With fewer blocks the index is
    // the last block: with 2 blocks, first is 1.
    size_t first = std::min<size_t>(3, blocks.size() - 1);
    if (e.kind == ForgeKind::Replay) {
        // A replay needs traffic old enough to copy, so its block must start no earlier than age
        // plus span plus 1 ms. E.g. an age of 1 s and a span of 10 ms need a block starting at
        // 1011000 us or later.
        const Micros earliest = e.replayAge + e.replaySpan + kMillisecond;
        while (first < blocks.size() && blocks[first].start < earliest)
            ++first;
        // No block starts late enough, so the event turns into a Leader-shaped RestartLeader. Its
        // copies were not drawn, because the RestartLeader case did not run.
        if (first == blocks.size()) {
            e.kind = ForgeKind::RestartLeader;
            e.shape = ForgeShape::Leader;
            first = std::min<size_t>(3, blocks.size() - 1);
        }
    }
    // Picks a block uniformly from `first` to the last block.
    const size_t index = rng.Range(uint64_t{first}, uint64_t{blocks.size() - 1});
    const ScheduledBlock& block = blocks[index];
    // The burst ends packetsSent spacings after the block starts: a start of 2000000 us, spacing
    // 20 us and 30 packets end it at 2000600 us.
    const Micros burstEnd = block.start + s.camera.sendingSpacing * block.packetsSent;
    // After the last block, the next start is taken as one period after its burst ends.
    const Micros nextStart = index + 1 < blocks.size() ? blocks[index + 1].start : burstEnd + s.camera.Period();
    if (e.kind == ForgeKind::AfterTrailer) {
        // After a complete block the event comes 1 to 5 us after the trailer's departure plus wire
        // delay. After a cut-short block it comes 1 us after the burst end plus wire delay.
        if (block.packetsSent == g.PacketCount())
            e.time = s.PacketDeparture(block, g.TrailerId()) + kWireDelay + rng.Range(int64_t{1}, int64_t{5});
        else
            e.time = burstEnd + kWireDelay + 1;
    } else if (rng.Chance(0.5)) {
        // Anywhere inside the burst, from its start to its end inclusive.
        e.time = block.start + rng.Range(int64_t{0}, burstEnd - block.start);
    } else {
        // In the gap before the next block; when the gap is empty or negative, the range is
        // clamped to 0 and the time is burstEnd itself.
        e.time = burstEnd + rng.Range(int64_t{0}, std::max<Micros>(0, nextStart - burstEnd - 1));
    }
    return e;
}

}  // namespace

Scenario GenerateScenario(uint64_t seed) {
    Random rng(seed);
    Scenario s;
    s.seed = seed;
    const double kind = rng.Real(0, 1);
    // Below 0.12 gives Plain, below 0.55 gives Habits, and the remaining 45 % give Forged.
    s.kind = kind < 0.12 ? ScenarioKind::Plain : kind < 0.55 ? ScenarioKind::Habits : ScenarioKind::Forged;
    // In 12 % of scenarios the library clock starts within 5000 ms of the 32-bit wrap; otherwise
    // it starts between 1000 and 1001000 ms.
    s.clockStartMs = rng.Chance(0.12) ? 0xFFFFFFFFu - rng.Range(0u, 5000u) : 1000 + rng.Range(0u, 1000000u);
    s.camera = MakeCamera(rng);
    // The stream lasts at least 3.5 periods, so a slow camera still sends some frames; e.g. a
    // 500000 us period forces at least 1750000 us.
    s.streamLength = std::max(SecondsBetween(rng, 0.5, 4), s.camera.Period() * 7 / 2);
    // Long enough for the library to decide a jump at the end (it may wait a slow camera's
    // frame interval and a half, up to 2 s) and for the frame retention after it.
    s.settle = 3000 * kMillisecond;
    // Log-uniform capacity between about 50 and 2000 datagrams.
    s.receiver.socketCapacity =
        static_cast<uint32_t>(std::exp(rng.Real(std::log(50.0), std::log(2000.0))));
    s.receiver.wakeLatency = rng.Range(int64_t{10}, int64_t{300});
    // Forged scenarios pass cameraStreams as true, so their habits hold no breaks.
    if (s.kind != ScenarioKind::Plain)
        s.habits = MakeHabits(rng, s, s.kind == ScenarioKind::Forged);
    AddTraits(s);
    // The schedule must exist before forged events are drawn, since they are timed against its
    // blocks.
    BuildSchedule(s);
    if (s.kind == ScenarioKind::Forged) {
        for (uint32_t n = rng.Range(1u, 6u); n > 0; --n)
            s.forgery.push_back(MakeForgedEvent(rng, s));
        // stable_sort keeps draw order among events that share a time.
        std::stable_sort(s.forgery.begin(), s.forgery.end(),
                         [](const ForgedEvent& a, const ForgedEvent& b) { return a.time < b.time; });
    }
    return s;
}

}  // namespace gvspsim
