// A buffer object that can sit in one of its data stream's queues. The links live in the
// object itself, so moving a buffer between queues allocates nothing; only BufferQueue
// touches them.
#pragma once

#include "framework/IStreamBuffer.h"

class BufferQueue;

class CQueueableStreamBuffer : public IStreamBuffer {
public:
    // The queue that holds this object, or null.
    const BufferQueue* OwningQueue() const { return queue; }

private:
    friend class BufferQueue;

    CQueueableStreamBuffer* newer = nullptr;
    CQueueableStreamBuffer* older = nullptr;
    BufferQueue* queue = nullptr;
};
