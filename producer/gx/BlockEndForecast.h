// When the packets the stream awaits to finish a frame are due, so that a pause of the
// receive thread ends before they would wait in its socket.
#pragma once

#include "gx/BatchGatherPause.h"

#include <chrono>
#include <cstdint>

namespace GxImp {

// Packets that finish a frame and wait in the socket while the receive thread sleeps reach
// the stream only after the pause. After each batch the thread tells when its first and
// last datagrams from the camera arrived, how many there were and what the stream awaits
// then (GvspStreamGetAwaited); the forecast follows the camera's blocks: when each began,
// the id of its trailer and how fast its ids came. Then:
// - inside a block, its trailer is due once the ids left up to it (up to the lowest trailer
//   id of the last few blocks) have come at the pace of the block so far, or before it
//   showed one, at the fastest of the last few blocks'. A pause takes the time left but the
//   share of it the thread needs to read what gathers meanwhile, so that it is through when
//   the trailer comes: the pauses shrink towards the block's end, the socket gathers most
//   of the block and little of it waits there at the end. Past the end foreseen, and before
//   any block was seen to end, each pause is the shortest;
// - between blocks with answers to requests due, the shortest pause;
// - between blocks with nothing awaited, up to when the camera's next block is due (the
//   last start and the shortest of the last few intervals between starts), the shortest
//   once it is due: the thread then waits for it in the receive. Without an interval seen,
//   no bound.
// The share the thread needs is what reading a datagram costs it (after a pause inside a
// block, the time until the socket is empty again over the datagrams read; the upper median
// of the last few, as a reading the system interrupted costs more) over the time between the
// camera's ids; a half until known.
// Times are nanoseconds of one clock, the one of the receive timestamps. Used by one thread.
class BlockEndForecast {
public:
    static constexpr std::chrono::microseconds kNoBound = std::chrono::microseconds::max();

    // One batch of datagrams from the camera, handed to the stream.
    struct Batch {
        int64_t firstArrivalNs;
        int64_t lastArrivalNs;
        uint32_t datagrams;
        // What the stream awaits after it.
        uint32_t nextPacketId;
        bool answersDue;
    };
    void OnBatch(const Batch& batch);
    // A pause ended: the thread reads until the socket is empty again.
    void OnPauseEnded();
    // The socket is empty again, `reading` after the last pause ended.
    void OnEmptied(std::chrono::microseconds reading);
    // The longest pause from `nowNs` that holds up no frame the stream awaits; kNoBound when
    // nothing tells.
    std::chrono::microseconds LongestPause(int64_t nowNs) const;

private:
    // The last few values of a kind.
    class Recent {
    public:
        void Note(int64_t value);
        bool Known() const { return count_ > 0; }
        int64_t Smallest() const;
        int64_t UpperMedian() const;

    private:
        static constexpr int kKept = 4;
        int64_t values_[kKept] = {};
        int count_ = 0;
        int next_ = 0;
    };

    std::chrono::microseconds InBlockPause(int64_t nowNs) const;

    uint32_t nextPacketId_ = 0;
    bool answersDue_ = false;
    uint64_t blocks_ = 0;        // blocks begun
    int64_t blockStartNs_ = 0;   // when the latest began, or before
    bool startExact_ = false;    // it began with the first datagram of a batch
    int64_t lastArrivalNs_ = 0;  // of the last datagram handed in
    // The lowest trailer id, the fastest pace and the shortest interval: a block cut short, a
    // camera that sends faster or a frame lost between two others brings the forecast no
    // later than the camera's stream is.
    Recent trailerIds_;
    Recent pacesNs_;  // per id, of blocks seen whole from their start
    Recent intervalsNs_;
    Recent readingCostsNs_;  // per datagram
    bool reading_ = false;     // since a pause ended
    uint32_t datagramsRead_ = 0;
};

}  // namespace GxImp
