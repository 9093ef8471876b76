// Where one batch receive of the stream grabber lands, and the datagrams it then holds.
#pragma once

#include "gx/ReceiveTimestamps.h"
#include "gx/UdpCoalescing.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <netinet/udp.h>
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
// What the system writes beside a receive (its arrival, the size of merged datagrams) is
// read once per receive, in one pass, and the message headers are set up once: a receive
// changes only their lengths. The per-datagram cost stays that of its bytes.
class ReceiveBatch {
public:
    // `slotSize`: a datagram of the stream's packet size; `capacity`: the longest datagram
    // received whole; `timestamps`: the socket stamps each receive with its arrival.
    ReceiveBatch(unsigned messages, size_t slotSize, size_t capacity, bool coalescing, bool timestamps = false);

    // The message headers, ready for the next receive of up to `Messages()` datagrams.
    mmsghdr* Prepare();
    unsigned Messages() const { return static_cast<unsigned>(messages_.size()); }

    // Calls `datagram(index, source, bytes, length, ageUs)` for every whole datagram of the
    // first `received` messages, in order; `index` is the message's, `ageUs` how long before
    // `readAtNs` (the real-time clock in nanoseconds, read after the receive) it arrived, 0
    // without a timestamp. Every datagram of a merged receive arrived with it.
    template <typename Datagram>
    void ForEachDatagram(unsigned received, int64_t readAtNs, Datagram datagram) {
        for (unsigned i = 0; i < received; ++i) {
            const msghdr& header = messages_[i].msg_hdr;
            const size_t length = messages_[i].msg_len;
            const Control control = ReadControl(header);
            const uint32_t ageUs = control.arrivalNs != 0 ? ArrivalAgeUs(control.arrivalNs, readAtNs) : 0;
            ForEachCoalescedDatagram(length, control.segmentSize, (header.msg_flags & MSG_TRUNC) != 0,
                                     [&, start = Joined(i, length)](size_t offset, size_t size) {
                                         datagram(i, sources_[i], start + offset, size, ageUs);
                                     });
        }
    }

private:
    struct alignas(cmsghdr) ControlBytes {
        uint8_t bytes[kCoalescingControlSize + kTimestampControlSize];
    };
    // What the system wrote beside one receive, read in one pass.
    struct Control {
        size_t segmentSize = 0;  // merged datagrams: each one's size
        int64_t arrivalNs = 0;   // 0 = no timestamp
    };

    Control ReadControl(const msghdr& header) const {
        Control control;
        const uint8_t* entry = static_cast<const uint8_t*>(header.msg_control);
        size_t left = entry ? header.msg_controllen : 0;
        // Most receives carry their timestamp alone: read in place.
        cmsghdr head;
        if (left == kTimestampControlSize) {
            std::memcpy(&head, entry, sizeof head);
            if (head.cmsg_len == CMSG_LEN(sizeof(timespec)) && head.cmsg_level == SOL_SOCKET &&
                head.cmsg_type == SCM_TIMESTAMPNS) {
                timespec arrival;
                std::memcpy(&arrival, entry + CMSG_LEN(0), sizeof arrival);
                control.arrivalNs = Nanoseconds(arrival);
                return control;
            }
        }
        // Otherwise each entry the system wrote, stepped over as CMSG_NXTHDR does, without a
        // call per entry.
        while (left >= sizeof(cmsghdr)) {
            std::memcpy(&head, entry, sizeof head);
            if (head.cmsg_len < sizeof(cmsghdr) || head.cmsg_len > left)
                break;
            const uint8_t* const data = entry + CMSG_LEN(0);
            if (head.cmsg_level == SOL_SOCKET && head.cmsg_type == SCM_TIMESTAMPNS &&
                head.cmsg_len >= CMSG_LEN(sizeof(timespec))) {
                timespec arrival;
                std::memcpy(&arrival, data, sizeof arrival);
                control.arrivalNs = Nanoseconds(arrival);
            } else if (head.cmsg_level == SOL_UDP && head.cmsg_type == UDP_GRO && head.cmsg_len >= CMSG_LEN(sizeof(int))) {
                int segmentSize = 0;
                std::memcpy(&segmentSize, data, sizeof segmentSize);
                control.segmentSize = segmentSize > 0 ? static_cast<size_t>(segmentSize) : 0;
            }
            const size_t step = CMSG_ALIGN(head.cmsg_len);
            if (step >= left)
                break;
            entry += step;
            left -= step;
        }
        return control;
    }

    // The first byte of message `index`'s `length` received bytes, in one piece where the
    // receive has a room of its own.
    const uint8_t* Joined(unsigned index, size_t length);

    const bool coalescing_;
    const size_t slotSize_;
    size_t spillSize_ = 0;  // per receive
    size_t roomStride_ = 0;  // with merged datagrams: a slot's size, then the spill
    std::vector<uint8_t> slots_;
    std::vector<uint8_t> spill_;
    std::vector<iovec> vectors_;  // per message: its slot, then where it spills, if it can
    size_t vectorsPerMessage_ = 1;
    std::vector<mmsghdr> messages_;
    std::vector<sockaddr_in> sources_;
    std::vector<ControlBytes> controls_;
};

}  // namespace GxImp
