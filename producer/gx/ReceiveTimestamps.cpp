#include "gx/ReceiveTimestamps.h"

#include <cstring>

namespace GxImp {

bool EnableReceiveTimestamps(Socket& socket) {
    const int on = 1;
    return socket.SetOption(SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == GX_S_OK;
}

bool ReceiveTimestamp(const msghdr& message, timespec* arrival) {
    // The system fills in only what fits the control buffer it was given.
    for (const cmsghdr* entry = CMSG_FIRSTHDR(&message); entry != nullptr;
         entry = CMSG_NXTHDR(const_cast<msghdr*>(&message), const_cast<cmsghdr*>(entry))) {
        if (entry->cmsg_level != SOL_SOCKET || entry->cmsg_type != SCM_TIMESTAMPNS ||
            entry->cmsg_len < CMSG_LEN(sizeof(timespec)))
            continue;
        std::memcpy(arrival, CMSG_DATA(entry), sizeof *arrival);
        return true;
    }
    return false;
}

uint32_t ArrivalAgeUs(const timespec& arrival, const timespec& now) {
    const int64_t ageNs = (static_cast<int64_t>(now.tv_sec) - arrival.tv_sec) * 1000000000 +
                          (static_cast<int64_t>(now.tv_nsec) - arrival.tv_nsec);
    if (ageNs <= 0)
        return 0;
    const int64_t ageUs = ageNs / 1000;
    return ageUs > kLongestAgeUs ? kLongestAgeUs : static_cast<uint32_t>(ageUs);
}

}  // namespace GxImp
