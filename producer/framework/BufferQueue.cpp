/*
 * Keeps buffer objects in a doubly linked list threaded through their own older and newer
 * pointers, with each object's queue pointer naming the list it is in. Moving an object unlinks it
 * from its source first. The count's steps between zero and one lower and raise the signal pipe.
 */
#include "framework/BufferQueue.h"

#include "api/GenTLTrace.h"

#include <cerrno>
#include <new>

BufferQueue::~BufferQueue() { DetachAll(); }

void BufferQueue::Unlink(CQueueableStreamBuffer& item) {
    if (item.older)
        item.older->newer = item.newer;
    else
        oldest = item.newer;
    if (item.newer)
        item.newer->older = item.older;
    else
        newest = item.older;
    item.newer = item.older = nullptr;
    item.queue = nullptr;
    --count;
    if (count == 0 && signalPipe)
        signalPipe->Lower();
}

// An object already in this queue moves to the newest end and counts as a new arrival. If it was
// the only one, the pipe is lowered and raised again.
void BufferQueue::MoveHere(CQueueableStreamBuffer& item) {
    BufferQueue* const source = item.queue;
    if (source) {
        source->Unlink(item);
        GENTL_TRACE(TRACE_LEVEL_DEBUG, TRACE_CAT_QUEUE, "new Queue=%p old Queue=%p Item=%p", static_cast<void*>(this),
                    static_cast<void*>(source), static_cast<void*>(&item));
    } else {
        GENTL_TRACE(TRACE_LEVEL_DEBUG, TRACE_CAT_QUEUE, "New item: new Queue=%p Item=%p", static_cast<void*>(this),
                    static_cast<void*>(&item));
    }
    item.older = newest;
    if (newest)
        newest->newer = &item;
    else
        oldest = &item;
    newest = &item;
    item.queue = this;
    ++count;
    ++arrivals;
    // While more objects wait the byte is already there; only the first one raises it.
    if (count == 1 && signalPipe)
        signalPipe->Raise();
}

void BufferQueue::TakeAllFrom(BufferQueue& source) {
    // Without this check, moving this queue's own oldest object would append it again forever.
    if (&source == this)
        return;
    while (source.oldest)
        MoveHere(*source.oldest);
}

void BufferQueue::DetachAll() {
    while (oldest)
        Unlink(*oldest);
}

bool BufferQueue::CreateSignalPipe() {
    signalPipe.reset();
    std::unique_ptr<SignalPipe> created;
    try {
        created = std::make_unique<SignalPipe>();
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return false;
    }
    if (!created->Create())
        return false;
    // Raised at once when objects already wait, so the pipe matches the count.
    if (count > 0)
        created->Raise();
    signalPipe = std::move(created);
    return true;
}
