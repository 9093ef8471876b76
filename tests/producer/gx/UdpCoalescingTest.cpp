// Splitting a receive of merged UDP datagrams back into the datagrams.
#include "gx/UdpCoalescing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <netinet/udp.h>
#include <utility>
#include <vector>

namespace {

using Pieces = std::vector<std::pair<size_t, size_t>>;

// Collects the (offset, length) pairs in the order the callback receives them.
Pieces Split(size_t received, size_t segmentSize, bool cut) {
    Pieces pieces;
    GxImp::ForEachCoalescedDatagram(received, segmentSize, cut,
                                    [&](size_t offset, size_t length) { pieces.emplace_back(offset, length); });
    return pieces;
}

// Segment size 0 means no merge: the receive is one datagram, and a cut one yields nothing. With a
// size, full pieces are followed by a shorter last one (2516 gives 1008, 1008, 500). A cut drops
// only a trailing partial piece, so 2016 cut keeps both 1008-byte pieces, and 600 cut keeps none.
TEST(UdpCoalescing, AReceiveSplitsIntoItsWholeDatagrams) {
    struct Case {
        const char* what;
        size_t received;
        size_t segmentSize;
        bool cut;
        Pieces pieces;
    };
    const Case cases[] = {
        {"one datagram", 1008, 0, false, {{0, 1008}}},
        {"one cut datagram", 1008, 0, true, {}},
        {"merged, all of one size", 3024, 1008, false, {{0, 1008}, {1008, 1008}, {2016, 1008}}},
        {"merged with a shorter last", 2516, 1008, false, {{0, 1008}, {1008, 1008}, {2016, 500}}},
        {"a merge of one", 700, 1008, false, {{0, 700}}},
        {"merged and cut within a datagram", 2516, 1008, true, {{0, 1008}, {1008, 1008}}},
        {"merged and cut at a datagram's end", 2016, 1008, true, {{0, 1008}, {1008, 1008}}},
        {"merged and cut within the first", 600, 1008, true, {}},
        {"nothing received", 0, 1008, false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split(c.received, c.segmentSize, c.cut), c.pieces) << c.what;
}

// A receive's control data as the system writes it.
struct Control {
    // Twice the size the code reserves, aligned for cmsghdr so that the CMSG macros can walk it.
    alignas(cmsghdr) unsigned char bytes[2 * GxImp::kCoalescingControlSize];
};

// Writes one control entry. dataLength can differ from sizeof(int) to build malformed notes, and
// memcpy copies no more than the int holds.
msghdr MessageWith(Control& control, int level, int type, int value, size_t dataLength = sizeof(int)) {
    msghdr message{};
    message.msg_control = control.bytes;
    message.msg_controllen = CMSG_SPACE(dataLength);
    cmsghdr* entry = CMSG_FIRSTHDR(&message);
    entry->cmsg_level = level;
    entry->cmsg_type = type;
    entry->cmsg_len = CMSG_LEN(dataLength);
    std::memcpy(CMSG_DATA(entry), &value, std::min(dataLength, sizeof value));
    return message;
}

// Only a SOL_UDP, UDP_GRO entry with a full int that is not negative gives a size. Any other
// level, type or length, a negative value, or no control data gives 0.
TEST(UdpCoalescing, TheSegmentSizeComesOnlyFromAWholeMergeNote) {
    Control control{};
    EXPECT_EQ(GxImp::CoalescedSegmentSize(MessageWith(control, SOL_UDP, UDP_GRO, 1464)), 1464u);
    EXPECT_EQ(GxImp::CoalescedSegmentSize(MessageWith(control, SOL_UDP, UDP_SEGMENT, 1464)), 0u);
    EXPECT_EQ(GxImp::CoalescedSegmentSize(MessageWith(control, SOL_SOCKET, UDP_GRO, 1464)), 0u);
    EXPECT_EQ(GxImp::CoalescedSegmentSize(MessageWith(control, SOL_UDP, UDP_GRO, 1464, 2)), 0u);
    EXPECT_EQ(GxImp::CoalescedSegmentSize(MessageWith(control, SOL_UDP, UDP_GRO, -5)), 0u);
    EXPECT_EQ(GxImp::CoalescedSegmentSize(msghdr{}), 0u);
}

}  // namespace
