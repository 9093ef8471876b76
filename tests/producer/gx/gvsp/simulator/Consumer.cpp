/*
 * Owns the buffers the library fills: attaches and queues each at construction, takes every
 * finished buffer in TakeFinished and records it, then queues it again at once or schedules a
 * ConsumerRequeue event carrying the buffer's index, which OnRequeue turns back into a Queue.
 * queued_ follows the buffers the library holds, and each change of it goes to the record.
 */
#include "Consumer.h"

#include "Random.h"

#include <algorithm>
#include <stdexcept>

namespace gvspsim {

namespace {

// The same block is kept alike in both runs of a scenario.
constexpr uint64_t kHoldStream = 0x686f6c64;

}  // namespace

uint32_t Consumer::BufferCount(const Scenario& scenario) {
    // At 30 frames a second 19 buffers; below 8 frames a second the floor of 8 holds.
    return std::max<uint32_t>(8, scenario.camera.framesPerSecond / 2 + 4);
}

Consumer::Consumer(const Scenario& scenario, GvspStream* stream, EventQueue& events, RunRecord& record)
    : scenario_(scenario), stream_(stream), events_(events), record_(record) {
    const FrameGeometry& g = scenario.camera.geometry;
    buffers_.resize(BufferCount(scenario));
    for (Buffer& b : buffers_) {
        // Leader and trailer areas take a whole packet; the payload area is the frame's size.
        b.leader.assign(g.bytesPerPacket, 0);
        b.payload.assign(g.PayloadSize(), 0);
        b.trailer.assign(g.bytesPerPacket, 0);
        // buffers_ is sized before any attach, so each buffer's address, given as context, stays
        // valid while the library holds it.
        if (GvspStreamAttach(stream_, b.leader.data(), b.leader.size(), b.payload.data(), b.payload.size(),
                             b.trailer.data(), b.trailer.size(), &b, &b.handle) != GX_S_OK)
            throw std::runtime_error("the library took no buffer");
        Queue(b);
    }
}

void Consumer::Queue(Buffer& b) {
    if (GvspStreamQueue(stream_, b.handle) != GX_S_OK)
        throw std::runtime_error("the library took back no buffer");
    record_.Queued(++queued_);
}

Micros Consumer::RequeueAt(uint64_t blockId, Micros now) const {
    const ConsumerSetup& c = scenario_.consumer;
    Micros at = now + c.holdEach;
    // A long hold replaces the usual one for the blocks its chance picks.
    if (c.holdLongChance > 0 && Unit(Hash(scenario_.seed, kHoldStream, blockId)) < c.holdLongChance)
        at = now + c.holdLong;
    // A requeue inside a window moves to its end; windows are checked in order, so a later one can
    // move it again.
    for (const Window& w : c.holdsAll)
        if (w.Holds(at))
            at = w.start + w.length;
    return at;
}

void Consumer::TakeFinished(Micros now) {
    // Takes every finished buffer until the library has none left.
    for (;;) {
        void* context = nullptr;
        Delivery d;
        d.time = now;
        if (GvspStreamGetBuffer(stream_, &context, &d.leaderBytes, &d.payloadBytes, &d.trailerBytes, &d.blockId,
                                &d.status) != GX_S_OK)
            return;
        record_.Queued(--queued_);
        Buffer& b = *static_cast<Buffer*>(context);
        // Incomplete buffers too: what they hold tells which run's block they were.
        if (d.status == 0 || d.status == GX_E_BUFFER_INCOMPLETE) {
            const auto part = [](const std::vector<uint8_t>& area, uint64_t bytes) {
                // Copies no more than the area holds, even when the library reports more bytes.
                return std::vector<uint8_t>(area.begin(), area.begin() + std::min<uint64_t>(bytes, area.size()));
            };
            d.leader = part(b.leader, d.leaderBytes);
            d.payload = part(b.payload, d.payloadBytes);
            d.trailer = part(b.trailer, d.trailerBytes);
        }
        const Micros requeue = RequeueAt(d.blockId, now);
        record_.Delivered(std::move(d));
        // With no hold at all the buffer goes back to the library at once.
        if (requeue <= now)
            Queue(b);
        else
            events_.Schedule(requeue, EventKind::ConsumerRequeue, static_cast<uint64_t>(&b - buffers_.data()));
    }
}

void Consumer::OnRequeue(uint64_t buffer, Micros) {
    Queue(buffers_[buffer]);
}

}  // namespace gvspsim
