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

// The timestamp of one receive (the system's real-time clock); false when it carries none.
bool ReceiveTimestamp(const msghdr& message, timespec* arrival);

// How long before `now` (the real-time clock, read after the receive) a datagram arrived,
// in microseconds: 0 for a timestamp after `now` (a clock set back in between), at most
// kLongestAgeUs (one set forward).
constexpr uint32_t kLongestAgeUs = 60u * 1000 * 1000;
uint32_t ArrivalAgeUs(const timespec& arrival, const timespec& now);

}  // namespace GxImp
