// An intrusive first-in-first-out queue of a data stream's buffer objects. It does not
// own them. A queue may carry a SignalPipe that is raised exactly while it is not empty,
// which lets a waiter sleep on the pipe instead of on the queue.
#pragma once

#include "framework/QueueableStreamBuffer.h"
#include "framework/SignalPipe.h"

#include <cstdint>
#include <memory>

class BufferQueue {
public:
    BufferQueue() = default;
    // Unlinks every object; the signal pipe is closed.
    ~BufferQueue();
    BufferQueue(const BufferQueue&) = delete;
    BufferQueue& operator=(const BufferQueue&) = delete;

    int64_t Count() const { return count; }
    bool Empty() const { return count == 0; }
    CQueueableStreamBuffer* Oldest() const { return oldest; }
    bool Holds(const CQueueableStreamBuffer& item) const { return item.queue == this; }
    // How many objects ever entered this queue since the last ResetArrivals.
    uint64_t Arrivals() const { return arrivals; }
    void ResetArrivals() { arrivals = 0; }

    // Appends `item` at the newest end, taking it out of whatever queue held it. The
    // pipes follow: the source's is lowered when it empties, this one's raised when it
    // stops being empty.
    void MoveHere(CQueueableStreamBuffer& item);
    // Moves every object of `source` here, oldest first.
    void TakeAllFrom(BufferQueue& source);
    // Leaves every object without a queue (oldest first).
    void DetachAll();

    // Replaces the signal pipe by a new one, raised when the queue holds objects. When
    // the pipe cannot be made the queue has none afterwards and errno tells why.
    bool CreateSignalPipe();
    // Null when the queue has no pipe.
    SignalPipe* GetSignalPipe() const { return signalPipe.get(); }

private:
    void Unlink(CQueueableStreamBuffer& item);

    int64_t count = 0;
    CQueueableStreamBuffer* oldest = nullptr;
    CQueueableStreamBuffer* newest = nullptr;
    std::unique_ptr<SignalPipe> signalPipe;
    uint64_t arrivals = 0;
};
