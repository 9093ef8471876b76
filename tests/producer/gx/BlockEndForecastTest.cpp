// How long the receive thread may pause before the packets that finish a frame would wait in
// its socket: the camera's blocks as the batches show them, in made-up times.
#include "gx/BlockEndForecast.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using std::chrono::microseconds;
using GxImp::BlockEndForecast;

constexpr int64_t kUs = 1000;  // ns
constexpr int64_t kIntervalUs = 10'000;
constexpr uint32_t kTrailerId = 401;  // a leader, 400 payload packets
constexpr int64_t kPaceUs = 10;       // per id
constexpr int64_t kBlockUs = kTrailerId * kPaceUs;

// A camera sending a block every kIntervalUs, its ids kPaceUs apart.
class Camera {
public:
    explicit Camera(BlockEndForecast& forecast) : forecast_(forecast) {}

    int64_t Start(int block) const { return block * kIntervalUs * kUs; }
    int64_t Arrival(int block, uint32_t id) const { return Start(block) + id * kPaceUs * kUs; }

    // The datagrams `first`..`last` of a block in one batch.
    void Batch(int block, uint32_t first, uint32_t last) {
        forecast_.OnBatch({Arrival(block, first), Arrival(block, last), last - first + 1,
                           last == kTrailerId ? 0 : last + 1});
    }
    void WholeBlock(int block) {
        Batch(block, 0, 0);
        Batch(block, 1, 200);
        Batch(block, 201, kTrailerId);
    }

private:
    BlockEndForecast& forecast_;
};

