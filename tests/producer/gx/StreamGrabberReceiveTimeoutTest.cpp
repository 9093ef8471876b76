// A stream whose socket takes no receive time-out does not start: its receive thread would
// wait without end for the next packet, in the middle of a frame as well as at a close.
// setsockopt is taken over in this program to refuse the time-out on demand.
#include "gx/GxStatus.h"
#include "gx/StreamGrabber.h"

#include "support/SocketAddress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <memory>
#include <sys/socket.h>

namespace {

std::atomic<bool> refuseReceiveTimeout{false};

}  // namespace

extern "C" int setsockopt(int descriptor, int level, int name, const void* value, socklen_t length) {
    using Function = int (*)(int, int, int, const void*, socklen_t);
    static const auto realSetsockopt = reinterpret_cast<Function>(::dlsym(RTLD_NEXT, "setsockopt"));
    if (refuseReceiveTimeout.load() && level == SOL_SOCKET && name == SO_RCVTIMEO) {
        errno = ENOPROTOOPT;
        return -1;
    }
    return realSetsockopt(descriptor, level, name, value, length);
}

namespace {

using test_support::Address;
using test_support::AsSockaddr;

struct GrabberDeleter {
    void operator()(Gx::StreamGrabber* grabber) const { grabber->Release(); }
};

class ReceiveTimeoutRefused {
public:
    ReceiveTimeoutRefused() { refuseReceiveTimeout.store(true); }
    ~ReceiveTimeoutRefused() { refuseReceiveTimeout.store(false); }
};

uint64_t ReceiveThread(Gx::StreamGrabber& grabber) {
    uint64_t thread = 0;
    EXPECT_EQ(grabber.GetProperty(Gx::kPropertyReceiveThreadId, &thread, sizeof thread, nullptr), GX_S_OK);
    return thread;
}

TEST(StreamGrabberReceiveTimeout, OpenFailsWithTheSystemsReasonAndStartsNothing) {
    Gx::StreamGrabber* created = nullptr;
    ASSERT_EQ(GxCreateStreamGrabber(Gx::kStreamGrabberTypeSocket, 0, AsSockaddr(Address("255.255.255.255", 0)),
                                    AsSockaddr(Address("0.0.0.0", 0)), nullptr, &created),
              GX_S_OK);
    std::unique_ptr<Gx::StreamGrabber, GrabberDeleter> grabber(created);
    {
        ReceiveTimeoutRefused refused;
        EXPECT_EQ(grabber->Open(1, 64, 36 + 16, 0, 0), GxStatusFromErrno(ENOPROTOOPT));
        EXPECT_EQ(ReceiveThread(*grabber), 0u);
    }
    // Nothing of the failed start is left behind: the stream opens once the socket takes
    // a time-out, and closes at once.
    ASSERT_EQ(grabber->Open(1, 64, 36 + 16, 0, 0), GX_S_OK);
    EXPECT_NE(ReceiveThread(*grabber), 0u);
    EXPECT_EQ(grabber->Close(), GX_S_OK);
    EXPECT_EQ(ReceiveThread(*grabber), 0u);
}

}  // namespace
