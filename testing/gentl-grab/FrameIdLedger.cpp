#include "FrameIdLedger.h"

#include <algorithm>
#include <unordered_map>

namespace gentl_grab {

namespace {

// The time stamps a frame came with.
struct Stamps {
    uint64_t timestamp = 0;
    uint64_t ns = 0;
};

struct RunIds {
    uint64_t low = 0;
    uint64_t high = 0;
    std::unordered_map<uint64_t, Stamps> ids;  // each id with the time stamps it came with

    RunIds(uint64_t id, Stamps stamps) : low(id), high(id), ids{{id, stamps}} {}
    bool Holds(uint64_t id) const { return id >= low && id <= high; }
    void Take(uint64_t id, Stamps stamps) {
        low = std::min(low, id);
        high = std::max(high, id);
        ids.emplace(id, stamps);
    }
};

// Distance without wrapping: ids are 64-bit and far ids are what this is about.
uint64_t Distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

// A frame delivered again comes with the stamp it had; only stamps on both can tell.
bool OtherFrame(uint64_t heldTimestamp, uint64_t timestamp) {
    return heldTimestamp != 0 && timestamp != 0 && heldTimestamp != timestamp;
}

// The same frame, id and stamp, in any run: delivered again, wherever the ids stand now.
bool DeliveredBefore(const std::vector<RunIds>& runs, uint64_t id, uint64_t timestamp) {
    return timestamp != 0 && std::any_of(runs.begin(), runs.end(), [&](const RunIds& run) {
               const auto held = run.ids.find(id);
               return held != run.ids.end() && held->second.timestamp == timestamp;
           });
}

}  // namespace

bool FrameIdLedger::FollowedFrom(size_t at) const {
    if (deliveries_.size() - at - 1 < kFollowers)
        return false;
    const uint64_t from = deliveries_[at].id;
    for (size_t next = at + 1; next <= at + kFollowers; ++next) {
        if (deliveries_[next].id <= from || deliveries_[next].id - from > kNear)
            return false;
    }
    return true;
}

FrameIdCounts FrameIdLedger::Count() const {
    FrameIdCounts counts;
    std::vector<RunIds> runs;
    size_t current = 0;
    for (size_t at = 0; at < deliveries_.size(); ++at) {
        const uint64_t id = deliveries_[at].id;
        const uint64_t timestamp = deliveries_[at].timestamp;
        const Stamps stamps{timestamp, deliveries_[at].stampNs};
        if (runs.empty()) {
            runs.emplace_back(id, stamps);
            continue;
        }
        if (DeliveredBefore(runs, id, timestamp)) {
            ++counts.repeated;
            continue;
        }
        RunIds& run = runs[current];
        const bool far = Distance(id, run.high) > kNear;
        if (far && FollowedFrom(at)) {
            // The camera's ids go on from here: back to a run they continue (ids that
            // went back for a while), on in this one after a leap, or a new run.
            const auto resumed = std::find_if(runs.rbegin(), runs.rend(), [id](const RunIds& other) {
                return id > other.high && id - other.high <= kNear;
            });
            if (resumed != runs.rend()) {
                size_t back = static_cast<size_t>(runs.rend() - resumed) - 1;
                // The run left, wholly within the ids of the one that goes on, was a burst
                // of that one's frames delivered again, not a new run of the camera's.
                if (back != current && run.low >= runs[back].low && run.high <= runs[back].high) {
                    for (const auto& [earlier, stamp] : run.ids) {
                        if (runs[back].ids.count(earlier) != 0) {
                            ++counts.repeated;
                        } else {
                            ++counts.outOfOrder;
                            runs[back].Take(earlier, stamp);
                        }
                    }
                    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(current));
                    if (back > current)
                        --back;
                }
                current = back;
                runs[current].Take(id, stamps);
            } else if (id > run.high && id - run.high <= kLeap) {
                run.Take(id, stamps);
            } else {
                runs.emplace_back(id, stamps);
                current = runs.size() - 1;
            }
            continue;
        }
        // A far id alone is a late or repeated frame of a run that holds it (an earlier
        // one, when the camera began again since), else no frame of the camera's.
        RunIds* owner = &run;
        if (far && !run.Holds(id)) {
            const auto holder =
                std::find_if(runs.rbegin(), runs.rend(), [id](const RunIds& other) { return other.Holds(id); });
            if (holder == runs.rend()) {
                if (counts.foreign++ < kForeignShown)
                    counts.firstForeign.push_back(id);
                continue;
            }
            owner = &*holder;
        }
        const auto held = owner->ids.find(id);
        if (held != owner->ids.end()) {
            if (!OtherFrame(held->second.timestamp, timestamp)) {
                ++counts.repeated;
                continue;
            }
            // A new frame under an id already delivered: the camera began its ids again.
            runs.emplace_back(id, stamps);
            current = runs.size() - 1;
            continue;
        }
        if (id < owner->high)
            ++counts.outOfOrder;
        owner->Take(id, stamps);
    }
    for (const RunIds& run : runs) {
        counts.distinct += run.ids.size();
        counts.neverSeen += run.high - run.low + 1 - run.ids.size();
        counts.runs.push_back({run.low, run.high, run.ids.at(run.low).ns, run.ids.at(run.high).ns});
    }
    return counts;
}

double FrameIdLedger::FrameRate(const std::vector<FrameIdCounts::Run>& runs, double& seconds) {
    uint64_t intervals = 0;
    uint64_t spanNs = 0;
    for (const FrameIdCounts::Run& run : runs) {
        if (run.last <= run.first || run.firstNs == 0 || run.lastNs <= run.firstNs)
            continue;
        intervals += run.last - run.first;
        spanNs += run.lastNs - run.firstNs;
    }
    seconds = static_cast<double>(spanNs) / 1e9;
    return spanNs == 0 ? 0.0 : static_cast<double>(intervals) / seconds;
}

}  // namespace gentl_grab
