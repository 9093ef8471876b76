/*
 * Captures IPv4 packets from one camera on a raw packet socket and keeps, for each GVSP block id,
 * the kernel's receive time of the first trailer seen. The constructor opens the socket, asks for
 * nanosecond timestamps and starts Run on its own thread. Run polls, reads each packet with its
 * timestamp and hands it to Record, which checks the headers and stores the time under mutex_.
 * ArrivalNs reads that map under the same mutex from any thread. The destructor sets stop_ and
 * joins, and the 100 ms poll time-out bounds how long that join waits.
 */
#include "TrailerArrivals.h"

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

constexpr size_t kUdpHeaderSize = 8;
constexpr uint8_t kUdpProtocol = 17;
constexpr uint8_t kGvspTrailerFormat = 2;
constexpr uint8_t kGvspExtendedIdFlag = 0x80;
constexpr size_t kGvspHeaderSize = 8;
constexpr size_t kGvspExtendedHeaderSize = 20;

uint64_t BigEndian(const uint8_t* bytes, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = value << 8 | bytes[i];
    return value;
}

}  // namespace

TrailerArrivals::TrailerArrivals(uint32_t cameraAddress) : camera_(cameraAddress) {
    // SOCK_DGRAM strips the link-layer header, so each packet read starts at its IPv4 header.
    fd_ = ::socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "packet socket");
    const int on = 1;
    if (::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) {
        // errno is saved before close can change it.
        const int error = errno;
        ::close(fd_);
        throw std::system_error(error, std::generic_category(), "SO_TIMESTAMPNS");
    }
    thread_ = std::thread(&TrailerArrivals::Run, this);
}

TrailerArrivals::~TrailerArrivals() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
}

bool TrailerArrivals::ArrivalNs(uint64_t blockId, int64_t& ns) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = arrivals_.find(blockId);
    if (found == arrivals_.end())
        return false;
    ns = found->second;
    return true;
}

void TrailerArrivals::Run() {
    uint8_t packet[2048];
    alignas(cmsghdr) uint8_t control[256];
    while (!stop_) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        iovec io{packet, sizeof packet};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t size = ::recvmsg(fd_, &message, MSG_DONTWAIT);
        if (size <= 0)
            continue;
        int64_t ns = -1;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec stamp{};
                // Copied byte by byte because the control data need not be aligned for a timespec.
                std::copy_n(CMSG_DATA(c), sizeof stamp, reinterpret_cast<uint8_t*>(&stamp));
                ns = int64_t{stamp.tv_sec} * 1000000000 + stamp.tv_nsec;
            }
        }
        if (ns >= 0)
            Record(packet, static_cast<size_t>(size), ns);
    }
}

// IPv4 (without fragments) -> UDP -> GVSP trailer, standard or extended ids.
void TrailerArrivals::Record(const uint8_t* packet, size_t size, int64_t ns) {
    if (size < 20 || packet[0] >> 4 != 4)
        return;
    // The header length is counted in 32-bit words: a first byte of 0x45 gives 5 * 4 = 20 bytes.
    const size_t ipHeader = size_t{packet[0] & 0x0Fu} * 4;
    // This mask covers the more-fragments flag and the 13-bit offset; the don't-fragment bit is
    // not counted.
    const bool fragment = (BigEndian(packet + 6, 2) & 0x3FFF) != 0;
    if (ipHeader < 20 || size < ipHeader + kUdpHeaderSize + kGvspHeaderSize || packet[9] != kUdpProtocol ||
        fragment || BigEndian(packet + 12, 4) != camera_)
        return;
    const uint8_t* gvsp = packet + ipHeader + kUdpHeaderSize;
    const size_t gvspSize = size - ipHeader - kUdpHeaderSize;
    // The low four bits of GVSP byte 4 give the packet format, and only trailers are kept.
    if ((gvsp[4] & 0x0F) != kGvspTrailerFormat)
        return;
    uint64_t blockId = 0;
    if (gvsp[4] & kGvspExtendedIdFlag) {
        if (gvspSize < kGvspExtendedHeaderSize)
            return;
        blockId = BigEndian(gvsp + 8, 8);
    } else {
        blockId = BigEndian(gvsp + 2, 2);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    arrivals_.emplace(blockId, ns);  // the first sighting: the bridge shows a packet twice
}
