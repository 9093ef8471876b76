// gentl-grab's count of frames by id: what a consumer can tell from the ids delivered, in
// the order delivered, and from their time stamps, for the ways a receiver goes wrong and
// a camera's ids move.
#include "FrameIdLedger.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using gentl_grab::FrameIdCounts;
using gentl_grab::FrameIdLedger;
using Ids = std::vector<uint64_t>;

// Inclusive at both ends; first greater than last gives no ids.
Ids Range(uint64_t first, uint64_t last) {
    Ids ids;
    for (uint64_t id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

Ids Join(std::initializer_list<Ids> parts) {
    Ids all;
    for (const Ids& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Camera frames `first`..`last` with a forged id after every `every`-th of them, each
// forged one `ahead` beyond the camera's latest and one further than the forged before it.
Ids Sprayed(uint64_t first, uint64_t last, uint64_t every, uint64_t ahead) {
    Ids ids;
    uint64_t forged = 0;
    for (uint64_t id = first; id <= last; ++id) {
        ids.push_back(id);
        // True after every `every`-th id counted from `first`. With first 1, every 3 and ahead
        // 1000, id 3 is followed by 1003, id 6 by 1007 and id 9 by 1011; over 1..90 that makes 30
        // forged ids.
        if ((id - first) % every == every - 1)
            ids.push_back(id + ahead + forged++);
    }
    return ids;
}

// 2^40, far above any camera id in these cases.
constexpr uint64_t kFar = uint64_t{1} << 40;

struct Case {
    const char* name;
    Ids delivered;
    // The counts Count() must report for `delivered`, in the same order as FrameIdCounts' fields
    // are checked below.
    uint64_t distinct, repeated, outOfOrder, neverSeen, foreign;
    std::vector<FrameIdCounts::Run> runs;
};

// Worked cases: {1, 2, 3, 5, 6, 9} misses 4, 7 and 8, so three are never seen; the leap from 10 to
// 200 leaves 11..199, 189 ids, never seen in one run, while the leap to 5000 starts a second run
// and counts none; the 16-bit wrap gives 36 + 20 = 56 distinct ids in two runs.
TEST(FrameIdLedger, CountsEachWayFramesCome) {
    const Case cases[] = {
        {"in order", Range(1, 600), 600, 0, 0, 0, 0, {{1, 600}}},
        {"gaps are never seen", {1, 2, 3, 5, 6, 9}, 6, 0, 0, 3, 0, {{1, 9}}},
        {"a frame after its successor is late, not lost", {1, 2, 4, 3, 5, 7, 8, 6, 9}, 9, 0, 2, 0, 0, {{1, 9}}},
        {"the first frame after the second", {8, 7, 9}, 3, 0, 1, 0, 0, {{7, 9}}},
        {"frames delivered again",
         {10, 11, 12, 11, 13, 11, 12, 14, 11, 12, 13, 15},
         6, 6, 0, 0, 0, {{10, 15}}},
        {"one forged far id", Join({Range(1, 3), {kFar + 3}, Range(4, 20)}), 20, 0, 0, 0, 1, {{1, 20}}},
        {"forged ids a thousand ahead among the camera's", Sprayed(1, 90, 3, 1000), 90, 0, 0, 0, 30, {{1, 90}}},
        {"an old id replayed once", Join({Range(1, 200), {120}, Range(201, 210)}), 210, 1, 0, 0, 0, {{1, 210}}},
        {"a burst of old frames replayed, then the camera's again",
         Join({Range(1, 200), Range(20, 32), Range(201, 210)}),
         210, 13, 0, 0, 0, {{1, 210}}},
        {"an old frame, never delivered, arriving a hundred frames late",
         Join({Range(1, 9), Range(11, 150), {10}}), 150, 0, 1, 0, 0, {{1, 150}}},
        {"a stray id far below the camera's", Join({Range(100, 200), {5}, Range(201, 205)}), 106, 0, 0, 0, 1,
         {{100, 205}}},
        {"the camera restarts", Join({Range(1, 120), Range(1, 30)}), 150, 0, 0, 0, 0, {{1, 120}, {1, 30}}},
        {"a late frame of the run before the restart",
         Join({Range(1, 120), Range(1, 20), {119}, Range(21, 30)}), 150, 1, 0, 0, 0, {{1, 120}, {1, 30}}},
        {"16-bit ids wrap", Join({Range(65500, 65535), Range(1, 20)}), 56, 0, 0, 0, 0, {{65500, 65535}, {1, 20}}},
        {"the ids leap while the link is down", Join({Range(1, 10), Range(200, 210)}), 21, 0, 0, 189, 0,
         {{1, 210}}},
        {"a leap too far to count", Join({Range(1, 10), Range(5000, 5010)}), 21, 0, 0, 0, 0, {{1, 10}, {5000, 5010}}},
        {"nothing", {}, 0, 0, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameIdLedger ledger;
        for (uint64_t id : c.delivered)
            ledger.Add(id);
        const FrameIdCounts counts = ledger.Count();
        // Deliveries counts every Add, repeats and forged ids included.
        EXPECT_EQ(ledger.Deliveries(), c.delivered.size());
        EXPECT_EQ(counts.distinct, c.distinct);
        EXPECT_EQ(counts.repeated, c.repeated);
        EXPECT_EQ(counts.outOfOrder, c.outOfOrder);
        EXPECT_EQ(counts.neverSeen, c.neverSeen);
        EXPECT_EQ(counts.foreign, c.foreign);
        ASSERT_EQ(counts.runs.size(), c.runs.size());
        for (size_t i = 0; i < c.runs.size(); ++i) {
            EXPECT_EQ(counts.runs[i].first, c.runs[i].first) << "run " << i;
            EXPECT_EQ(counts.runs[i].last, c.runs[i].last) << "run " << i;
        }
        // Every delivery is counted once, as one of these.
        EXPECT_EQ(counts.distinct + counts.repeated + counts.foreign, c.delivered.size());
    }
}

// A camera's frames as a consumer gets them, with their time stamps: each frame the camera
// sends is stamped a tick after the one before; a frame delivered again carries the stamp
// it was sent with, in the camera's current run or, `runsBack` restarts ago, an earlier one.
class StampedDeliveries {
public:
    // Each sent frame takes the next tick and records it in the current run's map, so Again can
    // later deliver it with the same stamp.
    StampedDeliveries& Sent(uint64_t first, uint64_t last) {
        for (uint64_t id = first; id <= last; ++id) {
            stamps_.back()[id] = ++clock_;
            deliveries_.push_back({id, clock_});
        }
        return *this;
    }
    // std::map::at and std::vector::at throw for an id not sent in that run or a runsBack beyond
    // the restarts so far, which fails the test.
    StampedDeliveries& Again(const Ids& ids, size_t runsBack = 0) {
        for (uint64_t id : ids)
            deliveries_.push_back({id, stamps_.at(stamps_.size() - 1 - runsBack).at(id)});
        return *this;
    }
    // The clock carries on across the restart, so stamps keep rising while ids begin again.
    StampedDeliveries& Restart() {
        stamps_.emplace_back();
        return *this;
    }
    void Into(FrameIdLedger& ledger) const {
        for (const auto& [id, stamp] : deliveries_)
            ledger.Add(id, stamp);
    }
    size_t Count() const { return deliveries_.size(); }

private:
    // The first frame is stamped 1001.
    uint64_t clock_ = 1000;
    // Starts with one map, for the camera's first run.
    std::vector<std::map<uint64_t, uint64_t>> stamps_{1};
    std::vector<std::pair<uint64_t, uint64_t>> deliveries_;
};

// For example, after the restart ids 1..10 and 13..30 arrive: 11 and 12 are never seen, and 24 +
// 28 = 52 are distinct.
TEST(FrameIdLedger, TellsACameraThatBeganAgainFromFramesDeliveredAgainByTheirStamps) {
    struct StampedCase {
        const char* name;
        StampedDeliveries delivered;
        uint64_t distinct, repeated, neverSeen;
        std::vector<FrameIdCounts::Run> runs;
    };
    const StampedCase cases[] = {
        {"the camera restarts within its first frames",
         StampedDeliveries().Sent(1, 24).Restart().Sent(1, 40), 64, 0, 0, {{1, 24}, {1, 40}}},
        {"it restarts with its first new frame lost",
         StampedDeliveries().Sent(1, 24).Restart().Sent(2, 40), 63, 0, 0, {{1, 24}, {2, 40}}},
        {"it restarts with too few frames after it to follow",
         StampedDeliveries().Sent(1, 120).Restart().Sent(1, 5), 125, 0, 0, {{1, 120}, {1, 5}}},
        {"frames lost after the restart are never seen",
         StampedDeliveries().Sent(1, 24).Restart().Sent(1, 10).Sent(13, 30), 52, 0, 2, {{1, 24}, {1, 30}}},
        {"it restarts twice", StampedDeliveries().Sent(1, 10).Restart().Sent(1, 20).Restart().Sent(1, 30), 60, 0, 0,
         {{1, 10}, {1, 20}, {1, 30}}},
        {"frames near the newest delivered again", StampedDeliveries().Sent(1, 30).Again(Range(20, 30)).Sent(31, 40),
         40, 11, 0, {{1, 40}}},
        {"a frame of the new run delivered again",
         StampedDeliveries().Sent(1, 24).Restart().Sent(1, 10).Again({5}).Sent(11, 20), 44, 1, 0,
         {{1, 24}, {1, 20}}},
        {"a frame from before the restart delivered again among the new ones",
         StampedDeliveries().Sent(1, 24).Restart().Sent(1, 10).Again({20}, 1).Sent(11, 30), 54, 1, 0,
         {{1, 24}, {1, 30}}},
    };
    for (const StampedCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrameIdLedger ledger;
        c.delivered.Into(ledger);
        const FrameIdCounts counts = ledger.Count();
        EXPECT_EQ(counts.distinct, c.distinct);
        EXPECT_EQ(counts.repeated, c.repeated);
        // None of these cases delivers a late or forged id, so both counts must stay 0.
        EXPECT_EQ(counts.outOfOrder, 0u);
        EXPECT_EQ(counts.neverSeen, c.neverSeen);
        EXPECT_EQ(counts.foreign, 0u);
        ASSERT_EQ(counts.runs.size(), c.runs.size());
        for (size_t i = 0; i < c.runs.size(); ++i) {
            EXPECT_EQ(counts.runs[i].first, c.runs[i].first) << "run " << i;
            EXPECT_EQ(counts.runs[i].last, c.runs[i].last) << "run " << i;
        }
        // With no foreign ids, every delivery is distinct or repeated.
        EXPECT_EQ(counts.distinct + counts.repeated, c.delivered.Count());
    }
}

// The camera's frame rate: the frames it sent over the time of their stamps, whatever
// arrived of them. A camera at 30 frames/s stamps its frames 1/30 s apart; a restart pauses
// it for 2 s and begins its ids again.
TEST(FrameIdLedger, TheRateIsTheCamerasByItsIdsWhateverCame) {
    // Integer division: 33,333,333 ns. Ids 1..91 span 90 intervals, about 3.0 s, so the rate is 90
    // / 3 = 30.
    constexpr uint64_t kIntervalNs = 1000000000 / 30;
    struct Sending {
        // The first frame is stamped at 5 s.
        uint64_t stampNs = 5000000000;
        std::vector<std::pair<uint64_t, uint64_t>> deliveries;  // id, stamp in ns
        // Frames `first`..`last` sent, those `kept` says arrive delivered in that order.
        Sending& Sent(uint64_t first, uint64_t last, bool (*kept)(uint64_t) = nullptr) {
            // The stamp advances for every id, including those `kept` drops, so lost frames keep
            // the camera's timing.
            for (uint64_t id = first; id <= last; ++id, stampNs += kIntervalNs)
                if (!kept || kept(id))
                    deliveries.push_back({id, stampNs});
            return *this;
        }
        Sending& Restart() {
            // Only time passes; no frame is sent during the pause.
            stampNs += 2000000000;
            return *this;
        }
        // Swaps two neighbouring deliveries, so the later frame arrives first.
        Sending& Swap(size_t at) {
            std::swap(deliveries.at(at), deliveries.at(at + 1));
            return *this;
        }
        Sending& Forged(uint64_t id) {
            // Stamped halfway between the last frame sent and the next one.
            deliveries.push_back({id, stampNs - kIntervalNs / 2});
            return *this;
        }
    };
    // Keeps 61 of ids 1..91, still spanning from the first id to the last.
    const auto everyThirdLost = [](uint64_t id) { return id % 3 != 0; };
    // Keeps only 1, 11, ..., 91, ten frames that still span 3 s.
    const auto mostLost = [](uint64_t id) { return id % 10 == 1; };
    struct RateCase {
        const char* name;
        Sending sent;
        double rate;  // 0: not measured
        double seconds;
    };
    const RateCase cases[] = {
        {"every frame came", Sending().Sent(1, 91), 30.0, 3.0},
        {"every third frame lost to a consumer behind", Sending().Sent(1, 91, everyThirdLost), 30.0, 3.0},
        {"nine in ten lost", Sending().Sent(1, 91, mostLost), 30.0, 3.0},
        {"a frame came after its successor", Sending().Sent(1, 31).Swap(10), 30.0, 1.0},
        {"a forged id among them", Sending().Sent(1, 16).Forged(kFar).Sent(17, 31), 30.0, 1.0},
        {"the camera restarts: its pause is no interval",
         Sending().Sent(1, 31).Restart().Sent(1, 61, everyThirdLost), 30.0, 3.0},
        {"a single frame", Sending().Sent(1, 1), 0.0, 0.0},
        {"a frame before a restart and one after", Sending().Sent(1, 1).Restart().Sent(1, 1), 0.0, 0.0},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrameIdLedger ledger;
        for (const auto& [id, stampNs] : c.sent.deliveries)
            ledger.Add(id, stampNs, stampNs);
        // Preset to -1 so the checks show that FrameRate wrote it.
        double seconds = -1.0;
        const double rate = FrameIdLedger::FrameRate(ledger.Count().runs, seconds);
        EXPECT_NEAR(rate, c.rate, 0.01);
        EXPECT_NEAR(seconds, c.seconds, 0.001);
    }
    // Without stamps in nanoseconds (a producer that cannot tell) there is no rate.
    FrameIdLedger unstamped;
    // Stamps only 1000 apart and no third argument to Add, so the ledger has no nanosecond stamps
    // and must report rate 0 over 0 s.
    for (uint64_t id = 1; id <= 30; ++id)
        unstamped.Add(id, id * 1000);
    double seconds = -1.0;
    EXPECT_EQ(FrameIdLedger::FrameRate(unstamped.Count().runs, seconds), 0.0);
    EXPECT_EQ(seconds, 0.0);
}

TEST(FrameIdLedger, NamesTheFirstForeignIds) {
    FrameIdLedger ledger;
    // Forged ids follow camera ids 3, 6, 9, ..., each kFar plus that id plus how many were forged
    // before it, so the first five are kFar + 3, + 7, + 11, + 15 and + 19.
    for (uint64_t id : Sprayed(1, 90, 3, kFar))
        ledger.Add(id);
    const FrameIdCounts counts = ledger.Count();
    EXPECT_EQ(counts.foreign, 30u);
    EXPECT_EQ(counts.firstForeign, (Ids{kFar + 3, kFar + 7, kFar + 11, kFar + 15, kFar + 19}));
    // The forged ids lie far above the camera's, so none of the ids between are counted as never
    // seen.
    EXPECT_EQ(counts.neverSeen, 0u);
}

}  // namespace
