#include "Receiver.h"

#include "Random.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace gvspsim {

namespace {

constexpr uint64_t kLatenessStream = 0x6c617465;
// A late thread is late alike for all datagrams that come within this span, in both runs
// of a scenario.
constexpr Micros kLatenessSpan = 5 * kMillisecond;
constexpr Micros kLeastLateness = kMillisecond;

void Copy(void* destination, const void* source, size_t length) {
    std::memcpy(destination, source, length);
}

}  // namespace

Receiver::Receiver(const Scenario& scenario, GvspStream* stream, LibraryClock& clock, EventQueue& events,
                   RunRecord& record, std::function<void(Micros)> afterCall)
    : scenario_(scenario), stream_(stream), clock_(clock), events_(events), record_(record),
      afterCall_(std::move(afterCall)) {
    int32_t packetTimeoutMs = 0;
    GvspStreamGetPacketTimeout(stream_, &packetTimeoutMs);
    receiveTimeout_ = std::min(packetTimeoutMs, kLongestReceiveTimeoutMs) * kMillisecond;
    Wait(0);
}

void Receiver::OnArrival(const Datagram& datagram, Micros now) {
    if (socket_.size() >= scenario_.receiver.socketCapacity) {
        record_.Dropped(datagram, now, DropReason::SocketFull);
        return;
    }
    socket_.push_back({datagram, now});
    if (stalls_ == 0 && !wakeDue_) {
        wakeDue_ = true;
        events_.Schedule(ReadAt(now), EventKind::ReceiverWake);
    }
}

Micros Receiver::ReadAt(Micros arrival) const {
    const Micros longest = scenario_.receiver.longestLateness;
    if (longest <= kLeastLateness)
        return arrival + scenario_.receiver.wakeLatency;
    const double share = Unit(Hash(scenario_.seed, kLatenessStream, static_cast<uint64_t>(arrival / kLatenessSpan)));
    return arrival + kLeastLateness + static_cast<Micros>(share * static_cast<double>(longest - kLeastLateness));
}

void Receiver::OnWake(Micros now) {
    wakeDue_ = false;
    if (stalls_ > 0 || socket_.empty())
        return;
    const uint32_t count = static_cast<uint32_t>(std::min<size_t>(kBatch, socket_.size()));
    for (uint32_t i = 0; i < count; ++i) {
        const Datagram& d = socket_[i].datagram;
        const Micros age = now - socket_[i].arrival;
        uint8_t* slot = slots_[i].data();
        const size_t header = RenderDatagram(d, scenario_.camera.extendedIds, scenario_.seed, slot);
        records_[i] = {slot, slot + header, d.length, static_cast<uint16_t>(i),
                       static_cast<uint32_t>(std::min<Micros>(age, std::numeric_limits<uint32_t>::max()))};
        record_.Handed(d, now, socket_[i].arrival);
    }
    socket_.erase(socket_.begin(), socket_.begin() + count);
    clock_.Set(now);
    // The batch ends with the delivery loop as things stood at its last arrival; the receive
    // thread runs it by itself only on a time-out.
    GvspStreamOnNetworkPacketBatch(stream_, records_.data(), count, &Copy);
    afterCall_(now);
    if (!socket_.empty()) {
        // The next batch of the backlog comes at the next moment.
        wakeDue_ = true;
        events_.Schedule(now + 1, EventKind::ReceiverWake);
        return;
    }
    Wait(now);
}

void Receiver::Wait(Micros now) {
    ++wait_;
    // The product's receiver sleeps without a time-out while nothing can time out, and wakes
    // sooner when the stream has something to decide without a packet.
    if (!GvspStreamIsIdle(stream_)) {
        const int32_t limitMs =
            GvspStreamWaitLimitMs(stream_, static_cast<int32_t>(receiveTimeout_ / kMillisecond));
        events_.Schedule(now + limitMs * kMillisecond, EventKind::ReceiverTimeout, wait_);
    }
}

void Receiver::OnTimeout(uint64_t wait, Micros now) {
    if (wait != wait_ || stalls_ > 0 || wakeDue_)
        return;
    record_.Timeout(now);
    clock_.Set(now);
    GvspStreamHandlePacketTimeout(stream_);
    afterCall_(now);
    GvspStreamDeliverBuffers(stream_);
    afterCall_(now);
    Wait(now);
}

void Receiver::OnStall(bool starts, Micros now) {
    record_.Stall(starts, now);
    stalls_ += starts ? 1 : -1;
    ++wait_;
    if (stalls_ > 0)
        return;
    if (socket_.empty()) {
        Wait(now);
        return;
    }
    wakeDue_ = true;
    events_.Schedule(now, EventKind::ReceiverWake);
}

}  // namespace gvspsim
