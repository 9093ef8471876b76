// Where one batch receive of the stream grabber lands, and the datagrams it then holds.
#pragma once

#include "gx/UdpCoalescing.h"

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

namespace GxImp {

// Each datagram lands whole in one compact slot (header and payload together, one copy
// segment for the kernel), so a batch stays small enough for the cache. What a datagram
// holds beyond its slot, which only an oversized packet can, goes to one tail shared by
// the batch: such a packet is refused by its length, its bytes are never read, and it is
// still received whole up to the same capacity.
//
// A socket that takes merged datagrams needs room for a whole merge per receive instead;
// only what arrives is touched, and a slot's worth more between two receives keeps their
// starts from sharing cache sets.
class ReceiveBatch {
public:
    // `slotSize`: a datagram of the stream's packet size; `capacity`: the longest datagram
    // received whole.
    ReceiveBatch(unsigned messages, size_t slotSize, size_t capacity, bool coalescing);

    // The message headers, ready for the next receive of up to `Messages()` datagrams.
    mmsghdr* Prepare();
    unsigned Messages() const { return static_cast<unsigned>(messages_.size()); }

    // Calls `datagram(index, source, bytes, length)` for every whole datagram of the first
    // `received` messages, in order; `index` is the message's.
    template <typename Datagram>
    void ForEachDatagram(unsigned received, Datagram datagram) const {
        for (unsigned i = 0; i < received; ++i) {
            const msghdr& header = messages_[i].msg_hdr;
            const uint8_t* const start = slots_.data() + i * stride_;
            ForEachCoalescedDatagram(messages_[i].msg_len, coalescing_ ? CoalescedSegmentSize(header) : 0,
                                     (header.msg_flags & MSG_TRUNC) != 0, [&](size_t offset, size_t length) {
                                         datagram(i, sources_[i], start + offset, length);
                                     });
        }
    }

private:
    struct alignas(cmsghdr) Control {
        uint8_t bytes[kCoalescingControlSize];
    };

    const bool coalescing_;
    const size_t stride_;
    std::vector<uint8_t> slots_;
    std::vector<uint8_t> tail_;
    std::vector<iovec> vectors_;  // per message: its slot, then the shared tail
    size_t vectorsPerMessage_;
    std::vector<mmsghdr> messages_;
    std::vector<sockaddr_in> sources_;
    std::vector<Control> controls_;
};

}  // namespace GxImp
