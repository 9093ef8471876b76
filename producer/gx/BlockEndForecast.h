// When the camera's block in progress is due to end, so that a pause of the receive thread
// ends before the packets that finish a frame would wait in its socket.
#pragma once

#include "gx/BatchGatherPause.h"

#include <chrono>
#include <cstdint>

namespace GxImp {

// Packets that finish a frame and wait in the socket while the receive thread sleeps reach
// the stream only after the pause. After each batch the thread tells when its first and
// last datagrams from the camera arrived, how many there were and where the stream then
// stands in the camera's block (GvspStreamNextPacketId); the forecast follows the camera's
// blocks: when each began, the id of its trailer and how fast its ids came. Then:
// - inside a block, its trailer is due once the ids left up to it (up to the lowest trailer
//   id of the last few blocks) have come at the pace of the block so far, or before it
//   showed one, at the fastest of the last few blocks'. A pause takes the time left but the
//   share of it the thread needs to read what gathers meanwhile, so that it is through when
//   the trailer comes; half of that while the block's own pace is not known. The pauses
//   shrink towards the block's end, the socket gathers most of the block and little of it
//   waits there at the end. Past the end foreseen, and before any block was seen to end,
//   each pause is the shortest;
// - between blocks, the shortest pause: answers to requests may be due, and a camera's next
//   block may come at any time (a triggered camera, one that fell behind) and, if short,
//   be whole before a longer pause ended. With nothing in the socket after it the thread
//   waits for the next block in the receive, which costs nothing.
// The share the thread needs is what reading a datagram costs it (after a pause inside a
// block, the time until the socket is empty again over the datagrams read; the upper median
// of the last few, as a reading the system interrupted costs more) over the time between the
// camera's ids; a half until known.
// Times are nanoseconds of one clock, the one of the receive timestamps. Used by one thread.
class BlockEndForecast {
public:
    // One batch of datagrams from the camera, handed to the stream.
    struct Batch {
        int64_t firstArrivalNs;
        int64_t lastArrivalNs;
        uint32_t datagrams;
        // The packet the stream awaits next in the camera's block after it (0: between blocks).
        uint32_t nextPacketId;
    };
    void OnBatch(const Batch& batch);
    // A pause ended: the thread reads until the socket is empty again.
    void OnPauseEnded();
    // The socket is empty again, `reading` after the last pause ended.
    void OnEmptied(std::chrono::microseconds reading);
    // The longest pause from `nowNs` that holds up no frame.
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
    int64_t blockStartNs_ = 0;   // when the camera's latest block began, or before
    bool startExact_ = false;    // it began with the first datagram of a batch
    int64_t lastArrivalNs_ = 0;  // of the last datagram handed in
    // The lowest trailer id and the fastest pace: a block cut short or a camera that sends
    // faster brings the forecast no later than the camera's stream is.
    Recent trailerIds_;
    Recent pacesNs_;         // per id, of blocks seen whole from their start
    Recent readingCostsNs_;  // per datagram
    bool reading_ = false;   // since a pause inside a block ended
    uint32_t datagramsRead_ = 0;
};

}  // namespace GxImp
