#include "OwedBlocks.h"

#include <algorithm>

namespace gvspsim {

namespace {

// The library's defaults, which the simulation keeps.
constexpr Micros kFrameRetention = 300 * kMillisecond;
constexpr Micros kPacketTimeout = 40 * kMillisecond;
// The whole blocks before the next one received that a gap asks for again: a camera keeps
// only its last frames.
constexpr uint64_t kLostBlocksAskedFor = 8;
// What a finished block is told from a new frame by: its leader and first payload packet.
constexpr uint32_t kLeaderId = 0;
constexpr uint32_t kFirstPayloadId = 1;
// Besides the camera's answer: from a loss to the time-out that asks for a lost tail (the
// receiver's time-out may come just short of the packet time-out and need a second one),
// and the round to the receive thread.
constexpr Micros kTimeToAsk = 2 * kPacketTimeout + 20 * kMillisecond;

// How long the receive thread read nothing between `from` and `to`.
Micros StalledWithin(std::vector<Window> stalls, Micros from, Micros to) {
    std::sort(stalls.begin(), stalls.end(), [](const Window& a, const Window& b) { return a.start < b.start; });
    Micros stalled = 0;
    Micros covered = from;  // stalls may overlap: each moment counts once
    for (const Window& w : stalls) {
        const Micros start = std::max(w.start, covered);
        const Micros end = std::min(w.start + w.length, to);
        if (end > start) {
            stalled += end - start;
            covered = end;
        }
    }
    return stalled;
}

class OwedFinder {
public:
    OwedFinder(const Scenario& scenario, const RunRecord& record) : s_(scenario), r_(record) {
        const size_t n = s_.blocks.size();
        received_.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const std::vector<bool>& arrived = r_.blocks[i].firstSendingArrived;
            received_[i] = std::find(arrived.begin(), arrived.end(), true) != arrived.end();
        }
        nextReceived_.assign(n, -1);
        for (size_t i = n; i-- > 1;)
            nextReceived_[i - 1] = received_[i] ? static_cast<int64_t>(i) : nextReceived_[i];
    }

    std::vector<Owed> Find() const {
        std::vector<Owed> owed(s_.blocks.size(), Owed::No);
        int64_t lastReceivedInRun = -1;
        for (size_t i = 0; i < s_.blocks.size(); ++i) {
            if (i > 0 && s_.blocks[i].run != s_.blocks[i - 1].run)
                lastReceivedInRun = -1;
            owed[i] = OwedBy(i, lastReceivedInRun);
            if (received_[i])
                lastReceivedInRun = static_cast<int64_t>(i);
        }
        return owed;
    }

private:
    // When the library first got a packet of the block (-1: never), and its last first.
    std::pair<Micros, Micros> FirstArrivals(size_t i, bool firstSendingsOnly) const {
        const BlockArrivals& a = r_.blocks[i];
        Micros first = -1;
        Micros last = -1;
        for (size_t p = 0; p < a.firstArrival.size(); ++p) {
            const Micros t = a.firstArrival[p];
            if (t < 0 || (firstSendingsOnly && !a.firstSendingArrived[p]))
                continue;
            first = first < 0 ? t : std::min(first, t);
            last = std::max(last, t);
        }
        return {first, last};
    }

