// How long the receive thread may pause before packets the stream awaits would wait in its
// socket: the camera's blocks as the batches show them, in made-up times.
#include "gx/BlockEndForecast.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using std::chrono::microseconds;
using GxImp::BlockEndForecast;

constexpr int64_t kUs = 1000;  // ns
constexpr int64_t kIntervalUs = 10'000;
constexpr uint32_t kTrailerId = 101;  // a leader, 100 payload packets
constexpr int64_t kPaceUs = 10;       // per id

// A camera sending a block every kIntervalUs, its ids kPaceUs apart, read by a thread that
// keeps up with batches of `perBatch` datagrams.
class Camera {
public:
    explicit Camera(BlockEndForecast& forecast) : forecast_(forecast) {}

    int64_t Start(int block) const { return block * kIntervalUs * kUs; }
    int64_t Arrival(int block, uint32_t id) const { return Start(block) + id * kPaceUs * kUs; }

    // The datagrams `first`..`last` of a block in one batch; what the stream awaits after it.
    void Batch(int block, uint32_t first, uint32_t last, bool answersDue = false) {
        forecast_.OnBatch({Arrival(block, first), Arrival(block, last), last - first + 1,
                           last == kTrailerId ? 0 : last + 1, answersDue});
    }
    void WholeBlock(int block) {
        Batch(block, 0, 0);
        Batch(block, 1, 60);
        Batch(block, 61, kTrailerId);
    }

private:
    BlockEndForecast& forecast_;
};

TEST(BlockEndForecast, BeforeAnyBlockEndedInBlockPausesAreTheShortestAndBetweenBlocksUnbounded) {
    BlockEndForecast forecast;
    EXPECT_EQ(forecast.LongestPause(0), BlockEndForecast::kNoBound);
    Camera camera(forecast);
    camera.Batch(0, 0, 0);
    EXPECT_EQ(forecast.LongestPause(camera.Arrival(0, 1)), GxImp::kShortestBatchPause);
    camera.Batch(0, 1, kTrailerId);
    // One start tells no interval yet.
    EXPECT_EQ(forecast.LongestPause(camera.Arrival(0, kTrailerId)), BlockEndForecast::kNoBound);
}

TEST(BlockEndForecast, InsideABlockThePauseEndsBeforeItsTrailerIsDue) {
    BlockEndForecast forecast;
    Camera camera(forecast);
    camera.WholeBlock(0);
    camera.WholeBlock(1);
    struct Case {
        const char* what;
        uint32_t lastRead;  // the block's last datagram read
        int64_t readLateUs;
        int64_t pauseUs;
    };
    // The trailer is due 1010 us after the block began. Until the thread's busy share is
    // known, a pause takes half the time left.
    const Case cases[] = {
        {"after the leader", 0, 10, (1010 - 10) / 2},
        {"half way", 50, 10, (1010 - 510) / 2},
        {"read late", 50, 300, (1010 - 800) / 2 < 200 ? 200 : (1010 - 800) / 2},
        {"just before the trailer", 99, 0, 200},
        {"past the trailer foreseen", 100, 500, 200},
    };
    for (const Case& c : cases) {
        BlockEndForecast copy = forecast;
        Camera again(copy);
        again.Batch(2, 0, c.lastRead);
        EXPECT_EQ(copy.LongestPause(again.Arrival(2, c.lastRead) + c.readLateUs * kUs).count(), c.pauseUs) << c.what;
    }
}

TEST(BlockEndForecast, WhatReadingADatagramCostsTheThreadSetsTheShareOfThePause) {
    BlockEndForecast forecast;
    Camera camera(forecast);
    camera.WholeBlock(0);
    camera.WholeBlock(1);
    camera.Batch(2, 0, 0);
    // After a pause, 50 datagrams read in 100 us: 2 us each, a fifth of the 10 us between ids.
    forecast.OnPauseEnded();
    camera.Batch(2, 1, 50);
    forecast.OnEmptied(microseconds{100});
    const int64_t now = camera.Arrival(2, 50);
    EXPECT_EQ(forecast.LongestPause(now).count(), (1010 - 500) * 4 / 5);
    // A few datagrams tell their cost too roughly to count; many at a higher cost count.
    forecast.OnPauseEnded();
    camera.Batch(2, 51, 55);
    forecast.OnEmptied(microseconds{1000});
    EXPECT_EQ(forecast.LongestPause(camera.Arrival(2, 55)).count(), (1010 - 550) * 4 / 5);
    // A pause between blocks may end in a wait for the next one: it teaches nothing.
    camera.Batch(2, 56, kTrailerId);
    forecast.OnPauseEnded();
    camera.Batch(3, 0, 19);
    forecast.OnEmptied(microseconds{5000});
    EXPECT_EQ(forecast.LongestPause(camera.Arrival(3, 19)).count(), (1010 - 190) * 4 / 5);
    // Of the costs seen, the upper median counts: here 5 us, half the time between ids.
    forecast.OnPauseEnded();
    camera.Batch(3, 20, 39);
    forecast.OnEmptied(microseconds{100});
    EXPECT_EQ(forecast.LongestPause(camera.Arrival(3, 39)).count(), (1010 - 390) / 2);
}

