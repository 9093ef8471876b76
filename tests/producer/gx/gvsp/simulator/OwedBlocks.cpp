#include "OwedBlocks.h"

#include "LibraryCalls.h"
#include "LibraryFigures.h"

#include <algorithm>
#include <limits>

namespace gvspsim {

namespace {

// What a finished block is told from a new frame by: its leader and first payload packet.
constexpr uint32_t kLeaderId = 0;
constexpr uint32_t kFirstPayloadId = 1;
// The library asks in the call that shows a loss; events of one moment keep their order.
constexpr Micros kCallMargin = kMillisecond;
constexpr Micros kNever = std::numeric_limits<Micros>::max() / 4;

class OwedFinder {
public:
    OwedFinder(const Scenario& scenario, const RunRecord& record) : s_(scenario), r_(record), calls_(record) {
        const size_t n = s_.blocks.size();
        received_.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const std::vector<bool>& arrived = r_.blocks[i].firstSendingArrived;
            received_[i] = std::find(arrived.begin(), arrived.end(), true) != arrived.end();
        }
        nextReceived_.assign(n, -1);
        for (size_t i = n; i-- > 1;)
            nextReceived_[i - 1] = received_[i] ? static_cast<int64_t>(i) : nextReceived_[i];
        const Micros wait = s_.camera.Period() * 3 / 2;
        overdueWait_ = std::clamp(wait, kShortestOverdueWait, kLongestOverdueWait);
        // The library knows the camera's frame interval once two blocks came one after the other.
        intervalShown_.assign(n + 1, false);
        for (size_t i = 1; i < n; ++i)
            intervalShown_[i + 1] = intervalShown_[i] || (received_[i] && received_[i - 1] &&
                                                           s_.blocks[i].run == s_.blocks[i - 1].run &&
                                                           s_.blocks[i].seq == s_.blocks[i - 1].seq + 1);
    }