    Owed OwedBy(size_t i, int64_t lastReceivedInRun) const {
        const ScheduledBlock& b = s_.blocks[i];
        const BlockArrivals& a = r_.blocks[i];
        if (b.packetsSent < s_.camera.geometry.PacketCount())
            return Owed::No;  // cut by a restart
        const auto [first, last] = FirstArrivals(i, false);
        const bool all = std::find(a.firstArrival.begin(), a.firstArrival.end(), -1) == a.firstArrival.end();
        if (all && LibraryMs(s_.clockStartMs, last) - LibraryMs(s_.clockStartMs, first) <=
                       static_cast<uint32_t>(kFrameRetention / kMillisecond))
            return Owed::Arrived;
        if (a.answerDropped)
            return Owed::No;
        Micros known = first;
        if (!received_[i]) {
            // Lost whole: the gap shows at the next block received, which must lie within the
            // whole blocks a gap asks for, after a block of the same run was received.
            const int64_t next = nextReceived_[i];
            if (lastReceivedInRun < 0 || next < 0)
                return Owed::No;
            const ScheduledBlock& gapEnd = s_.blocks[static_cast<size_t>(next)];
            if (gapEnd.run != b.run || gapEnd.seq - b.seq > kLostBlocksAskedFor)
                return Owed::No;
            known = FirstArrivals(static_cast<size_t>(next), true).first;
        }
        if (b.historyEnd <= known + kFrameRetention)
            return Owed::No;
        // A receive thread that stalled through most of the retention left no time to ask.
        if (kFrameRetention - StalledWithin(s_.habits.stalls, known, known + kFrameRetention) <
            kTimeToAsk + s_.camera.answerLatency)
            return Owed::No;
        if (received_[i] && b.run > 1 && lastReceivedInRun < 0 && RestartUnseen(i))
            return Owed::No;
        if (received_[i])
            return b.run > 1 && lastReceivedInRun < 0 ? Owed::KeptAtRunStart : Owed::Kept;
        const Micros before = FirstArrivals(static_cast<size_t>(lastReceivedInRun), false).second;
        return known - before > kFrameRetention ? Owed::KeptWholeAfterSilence : Owed::KeptWhole;
    }

    // A restart no packet shows: the first block received of a new run, under an id an earlier
    // run's block reached the library with, and neither its leader nor its first payload packet
    // (what the library keeps of a finished block to tell a new frame from a late copy) came
    // the first time. Its other packets are the same positions as late copies of the earlier
    // frame; a camera has no other way to tell it began again.
    bool RestartUnseen(size_t i) const {
        const ScheduledBlock& b = s_.blocks[i];
        const BlockArrivals& a = r_.blocks[i];
        const auto lostFirst = [&](uint32_t id) { return id >= a.firstSendingArrived.size() || !a.firstSendingArrived[id]; };
        if (!lostFirst(kLeaderId) || !lostFirst(kFirstPayloadId))
            return false;
        for (size_t k = 0; k < i; ++k)
            if (s_.blocks[k].id == b.id && s_.blocks[k].run < b.run && received_[k])
                return true;
        return false;
    }

    const Scenario& s_;
    const RunRecord& r_;
    std::vector<bool> received_;  // some first sending of the block reached the library
    std::vector<int64_t> nextReceived_;
};

}  // namespace

const char* OwedReason(Owed owed) {
    switch (owed) {
    case Owed::Arrived:
        return "all its packets arrived within the retention";
    case Owed::Kept:
        return "lost packets that the camera kept through the retention";
    case Owed::KeptAtRunStart:
        return "lost packets that the camera kept through the retention, the first block received of a restarted "
               "run";
    case Owed::KeptWhole:
        return "lost whole within the blocks a gap asks for, and kept through the retention";
    case Owed::KeptWholeAfterSilence:
        return "lost whole within the blocks a gap asks for, and kept through the retention, in a silence longer "
               "than the retention";
    case Owed::No:
        break;
    }
    return "not owed";
}

const char* OwedKind(Owed owed) {
    switch (owed) {
    case Owed::Arrived:
        return "arrived whole";
    case Owed::Kept:
        return "lost packets";
    case Owed::KeptAtRunStart:
        return "lost packets of a restarted run's first block";
    case Owed::KeptWhole:
        return "lost whole";
    case Owed::KeptWholeAfterSilence:
        return "lost whole in a silence";
    case Owed::No:
        break;
    }
    return "not owed";
}

std::vector<Owed> FindOwedBlocks(const Scenario& scenario, const RunRecord& record) {
    return OwedFinder(scenario, record).Find();
}

}  // namespace gvspsim
