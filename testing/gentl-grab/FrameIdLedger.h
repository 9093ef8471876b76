// The frames of a grab told apart by their ids, as far as a consumer can: which ids came,
// which came again, which came after a newer one, and which the camera sent but never
// arrived.
//
// A camera numbers its frames 1, 2, 3...; frames lost on the way leave gaps, a receiver
// may deliver a frame late (after its successor), or wrongly deliver one twice. Ids far
// from the camera's (a forged or stray frame 2^40 ahead) would make "the ids between the
// first and the last" meaningless, so such ids are counted apart as foreign. A camera that
// restarts (or whose 16-bit ids wrap) begins again at a low id: a run of ids that goes on
// from an id far behind the newest begins a new run, and each run is counted on its own.
// Within its first frames a restarted camera's ids lie among those it sent before, where
// only the time stamps tell them from frames delivered again: a frame delivered again
// carries the stamp it came with the first time, a new frame under an old id another one,
// and begins a new run.
//
// A run also tells the camera's frame rate: the frames the camera sent from its first id to
// its newest are the ids between them, whether they arrived or not, over the time between
// their time stamps (in nanoseconds, where the producer gives them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gentl_grab {

struct FrameIdCounts {
    uint64_t distinct = 0;    // ids delivered, each counted once
    uint64_t repeated = 0;    // deliveries of an id delivered before in the same run
    uint64_t outOfOrder = 0;  // first deliveries of an id older than one delivered before it
    uint64_t neverSeen = 0;   // ids within a run's first and newest that never arrived
    uint64_t foreign = 0;     // deliveries of ids far from every run of the camera's
    std::vector<uint64_t> firstForeign;  // the first few of them

    struct Run {
        uint64_t first = 0;  // the lowest id of the run
        uint64_t last = 0;   // its newest
        // The time stamps in nanoseconds of those two frames; 0 where one came without.
        uint64_t firstNs = 0;
        uint64_t lastNs = 0;
    };
    std::vector<Run> runs;  // in the order they began; empty without frames
};

class FrameIdLedger {
public:
    // How far an id may lie from the ids around it and still be one of them: a receiver
    // delivers a frame late by a few frames, a lossy link leaves gaps of a few frames.
    static constexpr uint64_t kNear = 64;
    // How far the camera's ids may leap in one run (frames lost while the link was down):
    // the leap's ids count as never seen. A leap beyond it begins a new run.
    static constexpr uint64_t kLeap = 1000;
    // Ids that must go on from a far id, one after another, before it is taken for the
    // camera's own: a forged frame now and then is followed by the camera's frames.
    static constexpr size_t kFollowers = 8;
    static constexpr size_t kForeignShown = 5;

    // In the order the frames were delivered. `timestamp`: the frame's time stamp
    // (BUFFER_INFO_TIMESTAMP), 0 when it has none; an id without one that was delivered
    // before counts as repeated. `stampNs`: the same in nanoseconds
    // (BUFFER_INFO_TIMESTAMP_NS), 0 when the producer cannot tell; only the rate uses it.
    void Add(uint64_t id, uint64_t timestamp = 0, uint64_t stampNs = 0) {
        deliveries_.push_back({id, timestamp, stampNs});
    }
    size_t Deliveries() const { return deliveries_.size(); }
    FrameIdCounts Count() const;
    // The camera's frame rate by its time stamps: the frames it sent in each run's span (its
    // ids, arrived or not) over the spans' time, so that neither frames lost on the way nor
    // the pause of a restart moves it. Runs without two stamped frames tell nothing; 0 when
    // none does. `seconds`: the time it was measured over.
    static double FrameRate(const std::vector<FrameIdCounts::Run>& runs, double& seconds);

private:
    struct Delivery {
        uint64_t id = 0;
        uint64_t timestamp = 0;
        uint64_t stampNs = 0;
    };

    // The ids after position `at` go on from the id there.
    bool FollowedFrom(size_t at) const;

    std::vector<Delivery> deliveries_;
};

}  // namespace gentl_grab
