// The consumer buffers of a host data stream between the consumer and the grab thread:
// the input queue holds buffers waiting for a frame, the output queue processed buffers
// waiting to be collected. The ready event is signalled while the output queue may hold
// buffers. The queues hold pointers only; the buffers belong to the framework.
//
// One mutex guards both queues and is held only while pointers move, never while a frame
// is processed.
#pragma once

#include "host/PipeEvent.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

// The stream's StreamBufferHandlingMode values this stream offers.
enum class BufferHandlingMode : uint32_t {
    OldestFirst = 0,
    OldestFirstOverwrite = 1,
    NewestOnly = 2,
};

template <class Buffer>
class HostStreamQueues {
public:
    enum class Retrieval { Delivered, NotSignalled, SignalledButEmpty };

    // `ready` must outlive the queues.
    explicit HostStreamQueues(PipeEvent& ready) : ready(ready) {}

    // The consumer queued `buffer` for filling.
    void queueForFill(Buffer* buffer) {
        std::lock_guard<std::mutex> lock(mutex);
        input.push_back(buffer);
    }

    // Takes the oldest processed buffer. `SignalledButEmpty` is an inconsistency the caller
    // reports; the event is reset then, as it is when the queue runs empty.
    Retrieval retrieve(Buffer*& buffer) {
        buffer = nullptr;
        if (ready.wait() != 0)
            return Retrieval::NotSignalled;
        std::lock_guard<std::mutex> lock(mutex);
        if (output.empty()) {
            ready.reset();
            return Retrieval::SignalledButEmpty;
        }
        buffer = output.front();
        output.pop_front();
        if (output.empty())
            ready.reset();
        return Retrieval::Delivered;
    }

    // Forgets every occurrence of `buffer`, keeping the order of the others.
    void revoke(Buffer* buffer) {
        std::lock_guard<std::mutex> lock(mutex);
        input.erase(std::remove(input.begin(), input.end(), buffer), input.end());
        output.erase(std::remove(output.begin(), output.end(), buffer), output.end());
        if (output.empty())
            ready.reset();
    }

    // Hands every waiting buffer, unfilled, to the collector.
    void flush() {
        std::lock_guard<std::mutex> lock(mutex);
        while (!input.empty()) {
            output.push_back(input.front());
            input.pop_front();
            ready.signal();
        }
    }

    // The buffer the next frame goes into, or null when the frame must be dropped. In
    // OldestFirstOverwrite mode an uncollected buffer is reused when no fresh one waits.
    Buffer* takeForFrame(BufferHandlingMode mode) {
        std::lock_guard<std::mutex> lock(mutex);
        std::deque<Buffer*>* source = nullptr;
        if (!input.empty())
            source = &input;
        else if (mode == BufferHandlingMode::OldestFirstOverwrite && !output.empty())
            source = &output;
        if (source == nullptr)
            return nullptr;
        Buffer* buffer = source->front();
        source->pop_front();
        if (output.empty())
            ready.reset();
        return buffer;
    }

    // A filled buffer goes to the collector. In NewestOnly mode the older uncollected
    // buffers go back to be filled again, oldest first.
    // The event is signalled under the lock: signalled after the unlock, a collector that
    // emptied the queue in between would find the event set over an empty queue.
    void deliver(Buffer* buffer, BufferHandlingMode mode) {
        std::lock_guard<std::mutex> lock(mutex);
        if (mode == BufferHandlingMode::NewestOnly) {
            input.insert(input.end(), output.begin(), output.end());
            output.clear();
        }
        output.push_back(buffer);
        ready.signal();
    }

    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        input.clear();
        output.clear();
        ready.reset();
    }

    std::deque<Buffer*> waitingForFill() const {
        std::lock_guard<std::mutex> lock(mutex);
        return input;
    }
    std::deque<Buffer*> waitingForCollection() const {
        std::lock_guard<std::mutex> lock(mutex);
        return output;
    }

private:
    PipeEvent& ready;
    mutable std::mutex mutex;
    std::deque<Buffer*> input;
    std::deque<Buffer*> output;
};