TEST(BlockEndForecast, TheTrailerIsForeseenByTheShortestBlockAndTheBlocksOwnPaceOnceShown) {
    {
        BlockEndForecast forecast;
        Camera camera(forecast);
        camera.WholeBlock(0);
        // A block of 61 ids: the next ones are foreseen as short as it.
        forecast.OnBatch({camera.Start(1), camera.Start(1), 1, 1, false});
        forecast.OnBatch({camera.Arrival(1, 1), camera.Arrival(1, 61), 61, 0, false});
        camera.Batch(2, 0, 0);
        EXPECT_EQ(forecast.LongestPause(camera.Start(2)).count(), 610 / 2);
    }
    {
        // One block twice as fast as the others: the next block's leader foresees that pace.
        BlockEndForecast forecast;
        Camera camera(forecast);
        camera.WholeBlock(0);
        forecast.OnBatch({camera.Start(1), camera.Start(1), 1, 1, false});
        forecast.OnBatch({camera.Start(1) + kPaceUs * kUs / 2, camera.Start(1) + kTrailerId * kPaceUs * kUs / 2,
                          kTrailerId, 0, false});
        camera.WholeBlock(2);
        camera.Batch(3, 0, 0);
        EXPECT_EQ(forecast.LongestPause(camera.Start(3)).count(), kTrailerId * kPaceUs / 2 / 2);
    }
    {
        // A block at half the pace of those before: until its first 64 ids showed its pace the
        // one before counts, then its own.
        BlockEndForecast forecast;
        Camera camera(forecast);
        camera.WholeBlock(0);
        camera.WholeBlock(1);
        camera.Batch(2, 0, 0);
        const int64_t tenth = camera.Start(2) + 10 * 2 * kPaceUs * kUs;
        forecast.OnBatch({camera.Start(2) + 2 * kPaceUs * kUs, tenth, 10, 11, false});
        EXPECT_EQ(forecast.LongestPause(tenth).count(), (kTrailerId + 1 - 11) * kPaceUs / 2);
        const int64_t seventieth = camera.Start(2) + 70 * 2 * kPaceUs * kUs;
        forecast.OnBatch({tenth + 2 * kPaceUs * kUs, seventieth, 60, 71, false});
        EXPECT_EQ(forecast.LongestPause(seventieth).count(), (kTrailerId + 1 - 71) * 2 * kPaceUs / 2);
    }
}

TEST(BlockEndForecast, BetweenBlocksAnswersKeepPausesShortAndOtherwiseTheNextBlockIsWaitedFor) {
    BlockEndForecast forecast;
    Camera camera(forecast);
    camera.WholeBlock(0);
    camera.WholeBlock(1);
    const int64_t ended = camera.Arrival(1, kTrailerId);
    EXPECT_EQ(forecast.LongestPause(ended).count(), kIntervalUs - 1010);
    EXPECT_EQ(forecast.LongestPause(camera.Start(2) - 300 * kUs).count(), 300);
    EXPECT_EQ(forecast.LongestPause(camera.Start(2) - 100 * kUs), GxImp::kShortestBatchPause);
    EXPECT_EQ(forecast.LongestPause(camera.Start(2) + 5000 * kUs), GxImp::kShortestBatchPause);
    camera.Batch(1, kTrailerId, kTrailerId, true);
    EXPECT_EQ(forecast.LongestPause(ended), GxImp::kShortestBatchPause);
}

TEST(BlockEndForecast, ABatchThatEndsOneBlockAndBeginsTheNextTeachesNoInterval) {
    BlockEndForecast forecast;
    Camera camera(forecast);
    camera.WholeBlock(0);
    camera.Batch(1, 0, 90);
    // The rest of block 1 and the start of block 2, read late in one batch.
    forecast.OnBatch({camera.Arrival(1, 91), camera.Arrival(2, 4), 16, 5, false});
    forecast.OnBatch({camera.Arrival(2, 5), camera.Arrival(2, kTrailerId), 97, 0, false});
    // Only the interval from block 0 to block 1 was seen; block 2 is taken to have begun
    // with the late batch, no later.
    EXPECT_EQ(forecast.LongestPause(camera.Arrival(2, kTrailerId)), GxImp::kShortestBatchPause);
    camera.WholeBlock(3);
    EXPECT_EQ(forecast.LongestPause(camera.Arrival(3, kTrailerId)).count(), kIntervalUs - 1010);
}

TEST(BlockEndForecast, ExtremeIdsAndAClockSetAsideLeaveThePauseWithinItsBounds) {
    BlockEndForecast forecast;
    Camera camera(forecast);
    camera.WholeBlock(0);
    // A block whose ids reach the largest a packet can carry, then its trailer.
    forecast.OnBatch({camera.Start(1), camera.Start(1), 1, 0xFFFFFFFFu, false});
    forecast.OnBatch({camera.Start(1) + kUs, camera.Start(1) + 2 * kUs, 2, 0, false});
    camera.Batch(2, 0, 0);
    const microseconds pause = forecast.LongestPause(camera.Start(2));
    EXPECT_GE(pause, GxImp::kShortestBatchPause);
    EXPECT_LE(pause, microseconds{10'000'000});
    // The clock set back by an hour between two batches: no pace or interval from it.
    BlockEndForecast setBack;
    Camera before(setBack);
    before.WholeBlock(0);
    before.WholeBlock(1);
    const int64_t hour = int64_t{3600} * 1000 * 1000 * 1000;
    setBack.OnBatch({before.Start(2) - hour, before.Start(2) - hour, 1, 1, false});
    setBack.OnBatch({before.Start(2) - hour + kUs, before.Arrival(2, kTrailerId) - hour, kTrailerId, 0, false});
    EXPECT_EQ(setBack.LongestPause(before.Arrival(2, kTrailerId) - hour).count(), kIntervalUs - 1010);
    before.Batch(3, 0, 0);
    EXPECT_EQ(setBack.LongestPause(before.Start(3)).count(), 1010 / 2);
}

}  // namespace
