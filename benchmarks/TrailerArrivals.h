// When each GVSP trailer of one camera reached this host: a packet socket in the calling
// thread's network namespace, with the kernel's receive timestamps, so that the time from
// a frame's last packet to the consumer's wake-up can be told.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>

class TrailerArrivals {
public:
    // Throws std::system_error when the packet socket cannot be made (needs root).
    explicit TrailerArrivals(uint32_t cameraAddress);  // IPv4 address, host order
    ~TrailerArrivals();
    TrailerArrivals(const TrailerArrivals&) = delete;
    TrailerArrivals& operator=(const TrailerArrivals&) = delete;

    // The first arrival of the trailer of `blockId` in CLOCK_REALTIME nanoseconds; false
    // when none was seen.
    bool ArrivalNs(uint64_t blockId, int64_t& ns) const;

private:
    void Run();
    void Record(const uint8_t* packet, size_t size, int64_t ns);

    uint32_t camera_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::unordered_map<uint64_t, int64_t> arrivals_;
    std::thread thread_;
};
