// When the GVSP packets of one camera's blocks reached this host: a packet socket in the
// calling thread's network namespace, with the kernel's receive timestamps, so that the
// time from a frame's trailer, or from its last packet (a late resend answer included), to
// the consumer's wake-up can be told.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

// One block's packets as they arrived, in CLOCK_REALTIME nanoseconds (-1: none seen).
struct BlockArrival {
    int64_t firstTrailerNs = -1;
    // When the last of its packets came that the host did not have yet, a first sending or
    // a resent one: a second copy of a packet, such as a later answer to a repeated resend
    // request, changes nothing.
    int64_t lastPacketNs = -1;
    // A packet of it came with the packet-resend status.
    bool resent = false;
};

class BlockArrivals {
public:
    // Throws std::system_error when the packet socket cannot be made (needs root).
    explicit BlockArrivals(uint32_t cameraAddress);  // IPv4 address, host order
    ~BlockArrivals();
    BlockArrivals(const BlockArrivals&) = delete;
    BlockArrivals& operator=(const BlockArrivals&) = delete;

    // The first arrival of the trailer of `blockId`; false when none was seen.
    bool ArrivalNs(uint64_t blockId, int64_t& ns) const;
    // Every block seen so far, by block id.
    std::map<uint64_t, BlockArrival> Blocks() const;
    // Packets the kernel dropped before this socket could read them: their blocks' times
    // may be early or missing.
    uint64_t Drops();

private:
    void Run();
    void Record(const uint8_t* packet, size_t size, int64_t ns);

    uint32_t camera_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    struct Packets {
        BlockArrival arrival;
        std::unordered_map<uint32_t, int64_t> firstArrivals;  // by packet id
    };
    std::unordered_map<uint64_t, Packets> blocks_;
    uint64_t drops_ = 0;
    std::thread thread_;
};
