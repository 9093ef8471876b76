// Datagrams of one flow that the network path merged into one receive (UDP GRO).
//
// A network card's driver may merge back-to-back datagrams of the same size from one
// sender into one large one; a socket that asks for it gets them merged, with the size of
// each original datagram beside, and pays the system's per-datagram receive cost once per
// merge instead of once per datagram.
#pragma once

#include "gx/Socket.h"

#include <cstddef>
#include <sys/socket.h>

namespace GxImp {

// The most a merged receive can hold: the merge never exceeds one IP packet's 64 KiB.
constexpr size_t kLargestCoalescedReceive = 65536;
// Control bytes a receive needs for the original datagrams' size.
constexpr size_t kCoalescingControlSize = CMSG_SPACE(sizeof(int));

// Asks for merged datagrams; false where the system cannot merge them.
bool EnableUdpCoalescing(Socket& socket);

// The size of each original datagram of a merged receive; 0 when it holds one datagram.
size_t CoalescedSegmentSize(const msghdr& message);

// Calls `datagram(offset, length)` for every whole datagram among the `received` bytes of
// one receive. A merged receive (a `segmentSize`) holds datagrams of that size with a last
// one that may be shorter; when the receive was cut, what ends short of a whole segment is
// a cut datagram and left out, as is an unmerged datagram that was cut.
template <typename Datagram>
void ForEachCoalescedDatagram(size_t received, size_t segmentSize, bool cut, Datagram datagram) {
    if (segmentSize == 0) {
        if (!cut)
            datagram(size_t{0}, received);
        return;
    }
    const size_t whole = cut ? received - received % segmentSize : received;
    for (size_t offset = 0; offset < whole; offset += segmentSize)
        datagram(offset, whole - offset < segmentSize ? whole - offset : segmentSize);
}

}  // namespace GxImp
