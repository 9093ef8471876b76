// Where a batch receive lands and which datagrams it yields, over a local datagram socket
// pair: slots, the spill of an oversized packet, and a datagram cut by the receive.
#include "gx/ReceiveBatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kSlotSize = 1088;   // an 8-byte header and a 1036-byte packet, whole cache lines
constexpr size_t kCapacity = 8 + 16384;

std::vector<uint8_t> Datagram(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

struct Received {
    unsigned index;
    std::vector<uint8_t> bytes;
};

class ReceiveBatchTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends_), 0); }
    void TearDown() override {
        for (int end : ends_)
            if (end >= 0)
                close(end);
    }

    // Sends `datagrams`, receives them in one batch and returns what the batch yields, each
    // datagram's bytes read as one piece up to `readable(length)` bytes.
    template <typename Readable>
    std::vector<Received> SendAndReceive(const std::vector<std::vector<uint8_t>>& datagrams, Readable readable) {
        for (const std::vector<uint8_t>& datagram : datagrams)
            EXPECT_EQ(send(ends_[0], datagram.data(), datagram.size(), 0), static_cast<ssize_t>(datagram.size()));
        GxImp::ReceiveBatch batch(8, kSlotSize, kCapacity, GetParam());
        const int count = recvmmsg(ends_[1], batch.Prepare(), batch.Messages(), MSG_DONTWAIT, nullptr);
        EXPECT_EQ(count, static_cast<int>(datagrams.size()));
        std::vector<Received> yielded;
        batch.ForEachDatagram(count < 0 ? 0 : count, 0,
                              [&](unsigned index, const sockaddr_in&, const uint8_t* bytes, size_t length, uint32_t) {
                                  yielded.push_back({index, std::vector<uint8_t>(bytes, bytes + readable(length))});
                                  yielded.back().bytes.resize(length);
                              });
        return yielded;
    }

    int ends_[2] = {-1, -1};
};

TEST_P(ReceiveBatchTest, YieldsEveryWholeDatagramAndLeavesOutACutOne) {
    const bool coalescing = GetParam();
    const std::vector<std::vector<uint8_t>> sent = {
        Datagram(1008, 1),  // a full packet, in its slot
        Datagram(3008, 2),  // oversized: spills beyond its slot
        Datagram(kCapacity + 1, 3),  // longer than a packet's receive takes whole, within a merge's room
        Datagram(GxImp::kLargestCoalescedReceive + 100, 4),  // longer than any receive takes
        Datagram(10, 5),  // a short one after them
    };
    // Beyond its slot an oversized datagram is in one piece only where the receive has a
    // room of its own; elsewhere only its header is read before it is refused.
    const auto readable = [&](size_t length) { return coalescing ? length : std::min(length, kSlotSize); };
    const std::vector<Received> yielded = SendAndReceive(sent, readable);

    const std::vector<unsigned> expectedIndexes =
        coalescing ? std::vector<unsigned>{0, 1, 2, 4} : std::vector<unsigned>{0, 1, 4};
    ASSERT_EQ(yielded.size(), expectedIndexes.size());
    for (size_t i = 0; i < yielded.size(); ++i) {
        const unsigned index = expectedIndexes[i];
        SCOPED_TRACE(index);
        EXPECT_EQ(yielded[i].index, index);
        const std::vector<uint8_t>& expected = sent[index];
        ASSERT_EQ(yielded[i].bytes.size(), expected.size());
        const size_t compared = readable(expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + compared, yielded[i].bytes.begin()));
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ReceiveBatchTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "RoomPerReceive" : "SharedSpill";
                         });

}  // namespace

namespace {

// A datagram that waited in the socket is known by when it arrived, not when it was read: the
// receive thread may run late.
TEST(ReceiveBatchTimestamps, ADatagramThatWaitedIsAsOldAsItsWait) {
    // Two datagrams sent a wait apart and read together: each is as old as it waited, so the
    // first is older by the wait, however late the read came.
    constexpr int kWaitMs = 30;
    for (const bool coalescing : {false, true}) {
        SCOPED_TRACE(coalescing);
        int ends[2] = {-1, -1};
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends), 0);
        const int on = 1;
        ASSERT_EQ(setsockopt(ends[1], SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on), 0);
        const std::vector<uint8_t> datagram = Datagram(100, 9);
        ASSERT_EQ(send(ends[0], datagram.data(), datagram.size(), 0), static_cast<ssize_t>(datagram.size()));
        // The wait between the two sends is the point, not a condition.
        timespec wait{0, kWaitMs * 1000000};
        nanosleep(&wait, nullptr);
        ASSERT_EQ(send(ends[0], datagram.data(), datagram.size(), 0), static_cast<ssize_t>(datagram.size()));
        GxImp::ReceiveBatch batch(4, kSlotSize, kCapacity, coalescing, true);
        ASSERT_EQ(recvmmsg(ends[1], batch.Prepare(), batch.Messages(), MSG_DONTWAIT, nullptr), 2);
        timespec readAt{};
        clock_gettime(CLOCK_REALTIME, &readAt);
        std::vector<uint32_t> ages;
        batch.ForEachDatagram(2, GxImp::Nanoseconds(readAt),
                              [&](unsigned, const sockaddr_in&, const uint8_t*, size_t, uint32_t ageUs) {
                                  ages.push_back(ageUs);
                              });
        ASSERT_EQ(ages.size(), 2u);
        EXPECT_GE(ages[0], uint32_t{kWaitMs * 1000});
        ASSERT_GE(ages[0], ages[1]);
        EXPECT_GE(ages[0] - ages[1], uint32_t{kWaitMs * 1000});
        EXPECT_LT(ages[0], 10u * 1000 * 1000);
        for (int end : ends)
            close(end);
    }
}

