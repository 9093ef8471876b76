/*
 * Turns on UDP GRO for a socket and reads the segment size that a coalesced receive reports in its
 * control data.
 */
#include "gx/UdpCoalescing.h"

#include <cstring>
#include <netinet/udp.h>

namespace GxImp {

bool EnableUdpCoalescing(Socket& socket) {
    const int on = 1;
    return socket.SetOption(SOL_UDP, UDP_GRO, &on, sizeof on) == GX_S_OK;
}

size_t CoalescedSegmentSize(const msghdr& message) {
    // The system fills in only what fits the control buffer it was given.
    for (const cmsghdr* entry = CMSG_FIRSTHDR(&message); entry != nullptr;
         entry = CMSG_NXTHDR(const_cast<msghdr*>(&message), const_cast<cmsghdr*>(entry))) {
        // The first UDP_GRO entry large enough to hold an int gives the size; a non-positive size
        // counts as 0, meaning one datagram.
        if (entry->cmsg_level != SOL_UDP || entry->cmsg_type != UDP_GRO || entry->cmsg_len < CMSG_LEN(sizeof(int)))
            continue;
        int segmentSize = 0;
        std::memcpy(&segmentSize, CMSG_DATA(entry), sizeof segmentSize);
        return segmentSize > 0 ? static_cast<size_t>(segmentSize) : 0;
    }
    return 0;
}

}  // namespace GxImp
