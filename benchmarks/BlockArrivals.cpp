#include "BlockArrivals.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>

namespace {

constexpr size_t kIpv4MinHeaderSize = 20;
constexpr size_t kUdpHeaderSize = 8;
constexpr uint8_t kUdpProtocol = 17;
// The camera's control answers; its messages begin with the control protocol's key.
constexpr uint16_t kGvcpPort = 3956;
constexpr uint8_t kGvcpKey = 0x42;
constexpr uint16_t kIpv4FragmentBits = 0x3FFF;
constexpr uint16_t kGvspPacketResendStatus = 0x0100;
constexpr uint16_t kGvspErrorStatusBit = 0x8000;
constexpr uint8_t kGvspTrailerFormat = 2;
constexpr uint8_t kGvspFormatMask = 0x0F;
constexpr uint8_t kGvspExtendedIdFlag = 0x80;
constexpr size_t kGvspHeaderSize = 8;
constexpr size_t kGvspExtendedHeaderSize = 20;
// Headers are all that is read of a packet; the rest is cut off by the kernel.
constexpr size_t kHeadersRead = 128;
// Room for a few seconds of a camera's packets, each seen twice (its bridge port and the
// bridge), should this thread be kept from reading for a while.
constexpr int kReceiveBufferBytes = 64 << 20;

uint64_t BigEndian(const uint8_t* bytes, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = value << 8 | bytes[i];
    return value;
}

}  // namespace

BlockArrivals::BlockArrivals(uint32_t cameraAddress) : camera_(cameraAddress) {
    fd_ = ::socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "packet socket");
    const int on = 1;
    if (::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) {
        const int error = errno;
        ::close(fd_);
        throw std::system_error(error, std::generic_category(), "SO_TIMESTAMPNS");
    }
    // Beyond the system's limit only for root; the default room is kept otherwise.
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &kReceiveBufferBytes, sizeof kReceiveBufferBytes);
    thread_ = std::thread(&BlockArrivals::Run, this);
}

BlockArrivals::~BlockArrivals() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
}

bool BlockArrivals::ArrivalNs(uint64_t blockId, int64_t& ns) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = blocks_.find(blockId);
    if (found == blocks_.end() || found->second.arrival.firstTrailerNs < 0)
        return false;
    ns = found->second.arrival.firstTrailerNs;
    return true;
}

std::map<uint64_t, BlockArrival> BlockArrivals::Blocks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::map<uint64_t, BlockArrival> blocks;
    for (const auto& [blockId, packets] : blocks_) {
        BlockArrival& arrival = blocks[blockId] = packets.arrival;
        for (const auto& [packetId, ns] : packets.firstArrivals)
            arrival.lastPacketNs = std::max(arrival.lastPacketNs, ns);
    }
    return blocks;
}

uint64_t BlockArrivals::Drops() {
    tpacket_stats stats{};
    socklen_t size = sizeof stats;
    std::lock_guard<std::mutex> lock(mutex_);
    // The kernel's counts start again after each read.
    if (::getsockopt(fd_, SOL_PACKET, PACKET_STATISTICS, &stats, &size) == 0)
        drops_ += stats.tp_drops;
    return drops_;
}

void BlockArrivals::Run() {
    uint8_t packet[kHeadersRead];
    alignas(cmsghdr) uint8_t control[256];
    while (!stop_) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        for (;;) {
            iovec io{packet, sizeof packet};
            msghdr message{};
            message.msg_iov = &io;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t size = ::recvmsg(fd_, &message, MSG_DONTWAIT);
            if (size <= 0)
                break;
            int64_t ns = -1;
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec stamp{};
                    std::copy_n(CMSG_DATA(c), sizeof stamp, reinterpret_cast<uint8_t*>(&stamp));
                    ns = int64_t{stamp.tv_sec} * 1000000000 + stamp.tv_nsec;
                }
            }
            if (ns >= 0)
                Record(packet, static_cast<size_t>(size), ns);
        }
    }
}

// IPv4 (without fragments) -> UDP -> GVSP from the camera, standard or extended ids.
void BlockArrivals::Record(const uint8_t* packet, size_t size, int64_t ns) {
    if (size < kIpv4MinHeaderSize || packet[0] >> 4 != 4)
        return;
    const size_t ipHeader = size_t{packet[0] & 0x0Fu} * 4;
    const bool fragment = (BigEndian(packet + 6, 2) & kIpv4FragmentBits) != 0;
    if (ipHeader < kIpv4MinHeaderSize || size < ipHeader + kUdpHeaderSize + kGvspHeaderSize ||
        packet[9] != kUdpProtocol || fragment || BigEndian(packet + 12, 4) != camera_)
        return;
    const uint8_t* gvsp = packet + ipHeader + kUdpHeaderSize;
    const size_t gvspSize = size - ipHeader - kUdpHeaderSize;
    if (BigEndian(packet + ipHeader, 2) == kGvcpPort || gvsp[0] == kGvcpKey)
        return;
    const uint16_t status = static_cast<uint16_t>(BigEndian(gvsp, 2));
    if (status & kGvspErrorStatusBit)  // an answer that carries no data, such as "unavailable"
        return;
    uint64_t blockId = 0;
    uint32_t packetId = 0;
    if (gvsp[4] & kGvspExtendedIdFlag) {
        if (gvspSize < kGvspExtendedHeaderSize)
            return;
        blockId = BigEndian(gvsp + 8, 8);
        packetId = static_cast<uint32_t>(BigEndian(gvsp + 16, 4));
    } else {
        blockId = BigEndian(gvsp + 2, 2);
        packetId = static_cast<uint32_t>(BigEndian(gvsp + 5, 3));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Packets& block = blocks_[blockId];
    // The bridge shows each packet twice, on its port and on itself: the first sighting is
    // the arrival.
    block.firstArrivals.emplace(packetId, ns);
    if ((gvsp[4] & kGvspFormatMask) == kGvspTrailerFormat && block.arrival.firstTrailerNs < 0)
        block.arrival.firstTrailerNs = ns;
    block.arrival.resent = block.arrival.resent || status == kGvspPacketResendStatus;
}