// What the system writes beside a receive: a timestamp, the size of merged datagrams, in
// whichever order, or a last entry cut short by the room it was given.
struct ControlEntry {
    int level;
    int type;
    std::vector<uint8_t> data;
    size_t claimedLength = 0;  // the entry's cmsg_len, when not its own
};

ControlEntry Timestamp(timespec arrival) {
    std::vector<uint8_t> data(sizeof arrival);
    std::memcpy(data.data(), &arrival, sizeof arrival);
    return {SOL_SOCKET, SCM_TIMESTAMPNS, data};
}

ControlEntry MergedSize(int segmentSize) {
    std::vector<uint8_t> data(sizeof segmentSize);
    std::memcpy(data.data(), &segmentSize, sizeof segmentSize);
    return {SOL_UDP, UDP_GRO, data};
}

TEST(ReceiveBatchControl, TimestampAndMergeAreReadInEitherOrderAndACutEntryIsLeftOut) {
    const timespec arrival{5000, 250'000'000};
    const int64_t readAtNs = GxImp::Nanoseconds(timespec{5000, 253'000'000});
    ControlEntry cut = MergedSize(1008);
    cut.claimedLength = CMSG_LEN(sizeof(int)) + 64;  // longer than what was written
    struct Case {
        const char* what;
        std::vector<ControlEntry> entries;
        size_t pieces;
        uint32_t ageUs;
    };
    const Case cases[] = {
        {"nothing", {}, 1, 0},
        {"a timestamp alone", {Timestamp(arrival)}, 1, 3000},
        {"a merge alone", {MergedSize(1008)}, 3, 0},
        {"a timestamp, then a merge", {Timestamp(arrival), MergedSize(1008)}, 3, 3000},
        {"a merge, then a timestamp", {MergedSize(1008), Timestamp(arrival)}, 3, 3000},
        {"a timestamp, then a cut entry", {Timestamp(arrival), cut}, 1, 3000},
        {"an entry of another kind", {{SOL_SOCKET, SCM_RIGHTS, std::vector<uint8_t>(sizeof(int))}}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int ends[2] = {-1, -1};
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends), 0);
        const std::vector<uint8_t> sent = Datagram(3 * 1008, 7);
        ASSERT_EQ(send(ends[0], sent.data(), sent.size(), 0), static_cast<ssize_t>(sent.size()));
        GxImp::ReceiveBatch batch(2, kSlotSize, kCapacity, true, true);
        mmsghdr* const messages = batch.Prepare();
        ASSERT_EQ(recvmmsg(ends[1], messages, batch.Messages(), MSG_DONTWAIT, nullptr), 1);
        // The control bytes as the system would have written them.
        msghdr& header = messages[0].msg_hdr;
        const size_t room = GxImp::kCoalescingControlSize + GxImp::kTimestampControlSize;  // what Prepare offers
        std::memset(header.msg_control, 0, room);
        size_t used = 0;
        for (const ControlEntry& entry : c.entries) {
            ASSERT_LE(used + CMSG_SPACE(entry.data.size()), room);
            cmsghdr head{};
            head.cmsg_level = entry.level;
            head.cmsg_type = entry.type;
            head.cmsg_len = entry.claimedLength ? entry.claimedLength : CMSG_LEN(entry.data.size());
            uint8_t* const at = static_cast<uint8_t*>(header.msg_control) + used;
            std::memcpy(at, &head, sizeof head);
            std::memcpy(at + CMSG_LEN(0), entry.data.data(), entry.data.size());
            used += CMSG_SPACE(entry.data.size());
        }
        header.msg_controllen = used;
        std::vector<size_t> lengths;
        std::vector<uint32_t> ages;
        batch.ForEachDatagram(1, readAtNs,
                              [&](unsigned, const sockaddr_in&, const uint8_t* bytes, size_t length, uint32_t ageUs) {
                                  EXPECT_EQ(bytes[0], sent[lengths.empty() ? 0 : lengths.size() * 1008]);
                                  lengths.push_back(length);
                                  ages.push_back(ageUs);
                              });
        EXPECT_EQ(lengths.size(), c.pieces);
        EXPECT_EQ(ages, std::vector<uint32_t>(lengths.size(), c.ageUs));
        for (int end : ends)
            close(end);
    }
}

TEST(ReceiveBatchTimestamps, AnAgeFromAClockSetAsideIsBounded) {
    const timespec arrival{1000, 500};
    EXPECT_EQ(GxImp::ArrivalAgeUs(arrival, timespec{1000, 500}), 0u);
    EXPECT_EQ(GxImp::ArrivalAgeUs(arrival, timespec{999, 0}), 0u);  // read before it arrived
    EXPECT_EQ(GxImp::ArrivalAgeUs(arrival, timespec{1001, 2500}), 1000002u);
    EXPECT_EQ(GxImp::ArrivalAgeUs(arrival, timespec{100000, 0}), GxImp::kLongestAgeUs);
}

}  // namespace
