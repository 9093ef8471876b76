#include "LatencyJudge.h"

#include "LibraryCalls.h"
#include "LibraryFigures.h"

#include <algorithm>
#include <limits>
#include <map>
#include <sstream>

namespace gvspsim {

namespace {

constexpr Micros kLatency = kMillisecond;
// The frame interval that makes the camera's stream overdue is the second longest of the last
// few between blocks that came in step, as the library can see them.
constexpr size_t kIntervalsSeen = 4;
constexpr Micros kNever = std::numeric_limits<Micros>::max() / 4;

class LatencyJudge {
public:
    LatencyJudge(const Scenario& scenario, const RunRecord& record, const DeliveryFindings& found)
        : s_(scenario), r_(record), found_(found), calls_(record) {
        for (size_t i = 0; i < s_.blocks.size(); ++i)
            indexes_[{s_.blocks[i].run, s_.blocks[i].id}].push_back(i);
        FindLeapDecisions();
    }

    std::vector<LateFrame> Judge() const {
        std::vector<LateFrame> late;
        std::vector<Micros> completeAt(r_.deliveries.size(), kNever);
        std::vector<int64_t> blockOf(r_.deliveries.size(), -1);
        for (size_t k = 0; k < r_.deliveries.size(); ++k) {
            const JudgedDelivery& j = found_.deliveries[k];
            if (!j.exact)
                continue;
            blockOf[k] = BlockOf(j.run, r_.deliveries[k].blockId, r_.deliveries[k].time);
            if (blockOf[k] >= 0)
                completeAt[k] = Completed(static_cast<size_t>(blockOf[k]));
        }
        for (size_t k = 0; k < r_.deliveries.size(); ++k) {
            if (blockOf[k] < 0 || completeAt[k] == kNever)
                continue;
            const Micros completed = completeAt[k];
            Micros from = std::max(completed, leapDecided_[static_cast<size_t>(blockOf[k])]);
            // Waiting in order behind a buffer that was not complete yet.
            for (size_t e = k; e-- > 0 && r_.deliveries[e].time > completed;)
                if (completeAt[e] > completed)
                    from = std::max(from, r_.deliveries[e].time);
            if (r_.deliveries[k].time > from + kLatency)
                late.push_back({static_cast<size_t>(blockOf[k]), k, completed, from + kLatency});
        }
        return late;
    }

private:
    int64_t BlockOf(uint32_t run, uint64_t id, Micros t) const {
        const auto found = indexes_.find({run, id});
        if (found == indexes_.end())
            return -1;
        int64_t block = -1;
        for (size_t i : found->second)
            if (s_.blocks[i].start <= t)
                block = static_cast<int64_t>(i);
        return block;
    }

    // When the library was handed the last of the camera's packets the block needed; never
    // when one of them reached it only in a forger's replay.
    Micros Completed(size_t i) const {
        Micros last = -1;
        for (Micros t : r_.blocks[i].firstArrival) {
            if (t < 0)
                return kNever;
            last = std::max(last, t);
        }
        return last;
    }

    static Micros OverdueWait(const std::vector<Micros>& intervals) {
        if (intervals.empty())
            return kPacketTimeout;
        std::vector<Micros> sorted(intervals);
        std::sort(sorted.rbegin(), sorted.rend());
        const Micros interval = sorted.size() > 1 ? sorted[1] : sorted[0];
        return std::clamp(interval + interval / 2, kShortestOverdueWait, kLongestOverdueWait);
    }

    // For each block, the moment before which it may wait as part of a run the library could
    // not yet know to be the camera's (0: none).
    void FindLeapDecisions() {
        leapDecided_.assign(s_.blocks.size(), 0);
        int64_t lastReceived = -1;
        Micros lastStart = -1;   // when the last block received began to arrive
        Micros lastArrival = -1;  // the last first sending to arrive before the block
        std::vector<Micros> intervals;  // between the starts of blocks that came in step
        Micros decided = 0;
        for (size_t i = 0; i < s_.blocks.size(); ++i) {
            const ScheduledBlock& b = s_.blocks[i];
            const BlockArrivals& a = r_.blocks[i];
            Micros first = -1;
            Micros last = -1;
            for (size_t p = 0; p < a.firstReached.size(); ++p)
                if (a.firstSendingArrived[p]) {
                    first = first < 0 ? a.firstReached[p] : std::min(first, a.firstReached[p]);
                    last = std::max(last, a.firstReached[p]);
                }
            if (first < 0) {
                leapDecided_[i] = decided;
                continue;
            }
            const ScheduledBlock* before = lastReceived < 0 ? nullptr : &s_.blocks[static_cast<size_t>(lastReceived)];
            const bool inStep = before && before->run == b.run && b.seq == before->seq + 1;
            if (!inStep) {
                Micros overdue =
                    lastArrival < 0 ? first : std::max(first, lastArrival + OverdueWait(intervals) + kClockSteps);
                // A restart whose block 1 was lost shows first behind the stream, where a late
                // copy of the camera's old blocks could be: all it sent of that block is in once
                // nothing more came for the packet time-out.
                if (before && before->run != b.run && b.seq != 0)
                    overdue = std::max(overdue, last + kPacketTimeout + kClockSteps);
                decided = calls_.FirstFrom(overdue, kNever);
            } else if (first != lastStart) {
                intervals.push_back(first - lastStart);
                if (intervals.size() > kIntervalsSeen)
                    intervals.erase(intervals.begin());
            }
            leapDecided_[i] = decided;
            lastReceived = static_cast<int64_t>(i);
            lastStart = first;
            lastArrival = std::max(lastArrival, last);
        }
    }

    const Scenario& s_;
    const RunRecord& r_;
    const DeliveryFindings& found_;
    LibraryCalls calls_;
    std::map<std::pair<uint32_t, uint64_t>, std::vector<size_t>> indexes_;
    std::vector<Micros> leapDecided_;
};

double InMs(Micros t) {
    return static_cast<double>(t) / kMillisecond;
}

}  // namespace

std::vector<LateFrame> FindLateFrames(const Scenario& scenario, const RunRecord& record,
                                      const DeliveryFindings& found) {
    return LatencyJudge(scenario, record, found).Judge();
}

Violation DescribeLateFrame(const Scenario& s, const RunRecord& r, const LateFrame& late) {
    const ScheduledBlock& b = s.blocks[late.block];
    const Micros delivered = r.deliveries[late.delivery].time;
    std::ostringstream text;
    text << "block " << b.id << " (run " << b.run << ") delivered whole at "
         << static_cast<double>(delivered) / kSecond << " s, " << InMs(delivered - late.completed)
         << " ms after the library was handed what completed it, " << InMs(delivered - late.deadline)
         << " ms past its deadline";
    return MakeViolation(5, "5: a whole frame delivered late", text.str(), {b.id}, r.withForger);
}

}  // namespace gvspsim