    std::vector<OwedBlock> Find() const {
        std::vector<OwedBlock> owed(s_.blocks.size());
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
    // When the library was first handed a packet of the block (-1: never), and its last first.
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

    bool ArrivedWithinRetention(size_t i) const {
        const std::vector<Micros>& reached = r_.blocks[i].firstReached;
        if (std::find(reached.begin(), reached.end(), -1) != reached.end())
            return false;
        const auto [first, last] = std::minmax_element(reached.begin(), reached.end());
        return LibraryMs(s_.clockStartMs, *last) - LibraryMs(s_.clockStartMs, *first) <=
               static_cast<uint32_t>(kFrameRetention / kMillisecond);
    }

    // Whether the camera's last packet of a block received in part left it longer than the
    // retention after the first packet of the block reached the library.
    bool SentBeyondRetention(size_t i) const {
        const ScheduledBlock& b = s_.blocks[i];
        const Micros lastSent = s_.PacketDeparture(b, b.packetsSent - 1) + kWireDelay;
        return LibraryMs(s_.clockStartMs, lastSent) - LibraryMs(s_.clockStartMs, FirstReached(i)) >
               static_cast<uint32_t>(kFrameRetention / kMillisecond);
    }

    Micros FirstReached(size_t i) const {
        Micros first = -1;
        for (Micros t : r_.blocks[i].firstReached)
            if (t >= 0)
                first = first < 0 ? t : std::min(first, t);
        return first;
    }

    bool InOutage(Micros t) const {
        for (const Window& w : s_.habits.outages)
            if (w.Holds(t))
                return true;
        return false;
    }

    // From a request reaching the camera to the last of a block's packets in its answer.
    Micros AnswerTransfer() const { return kWireDelay + s_.camera.linkTime * s_.camera.geometry.PacketCount(); }

    // When the last of the camera's first sendings before the given one (block i, packet p, in
    // the order of first sendings) that reached the host arrived; -1 when none did.
    Micros ReachedBefore(size_t i, uint32_t p) const {
        for (int64_t k = static_cast<int64_t>(i); k >= 0; --k) {
            const BlockArrivals& a = r_.blocks[static_cast<size_t>(k)];
            for (int64_t q = static_cast<size_t>(k) == i ? static_cast<int64_t>(p) - 1
                                                          : static_cast<int64_t>(a.firstArrival.size()) - 1;
                 q >= 0; --q)
                if (a.firstSendingArrived[static_cast<size_t>(q)])
                    return a.firstReached[static_cast<size_t>(q)];
        }
        return -1;
    }

    // The first of the camera's first sendings after the given one that reached the host: its
    // block, and the packet; the block is -1 when none did.
    std::pair<int64_t, uint32_t> NextReached(size_t i, uint32_t p) const {
        for (size_t k = i; k < r_.blocks.size(); ++k) {
            const std::vector<bool>& arrived = r_.blocks[k].firstSendingArrived;
            for (uint32_t q = k == i ? p + 1 : 0; q < arrived.size(); ++q)
                if (arrived[q])
                    return {static_cast<int64_t>(k), q};
        }
        return {-1, 0};
    }

    // When a run of the camera's packets that began at block i ahead of where the stream stood
    // is taken: at the first call once the camera's stream there is overdue (its frame interval
    // and a half, the packet time-out while none has shown yet); the stream's first packets
    // at once.
    Micros LeapTaken(size_t i) const {
        const Micros first = FirstArrivals(i, true).first;
        const Micros before = ReachedBefore(i, 0);
        if (before < 0)
            return first;
        const Micros wait = intervalShown_[i] ? overdueWait_ : kPacketTimeout;
        return std::max(first, calls_.FirstFrom(before + wait + kClockSteps, kNever));
    }

    // A run of the block's first sendings lost one after the other, and when the library
    // could first know of it and ask for it.
    struct LostRun {
        uint32_t first = 0;
        uint32_t last = 0;
        Micros shown = -1;
    };

    // The lost runs of a block received in part. The library could know of each whole run at
    // the packet after it when that packet is of the block or the next one; else once the
    // stream moved on (a leap taken) or, when nothing came, at the packet time-out after the
    // run's last packet was due (a paced camera sends it well after the run's first).
    std::vector<LostRun> LostRuns(size_t i) const {
        const ScheduledBlock& b = s_.blocks[i];
        const BlockArrivals& a = r_.blocks[i];
        const uint32_t packets = static_cast<uint32_t>(a.firstArrival.size());
        std::vector<LostRun> runs;
        for (uint32_t p = 0; p < packets; ++p) {
            if (a.firstSendingArrived[p])
                continue;
            if (p > 0 && !a.firstSendingArrived[p - 1])
                runs.back().last = p;
            else
                runs.push_back({p, p, -1});
        }
        for (LostRun& run : runs) {
            const auto [block, packet] = NextReached(i, run.last);
            Micros at = kNever;
            if (block >= 0) {
                const ScheduledBlock& next = s_.blocks[static_cast<size_t>(block)];
                const bool inStep = static_cast<size_t>(block) == i ||
                                    (next.run == b.run && next.seq == b.seq + 1);
                const Micros handed = r_.blocks[static_cast<size_t>(block)].firstArrival[packet];
                at = inStep ? handed : std::max(handed, LeapTaken(static_cast<size_t>(block)));
            }
            const Micros before = ReachedBefore(i, run.first);
            const Micros due = s_.PacketDeparture(b, run.last) + kWireDelay;
            const Micros silent = std::max(before, due) + kPacketTimeout + kClockSteps;
            const bool nothingCame =
                block < 0 || r_.blocks[static_cast<size_t>(block)].firstReached[packet] > silent;
            if (before >= 0 && nothingCame)
                at = std::min(at, calls_.FirstFrom(silent, kNever));
            run.shown = at;
        }
        return runs;
    }

    // Whether the camera answered a request for the position, whether or not the answer came.
    bool Answered(size_t i, uint32_t p) const {
        const BlockArrivals& a = r_.blocks[i];
        return a.answersLost[p] > 0 || (a.firstArrival[p] >= 0 && !a.firstSendingArrived[p]);
    }

    // Whether the camera still held the block when a request for each lost run could reach it.
    // Its answer to a position shows it held the block when that request came, and so for
    // every run the library knew of no later: it could have asked for those in the same
    // request. A run it learned of later is judged by when it could first ask for it.
    bool HeldWhenAsked(size_t i, const std::vector<LostRun>& runs) const {
        const ScheduledBlock& b = s_.blocks[i];
        std::vector<bool> answered(runs.size(), false);
        Micros provenUntil = -1;
        for (size_t k = 0; k < runs.size(); ++k) {
            for (uint32_t p = runs[k].first; p <= runs[k].last && !answered[k]; ++p)
                answered[k] = Answered(i, p);
            if (answered[k])
                provenUntil = std::max(provenUntil, runs[k].shown);
        }
        for (size_t k = 0; k < runs.size(); ++k)
            if (!answered[k] && runs[k].shown > provenUntil &&
                b.historyEnd <= runs[k].shown + s_.camera.answerLatency + kCallMargin)
                return false;
        return true;
    }

    // Whether a lost first sending is asked for as part of a gap across blocks.
    bool AskedAcrossBlocks(size_t i, uint32_t p, bool afterJump) const {
        const BlockArrivals& a = r_.blocks[i];
        if (afterJump || a.firstSendingArrived[p])
            return afterJump;
        uint32_t low = p;
        while (low > 0 && !a.firstSendingArrived[low - 1])
            --low;
        uint32_t high = p;
        while (high + 1 < a.firstSendingArrived.size() && !a.firstSendingArrived[high + 1])
            ++high;
        if (high + 1 == a.firstSendingArrived.size())
            return true;
        return low == 0 && i > 0 && s_.blocks[i - 1].run == s_.blocks[i].run &&
               !r_.blocks[i - 1].firstSendingArrived.back();
    }

    // Packets whose every answer was lost: whether the library could repeat its request after
    // the last of them while the camera still held the block and answer within the retention.
    Excuse AfterLostAnswers(size_t i, Micros retentionEnd, bool afterJump) const {
        const ScheduledBlock& b = s_.blocks[i];
        const BlockArrivals& a = r_.blocks[i];
        for (uint32_t p = 0; p < a.firstArrival.size(); ++p) {
            if (a.firstArrival[p] >= 0 || a.answersLost[p] == 0)
                continue;
            const uint32_t tries = !received_[i] || AskedAcrossBlocks(i, p, afterJump) ? kTriesAcrossBlocks
                                                                                         : kTriesInBlock;
            Excuse excuse = Excuse::AnswersLostTooOften;
            Micros lostAt = a.lastAnswerLost[p];
            for (uint32_t asked = a.answersLost[p]; asked < tries; ++asked) {
                // Asked again at the first call after the packet time-out has passed since the
                // last packet of the answer would have come.
                const Micros repeat =
                    calls_.FirstFrom(lostAt + AnswerTransfer() + kPacketTimeout + kClockSteps, kNever);
                const Micros reachesCamera = repeat + s_.camera.answerLatency;
                if (b.historyEnd <= reachesCamera + kCallMargin) {
                    excuse = Excuse::ForgottenBeforeRepeat;
                    break;
                }
                const Micros answered = reachesCamera + AnswerTransfer();
                if (retentionEnd >= 0 && answered + kCallMargin > retentionEnd) {
                    excuse = Excuse::RepeatAfterRetention;
                    break;
                }
                // An answer into an outage is lost again, and asked for once more.
                if (!InOutage(answered)) {
                    excuse = Excuse::None;
                    break;
                }
                lostAt = answered;
            }
            if (excuse != Excuse::None)
                return excuse;
        }
        return Excuse::None;
    }

    OwedBlock OwedBy(size_t i, int64_t lastReceivedInRun) const {
        const ScheduledBlock& b = s_.blocks[i];
        if (b.packetsSent < s_.camera.geometry.PacketCount())
            return {Owed::No, Excuse::CutByRestart};
        if (ArrivedWithinRetention(i))
            return {Owed::Arrived, Excuse::None};
        // A block whose run began at it, or that came after blocks lost whole or ids skipped,
        // lies ahead of where the stream stood: what it lacks is asked for once it is taken.
        const bool afterJump =
            lastReceivedInRun < 0 || b.seq > s_.blocks[static_cast<size_t>(lastReceivedInRun)].seq + 1;
        std::vector<LostRun> lostRuns;
        Micros retentionEnd = -1;  // a block lost whole has its retention from the answer on
        if (!received_[i]) {
            // Lost whole: the gap shows at the next block received, which must lie within the
            // whole blocks a gap asks for, after a block of the same run was received. That
            // block comes ahead of the stream, and the gap is asked for once it is taken.
            const int64_t next = nextReceived_[i];
            if (lastReceivedInRun < 0 || next < 0)
                return {Owed::No, Excuse::GapNotAskedFor};
            const ScheduledBlock& gapEnd = s_.blocks[static_cast<size_t>(next)];
            if (gapEnd.run != b.run || gapEnd.seq - b.seq > kLostBlocksAskedFor)
                return {Owed::No, Excuse::GapNotAskedFor};
            lostRuns.push_back({0, s_.camera.geometry.TrailerId(), LeapTaken(static_cast<size_t>(next))});
        } else {
            if (b.run > 1 && lastReceivedInRun < 0 && RestartUnseen(i))
                return {Owed::No, Excuse::RestartUnseen};
            lostRuns = LostRuns(i);
            retentionEnd = FirstReached(i) + kFrameRetention;
            if (afterJump) {
                const Micros taken = LeapTaken(i);
                for (LostRun& run : lostRuns)
                    run.shown = std::max(run.shown, taken);
                // A leap's buffers have their retention from when it is taken.
                retentionEnd = std::max(retentionEnd, taken + kFrameRetention);
            }
        }
        if (!HeldWhenAsked(i, lostRuns))
            return {Owed::No, Excuse::ForgottenBeforeAsked};
        // A block the camera sent over longer than the retention, which it could have given
        // whole but for the retention.
        if (received_[i] && SentBeyondRetention(i)) {
            const Excuse lost = AfterLostAnswers(i, -1, afterJump);
            return lost != Excuse::None ? OwedBlock{Owed::No, lost}
                                        : OwedBlock{Owed::SentBeyondRetention, Excuse::None};
        }
        Micros askAt = -1;
        for (const LostRun& run : lostRuns)
            askAt = std::max(askAt, run.shown);
        if (retentionEnd >= 0 && askAt + s_.camera.answerLatency + AnswerTransfer() + kCallMargin > retentionEnd)
            return {Owed::No, Excuse::AnswerAfterRetention};
        const Excuse lost = AfterLostAnswers(i, retentionEnd, afterJump);
        if (lost != Excuse::None)
            return {Owed::No, lost};
        if (received_[i])
            return {b.run > 1 && lastReceivedInRun < 0 ? Owed::KeptAtRunStart : Owed::Kept, Excuse::None};
        const Micros before = FirstArrivals(static_cast<size_t>(lastReceivedInRun), false).second;
        const Micros known = FirstArrivals(static_cast<size_t>(nextReceived_[i]), true).first;
        return {known - before > kFrameRetention ? Owed::KeptWholeAfterSilence : Owed::KeptWhole, Excuse::None};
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
    std::vector<bool> intervalShown_;  // per block: two blocks came one after the other before it
    LibraryCalls calls_;
    Micros overdueWait_ = 0;
};

}  // namespace

const char* OwedReason(Owed owed) {
    switch (owed) {
    case Owed::Arrived:
        return "all its packets arrived within the retention";
    case Owed::Kept:
        return "lost packets that the camera still held when the library could ask for them";
    case Owed::KeptAtRunStart:
        return "lost packets that the camera still held when the library could ask for them, the first block "
               "received of a restarted run";
    case Owed::KeptWhole:
        return "lost whole within the blocks a gap asks for, and still held when the library could ask for it";
    case Owed::KeptWholeAfterSilence:
        return "lost whole within the blocks a gap asks for, and still held when the library could ask for it, "
               "in a silence longer than the retention";
    case Owed::SentBeyondRetention:
        return "its last packet sent longer than the frame retention after the first reached the library";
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
    case Owed::SentBeyondRetention:
        return "sent over longer than the retention";
    case Owed::No:
        break;
    }
    return "not owed";
}

const char* ExcuseName(Excuse excuse) {
    switch (excuse) {
    case Excuse::None:
        return "owed";
    case Excuse::CutByRestart:
        return "cut by a restart";
    case Excuse::GapNotAskedFor:
        return "lost whole beyond the blocks a gap asks for";
    case Excuse::ForgottenBeforeAsked:
        return "forgotten before a request could reach the camera";
    case Excuse::AnswerAfterRetention:
        return "no answer possible within the retention";
    case Excuse::RestartUnseen:
        return "a restart no packet shows";
    case Excuse::AnswersLostTooOften:
        return "answers lost as often as a request is repeated";
    case Excuse::ForgottenBeforeRepeat:
        return "forgotten before a repeated request could reach the camera";
    case Excuse::RepeatAfterRetention:
        return "no answer to a repeated request possible within the retention";
    }
    return "?";
}

std::vector<OwedBlock> FindOwedBlocks(const Scenario& scenario, const RunRecord& record) {
    return OwedFinder(scenario, record).Find();
}

}  // namespace gvspsim
