// Where one batch receive of the stream grabber lands, and the datagrams it then holds.
#pragma once

#include "gx/ReceiveTimestamps.h"
#include "gx/UdpCoalescing.h"

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

namespace GxImp {

// Each datagram lands in one compact slot (header and payload together), so a batch stays
// small enough for the cache. What a receive holds beyond its slot spills over:
// - without merged datagrams only an oversized packet can; its spill goes to one area
//   shared by the batch, and such a packet is refused by its length before its bytes are
//   read, while still received whole up to the same capacity;
// - with merged datagrams each receive spills into a room of its own, big enough for a
//   whole merge, with its slot's size free in front: the slot is copied there, one short
//   copy per merge, so that the merge lies in one piece. A batch that holds no merge and
//   no oversized packet reads and writes only its slots.
class ReceiveBatch {
public:
    // `slotSize`: a datagram of the stream's packet size; `capacity`: the longest datagram
    // received whole; `timestamps`: the socket stamps each receive with its arrival.
    ReceiveBatch(unsigned messages, size_t slotSize, size_t capacity, bool coalescing, bool timestamps = false);

    // The message headers, ready for the next receive of up to `Messages()` datagrams.
    mmsghdr* Prepare();
    unsigned Messages() const { return static_cast<unsigned>(messages_.size()); }

    // Calls `datagram(index, source, bytes, length)` for every whole datagram of the first
    // `received` messages, in order; `index` is the message's.
    template <typename Datagram>
    void ForEachDatagram(unsigned received, Datagram datagram) {
        for (unsigned i = 0; i < received; ++i) {
            const msghdr& header = messages_[i].msg_hdr;
            const size_t length = messages_[i].msg_len;
            ForEachCoalescedDatagram(length, coalescing_ ? CoalescedSegmentSize(header) : 0,
                                     (header.msg_flags & MSG_TRUNC) != 0,
                                     [&, start = Joined(i, length)](size_t offset, size_t size) {
                                         datagram(i, sources_[i], start + offset, size);
                                     });
        }
    }

    // How long before `readAt` (the real-time clock) message `index` arrived, in
    // microseconds; 0 without a timestamp. Every datagram of a merged receive arrived with it.
    uint32_t ArrivalAgeUs(unsigned index, const timespec& readAt) const;

private:
    struct alignas(cmsghdr) Control {
        uint8_t bytes[kCoalescingControlSize + kTimestampControlSize];
    };

    // The first byte of message `index`'s `length` received bytes, in one piece where the
    // receive has a room of its own.
    const uint8_t* Joined(unsigned index, size_t length);

    const bool coalescing_;
    const bool timestamps_;
    const size_t slotSize_;
    size_t spillSize_ = 0;  // per receive
    size_t roomStride_ = 0;  // with merged datagrams: a slot's size, then the spill
    std::vector<uint8_t> slots_;
    std::vector<uint8_t> spill_;
    std::vector<iovec> vectors_;  // per message: its slot, then where it spills, if it can
    size_t vectorsPerMessage_ = 1;
    std::vector<mmsghdr> messages_;
    std::vector<sockaddr_in> sources_;
    std::vector<Control> controls_;
};

}  // namespace GxImp