TEST(BlockEndForecast, BetweenBlocksAndBeforeAnyBlockEndedPausesAreTheShortest) {
    BlockEndForecast forecast;
    EXPECT_EQ(forecast.LongestPause(0), GxImp::kShortestBatchPause);
    Camera camera(forecast);
    camera.Batch(0, 0, 0);
    EXPECT_EQ(forecast.LongestPause(camera.Arrival(0, 1)), GxImp::kShortestBatchPause);
    camera.Batch(0, 1, kTrailerId);
    EXPECT_EQ(forecast.LongestPause(camera.Arrival(0, kTrailerId)), GxImp::kShortestBatchPause);
    // However long the camera's frames take to come, the next may come at once.
    camera.WholeBlock(1);
    EXPECT_EQ(forecast.LongestPause(camera.Arrival(1, kTrailerId)), GxImp::kShortestBatchPause);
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
    // The trailer is due kBlockUs after the block began. Until the thread's reading cost is
    // known a pause takes half the time left, and until the block showed its own pace (64
    // ids) half of that.
    const Case cases[] = {
        {"after the leader", 0, 10, (kBlockUs - 10) / 4},
        {"half way", 200, 10, (kBlockUs - 2010) / 2},
        {"read late", 200, 1500, (kBlockUs - 3500) / 2},
        {"just before the trailer", 399, 0, 200},
        {"past the trailer foreseen", 400, 500, 200},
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
    // After a pause, 100 datagrams read in 200 us: 2 us each, a fifth of the 10 us between ids.
    forecast.OnPauseEnded();
    camera.Batch(2, 1, 100);
    forecast.OnEmptied(microseconds{200});
    EXPECT_EQ(forecast.LongestPause(camera.Arrival(2, 100)).count(), (kBlockUs - 1000) * 4 / 5);
    // A few datagrams tell their cost too roughly to count.
    forecast.OnPauseEnded();
    camera.Batch(2, 101, 105);
    forecast.OnEmptied(microseconds{1000});
    EXPECT_EQ(forecast.LongestPause(camera.Arrival(2, 105)).count(), (kBlockUs - 1050) * 4 / 5);
    // A pause between blocks may end in a wait for the next one: it teaches nothing.
    camera.Batch(2, 106, kTrailerId);
    forecast.OnPauseEnded();
    camera.Batch(3, 0, 19);
    forecast.OnEmptied(microseconds{5000});
    EXPECT_EQ(forecast.LongestPause(camera.Arrival(3, 19)).count(), (kBlockUs - 190) * 2 / 5);
    // Of the costs seen, the upper median counts: here 5 us, half the time between ids.
    forecast.OnPauseEnded();
    camera.Batch(3, 20, 119);
    forecast.OnEmptied(microseconds{500});
    EXPECT_EQ(forecast.LongestPause(camera.Arrival(3, 119)).count(), (kBlockUs - 1190) / 2);
}

TEST(BlockEndForecast, TheTrailerIsForeseenByTheShortestBlockAndTheBlocksOwnPaceOnceShown) {
    {
        // A block of 201 ids: the next ones are foreseen as short as it.
        BlockEndForecast forecast;
        Camera camera(forecast);
        camera.WholeBlock(0);
        forecast.OnBatch({camera.Start(1), camera.Start(1), 1, 1});
        forecast.OnBatch({camera.Arrival(1, 1), camera.Arrival(1, 201), 201, 0});
        camera.Batch(2, 0, 0);
        EXPECT_EQ(forecast.LongestPause(camera.Start(2)).count(), 201 * kPaceUs / 4);
    }
    {
        // One block twice as fast as the others: the next block's leader foresees that pace.
        BlockEndForecast forecast;
        Camera camera(forecast);
        camera.WholeBlock(0);
        forecast.OnBatch({camera.Start(1), camera.Start(1), 1, 1});
        forecast.OnBatch({camera.Start(1) + kPaceUs * kUs / 2, camera.Start(1) + kBlockUs * kUs / 2, kTrailerId, 0});
        camera.WholeBlock(2);
        camera.Batch(3, 0, 0);
        EXPECT_EQ(forecast.LongestPause(camera.Start(3)).count(), kBlockUs / 2 / 4);
    }
    {
        // A block at half the pace of those before: until its first 64 ids showed its pace the
        // ones before count, then its own.
        BlockEndForecast forecast;
        Camera camera(forecast);
        camera.WholeBlock(0);
        camera.WholeBlock(1);
        camera.Batch(2, 0, 0);
        const int64_t tenth = camera.Start(2) + 10 * 2 * kPaceUs * kUs;
        forecast.OnBatch({camera.Start(2) + 2 * kPaceUs * kUs, tenth, 10, 11});
        EXPECT_EQ(forecast.LongestPause(tenth).count(), (kTrailerId + 1 - 11) * kPaceUs / 4);
        const int64_t seventieth = camera.Start(2) + 70 * 2 * kPaceUs * kUs;
        forecast.OnBatch({tenth + 2 * kPaceUs * kUs, seventieth, 60, 71});
        EXPECT_EQ(forecast.LongestPause(seventieth).count(), (kTrailerId + 1 - 71) * 2 * kPaceUs / 2);
    }
}

TEST(BlockEndForecast, ExtremeIdsAndAClockSetAsideLeaveThePauseWithinItsBounds) {
    BlockEndForecast forecast;
    Camera camera(forecast);
    camera.WholeBlock(0);
    // A block whose ids reach the largest a packet can carry, then its trailer.
    forecast.OnBatch({camera.Start(1), camera.Start(1), 1, 0xFFFFFFFFu});
    forecast.OnBatch({camera.Start(1) + kUs, camera.Start(1) + 2 * kUs, 2, 0});
    camera.Batch(2, 0, 0);
    const microseconds pause = forecast.LongestPause(camera.Start(2));
    EXPECT_GE(pause, GxImp::kShortestBatchPause);
    EXPECT_LE(pause, microseconds{10'000'000});
    // The clock set back or forward by an hour while a block came: no pace from it.
    const int64_t hour = int64_t{3600} * 1000 * 1000 * 1000;
    for (const int64_t shift : {-hour, hour}) {
        BlockEndForecast shifted;
        Camera other(shifted);
        other.WholeBlock(0);
        other.WholeBlock(1);
        other.Batch(2, 0, 0);
        shifted.OnBatch({other.Arrival(2, 1) + shift, other.Arrival(2, kTrailerId) + shift, kTrailerId, 0});
        other.Batch(3, 0, 0);
        EXPECT_EQ(shifted.LongestPause(other.Start(3)).count(), kBlockUs / 4) << shift;
    }
}

}  // namespace
