#include "OwedBlocks.h"

#include "LibraryFigures.h"

#include <algorithm>

namespace gvspsim {

namespace {

// What a finished block is told from a new frame by: its leader and first payload packet.
constexpr uint32_t kLeaderId = 0;
constexpr uint32_t kFirstPayloadId = 1;
// From a loss no packet after it shows, or a lost answer, to the request: the packet time-out,
// a receive time-out more when the receiver's came just short of it, and the round to the
// receive thread.
constexpr Micros kTimeToAsk = 2 * kPacketTimeout + 20 * kMillisecond;
// The library asks in the call that shows the loss; events of one moment keep their order.
constexpr Micros kCallMargin = kMillisecond;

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
        const Micros wait = s_.camera.Period() * 3 / 2;
        overdueWait_ = std::clamp(wait, kShortestOverdueWait, kLongestOverdueWait);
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

    Micros FirstReached(size_t i) const {
        Micros first = -1;
        for (Micros t : r_.blocks[i].firstReached)
            if (t >= 0)
                first = first < 0 ? t : std::min(first, t);
        return first;
    }

    // When the receive thread has read for `span` since `from`: its stalls read nothing.
    Micros AfterStalls(Micros from, Micros span) const {
        Micros end = from + span;
        for (const Window& w : s_.habits.stalls)
            if (w.start < end && w.start + w.length > from)
                end += std::min(w.start + w.length, end) - std::max(w.start, from);
        return end;
    }

    bool InOutage(Micros t) const {
        for (const Window& w : s_.habits.outages)
            if (w.Holds(t))
                return true;
        return false;
    }

    // From a request reaching the camera to the last of a block's packets in its answer.
    Micros AnswerTransfer() const { return kWireDelay + s_.camera.linkTime * s_.camera.geometry.PacketCount(); }

    // When the library was last handed a first sending of the camera's before the given one
    // (block i, packet p, in the order of first sendings); -1 when none.
    Micros HandedBefore(size_t i, uint32_t p) const {
        for (int64_t k = static_cast<int64_t>(i); k >= 0; --k) {
            const BlockArrivals& a = r_.blocks[static_cast<size_t>(k)];
            for (int64_t q = static_cast<size_t>(k) == i ? static_cast<int64_t>(p) - 1
                                                          : static_cast<int64_t>(a.firstArrival.size()) - 1;
                 q >= 0; --q)
                if (a.firstSendingArrived[static_cast<size_t>(q)])
                    return a.firstArrival[static_cast<size_t>(q)];
        }
        return -1;
    }

    // A run that came ahead of where the stream stood: taken once the camera's stream there is
    // overdue, and a call follows.
    Micros LeapTaken(Micros lastHandedBefore) const {
        return AfterStalls(lastHandedBefore, overdueWait_ + kTimeToAsk);
    }

    // When the library could know a block received in part lacks packets and ask for them: at
    // the packet after each lost run when that packet is of the block or the next one, else
    // once the stream moved on (the packet time-out, or a leap taken).
    Micros LossShown(size_t i) const {
        const ScheduledBlock& b = s_.blocks[i];
        const BlockArrivals& a = r_.blocks[i];
        const uint32_t packets = static_cast<uint32_t>(a.firstArrival.size());
        Micros shown = -1;
        for (uint32_t p = 0; p < packets; ++p) {
            if (a.firstSendingArrived[p] || (p > 0 && !a.firstSendingArrived[p - 1]))
                continue;  // not the start of a lost run
            uint32_t end = p;
            while (end < packets && !a.firstSendingArrived[end])
                ++end;
            Micros at = -1;
            if (end < packets) {
                at = a.firstArrival[end];
            } else if (i + 1 < s_.blocks.size() && s_.blocks[i + 1].run == b.run &&
                       s_.blocks[i + 1].seq == b.seq + 1 && r_.blocks[i + 1].firstSendingArrived[0]) {
                at = r_.blocks[i + 1].firstArrival[0];
            }
            const Micros before = HandedBefore(i, p);
            if (at < 0 && before >= 0)
                at = LeapTaken(before);
            shown = std::max(shown, at);
        }
        return shown;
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
            Micros repeat = a.lastAnswerLost[p] + AnswerTransfer();
            for (uint32_t asked = a.answersLost[p]; asked < tries; ++asked) {
                repeat = AfterStalls(repeat, kTimeToAsk);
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
        Micros askAt = 0;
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
            const Micros known = FirstArrivals(static_cast<size_t>(next), true).first;
            askAt = std::max(known, LeapTaken(HandedBefore(static_cast<size_t>(next), 0)));
        } else {
            if (b.run > 1 && lastReceivedInRun < 0 && RestartUnseen(i))
                return {Owed::No, Excuse::RestartUnseen};
            askAt = LossShown(i);
            retentionEnd = FirstReached(i) + kFrameRetention;
            const Micros before = HandedBefore(i, 0);
            if (afterJump && before >= 0) {
                const Micros taken = LeapTaken(before);
                askAt = std::max(askAt, taken);
                // A leap's buffers have their retention from when it is taken.
                retentionEnd = std::max(retentionEnd, taken + kFrameRetention);
            }
        }
        if (b.historyEnd <= askAt + s_.camera.answerLatency + kCallMargin)
            return {Owed::No, Excuse::ForgottenBeforeAsked};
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
