#include "gx/BlockEndForecast.h"

#include <algorithm>

namespace GxImp {
namespace {

// Spans beyond this tell of a clock set aside, not of the camera.
constexpr int64_t kLongestSpanNs = int64_t{10} * 1000 * 1000 * 1000;
// The share of the time left that the thread needs to read, in thousandths: before it is
// known, and the most it is taken as, so that a thread that is nearly always busy still
// pauses a little before a block's end.
constexpr int64_t kUnknownBusyPerMille = 500;
constexpr int64_t kMostBusyPerMille = 900;
// The ids of a block after which its own pace counts: a block's first packets may come
// slower or faster than the rest.
constexpr uint32_t kIdsThatShowAPace = 64;
// Fewer datagrams read after a pause tell their cost too roughly.
constexpr uint32_t kFewestDatagramsForCost = 16;

}  // namespace

void BlockEndForecast::Recent::Note(int64_t value) {
    values_[next_] = value;
    next_ = (next_ + 1) % kKept;
    count_ = std::min(count_ + 1, kKept);
}

int64_t BlockEndForecast::Recent::Smallest() const {
    return *std::min_element(values_, values_ + count_);
}

int64_t BlockEndForecast::Recent::UpperMedian() const {
    int64_t sorted[kKept] = {};
    for (int i = 0; i < count_; ++i) {
        int j = i;
        for (; j > 0 && sorted[j - 1] > values_[i]; --j)
            sorted[j] = sorted[j - 1];
        sorted[j] = values_[i];
    }
    return sorted[count_ / 2];
}

void BlockEndForecast::OnBatch(const Batch& batch) {
    if (batch.datagrams == 0)
        return;
    const uint32_t before = nextPacketId_;
    // Within a block the stream only moves on; a lower id is another block.
    if (batch.nextPacketId != 0 && (before == 0 || batch.nextPacketId < before)) {
        // After a batch that ended the block before, this batch's first datagram began the
        // block. In one that ends one block and begins another it began later: its start is
        // taken as early as that, and nothing is learnt from it.
        startExact_ = before == 0;
        blockStartNs_ = batch.firstArrivalNs;
    } else if (batch.nextPacketId == 0 && before != 0) {
        // The block ended in this batch, which went on from where the stream stood: its last
        // datagram was the trailer.
        const int64_t trailerId = int64_t{before} + batch.datagrams - 1;
        trailerIds_.Note(trailerId);
        const int64_t span = batch.lastArrivalNs - blockStartNs_;
        if (startExact_ && span > 0 && span <= kLongestSpanNs)
            pacesNs_.Note(span / trailerId);
    }
    nextPacketId_ = batch.nextPacketId;
    lastArrivalNs_ = batch.lastArrivalNs;
    if (reading_)
        datagramsRead_ += batch.datagrams;
}

void BlockEndForecast::OnPauseEnded() {
    // Only inside a block is the socket sure to hold datagrams to read: after a pause between
    // blocks the thread may wait for the next one.
    reading_ = nextPacketId_ != 0;
    datagramsRead_ = 0;
}

void BlockEndForecast::OnEmptied(std::chrono::microseconds reading) {
    if (reading_ && datagramsRead_ >= kFewestDatagramsForCost && reading.count() > 0)
        readingCostsNs_.Note(reading.count() * 1000 / datagramsRead_);
    reading_ = false;
}

std::chrono::microseconds BlockEndForecast::InBlockPause(int64_t nowNs) const {
    if (!trailerIds_.Known())
        return kShortestBatchPause;
    const int64_t idsLeft = trailerIds_.Smallest() + 1 - int64_t{nextPacketId_};
    // The block's own pace once it showed one. Until then the fastest of the last few
    // blocks', as a busy camera's blocks vary, and the pause takes half its share: this block
    // may come faster still.
    int64_t pace = pacesNs_.Known() ? pacesNs_.Smallest() : 0;
    const bool ownPace = startExact_ && (nextPacketId_ > kIdsThatShowAPace || (pace == 0 && nextPacketId_ > 1));
    if (ownPace)
        pace = (lastArrivalNs_ - blockStartNs_) / (int64_t{nextPacketId_} - 1);
    if (idsLeft <= 0 || pace <= 0 || pace > kLongestSpanNs)
        return kShortestBatchPause;
    const int64_t untilTrailerNs = idsLeft > kLongestSpanNs / pace ? kLongestSpanNs : idsLeft * pace;
    const int64_t leftUs = (lastArrivalNs_ + untilTrailerNs - nowNs) / 1000;
    const int64_t busy = readingCostsNs_.Known()
                             ? std::min(kMostBusyPerMille, readingCostsNs_.UpperMedian() * 1000 / pace)
                             : kUnknownBusyPerMille;
    const int64_t sharePerMille = ownPace ? 1000 - busy : (1000 - busy) / 2;
    return std::max(kShortestBatchPause, std::chrono::microseconds{leftUs * sharePerMille / 1000});
}

std::chrono::microseconds BlockEndForecast::LongestPause(int64_t nowNs) const {
    return nextPacketId_ != 0 ? InBlockPause(nowNs) : kShortestBatchPause;
}

}  // namespace GxImp
