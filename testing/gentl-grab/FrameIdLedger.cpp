#include "FrameIdLedger.h"

#include <algorithm>
#include <unordered_set>

namespace gentl_grab {

namespace {

struct RunIds {
    uint64_t low = 0;
    uint64_t high = 0;
    std::unordered_set<uint64_t> ids;

    explicit RunIds(uint64_t id) : low(id), high(id), ids{id} {}
    bool Holds(uint64_t id) const { return id >= low && id <= high; }
    void Take(uint64_t id) {
        low = std::min(low, id);
        high = std::max(high, id);
        ids.insert(id);
    }
};

// Distance without wrapping: ids are 64-bit and far ids are what this is about.
uint64_t Distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

}  // namespace

bool FrameIdLedger::FollowedFrom(size_t at) const {
    if (ids_.size() - at - 1 < kFollowers)
        return false;
    const uint64_t from = ids_[at];
    for (size_t next = at + 1; next <= at + kFollowers; ++next) {
        if (ids_[next] <= from || ids_[next] - from > kNear)
            return false;
    }
    return true;
}

FrameIdCounts FrameIdLedger::Count() const {
    FrameIdCounts counts;
    std::vector<RunIds> runs;
    size_t current = 0;
    for (size_t at = 0; at < ids_.size(); ++at) {
        const uint64_t id = ids_[at];
        if (runs.empty()) {
            runs.emplace_back(id);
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
                    for (uint64_t earlier : run.ids) {
                        if (runs[back].ids.count(earlier) != 0) {
                            ++counts.repeated;
                        } else {
                            ++counts.outOfOrder;
                            runs[back].Take(earlier);
                        }
                    }
                    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(current));
                    if (back > current)
                        --back;
                }
                current = back;
                runs[current].Take(id);
            } else if (id > run.high && id - run.high <= kLeap) {
                run.Take(id);
            } else {
                runs.emplace_back(id);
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
        if (owner->ids.count(id) != 0) {
            ++counts.repeated;
            continue;
        }
        if (id < owner->high)
            ++counts.outOfOrder;
        owner->Take(id);
    }
    for (const RunIds& run : runs) {
        counts.distinct += run.ids.size();
        counts.neverSeen += run.high - run.low + 1 - run.ids.size();
        counts.runs.push_back({run.low, run.high});
    }
    return counts;
}

}  // namespace gentl_grab
