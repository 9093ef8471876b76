#include "BufferShortage.h"

#include "LibraryFigures.h"

#include <algorithm>
#include <unordered_map>

namespace gvspsim {

namespace {

// The longest a buffer holds a block before the library gives it up: the frame retention,
// from when it was taken, a leap's waiting at most before.
constexpr Micros kLongestHold = kFrameRetention + kLongestOverdueWait;

}  // namespace

BufferShortage::BufferShortage(const RunRecord& record) : r_(record), holding_(record.log.size() + 1, 0) {
    // A delivered buffer held its block from the first data packet of its id after the id's
    // last delivery until it was delivered.
    std::unordered_map<uint64_t, size_t> since;
    std::vector<int32_t> change(r_.log.size() + 2, 0);
    for (size_t i = 0; i < r_.log.size(); ++i) {
        const LogEntry& e = r_.log[i];
        if (e.kind == LogKind::Handed && e.origin != Origin::Refusal) {
            since.emplace(e.blockId, i);
        } else if (e.kind == LogKind::Delivered && e.blockId != 0) {
            const auto start = since.find(e.blockId);
            if (start == since.end())
                continue;
            // A packet of the id long before (of an earlier run's block) took no buffer then.
            size_t from = start->second;
            while (from < i && (r_.log[from].kind != LogKind::Handed || r_.log[from].blockId != e.blockId ||
                                r_.log[from].time + kLongestHold < e.time))
                ++from;
            // Held strictly between the two entries.
            ++change[from + 1];
            --change[i];
            since.erase(start);
        }
    }
    int32_t holding = 0;
    for (size_t i = 0; i < r_.log.size(); ++i) {
        holding += change[i];
        holding_[i] = holding;
    }
}

bool BufferShortage::NoneFreeFor(const ScheduledBlock& block) const {
    size_t first = r_.log.size();
    for (size_t i = 0; i < r_.log.size(); ++i) {
        const LogEntry& e = r_.log[i];
        if (e.kind == LogKind::Handed && e.time >= block.start && e.run == block.run && e.blockId == block.id &&
            (e.origin == Origin::Camera || e.origin == Origin::Answer)) {
            first = i;
            break;
        }
    }
    if (first == r_.log.size())
        return false;
    const auto after = std::upper_bound(r_.queued.begin(), r_.queued.end(), first,
                                        [](size_t index, const std::pair<size_t, uint32_t>& q) { return index < q.first; });
    const uint32_t queued = after == r_.queued.begin() ? 0 : std::prev(after)->second;
    return holding_[first] >= static_cast<int32_t>(queued);
}

}  // namespace gvspsim
