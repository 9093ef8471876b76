// When each datagram reached this host: the system's receive timestamps. A receive thread
// that runs late (a busy host, a pause to gather a batch) reads packets well after they
// arrived; what the stream decides by time, it decides by their arrival.
#pragma once

#include "gx/Socket.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <sys/socket.h>

namespace GxImp {

// Control bytes a receive needs for its timestamp.
constexpr size_t kTimestampControlSize = CMSG_SPACE(sizeof(timespec));

// Asks for a timestamp with every datagram; false where the system gives none.
bool EnableReceiveTimestamps(Socket& socket);

// A time of the system's real-time clock in nanoseconds.
inline int64_t Nanoseconds(const timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// How long before `now` (the real-time clock, read after the receive) a datagram arrived,
// in microseconds: 0 for a timestamp after `now` (a clock set back in between), at most
// kLongestAgeUs (one set forward).
constexpr uint32_t kLongestAgeUs = 60u * 1000 * 1000;
inline uint32_t ArrivalAgeUs(int64_t arrivalNs, int64_t nowNs) {
    const int64_t ageNs = nowNs - arrivalNs;
    if (ageNs <= 0)
        return 0;
    if (ageNs >= int64_t{kLongestAgeUs} * 1000)
        return kLongestAgeUs;
    return static_cast<uint32_t>(static_cast<uint64_t>(ageNs) / 1000);
}
inline uint32_t ArrivalAgeUs(const timespec& arrival, const timespec& now) {
    return ArrivalAgeUs(Nanoseconds(arrival), Nanoseconds(now));
}

}  // namespace GxImp
