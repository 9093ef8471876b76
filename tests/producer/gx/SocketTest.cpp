// Socket behaviour that needs no peer: nothing here sends a datagram.
#include "gx/ReceiveBuffer.h"
#include "gx/Socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using GxImp::Socket;

// Nothing is ever sent to this bound socket, so each receive path must report GX_E_TIMEOUT. A 0 ms
// time-out polls once without waiting, and 20 ms waits briefly; both must end the same way.
TEST(GxSocket, ReceivingFromAnEmptySocketTimesOut) {
    Socket socket;
    ASSERT_EQ(socket.Open(), GX_S_OK);
    // Port 0 lets the system choose a free port.
    ASSERT_EQ(socket.BindPort(0), GX_S_OK);
    char buffer[16];
    const iovec vector{buffer, sizeof buffer};
    size_t received = 0;
    mmsghdr message{};
    unsigned count = 0;
    for (int timeoutMs : {0, 20}) {
        SCOPED_TRACE(timeoutMs);
        EXPECT_EQ(GxSocketRecv(socket, &vector, 1, timeoutMs, &received), GX_E_TIMEOUT);
        EXPECT_EQ(GxSocketRecvBatch(socket, &message, 1, timeoutMs, &count), GX_E_TIMEOUT);
        EXPECT_EQ(socket.Receive(buffer, sizeof buffer, timeoutMs, &received), GX_E_TIMEOUT);
        EXPECT_EQ(socket.ReceiveFrom(buffer, sizeof buffer, timeoutMs, nullptr, nullptr, &received), GX_E_TIMEOUT);
        EXPECT_EQ(GxWaitReadable(socket.Descriptor(), timeoutMs), GX_E_TIMEOUT);
    }
}

// After the move, every call on the moved-from object returns GX_E_UNINITIALIZED instead of acting
// on a descriptor, and it reports itself closed with descriptor -1.
TEST(GxSocket, ASocketWithoutItsRecordRefusesToWork) {
    Socket original;
    ASSERT_EQ(original.Open(), GX_S_OK);
    const Socket moved(std::move(original));
    EXPECT_TRUE(moved.IsOpen());
    char buffer[4];
    const iovec vector{buffer, sizeof buffer};
    size_t received = 0;
    mmsghdr message{};
    unsigned count = 0;
    EXPECT_EQ(original.Open(), GX_E_UNINITIALIZED);
    EXPECT_EQ(original.Close(), GX_E_UNINITIALIZED);
    EXPECT_EQ(GxSocketRecv(original, &vector, 1, 0, &received), GX_E_UNINITIALIZED);
    EXPECT_EQ(GxSocketRecvBatch(original, &message, 1, 0, &count), GX_E_UNINITIALIZED);
    EXPECT_EQ(original.Receive(buffer, sizeof buffer, 0, &received), GX_E_UNINITIALIZED);
    EXPECT_EQ(GxSocketSend(original, &vector, 1, nullptr), GX_E_UNINITIALIZED);
    EXPECT_FALSE(original.IsOpen());
    EXPECT_EQ(original.Descriptor(), -1);
}

// Arguments are checked first. A null address is a parameter error, and an IPv6 address is refused
// with GX_E_IPV4_ONLY before OpenAndBind opens anything, so the socket is still closed afterwards.
TEST(GxSocket, ArgumentsAreCheckedBeforeUse) {
    Socket socket;
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    char buffer[4];
    size_t received = 0;
    EXPECT_EQ(socket.OpenAndBind(nullptr, 0), GX_E_INVALID_PARAMETER);
    EXPECT_EQ(socket.OpenAndBind(reinterpret_cast<sockaddr*>(&v6), sizeof v6), GX_E_IPV4_ONLY);
    EXPECT_FALSE(socket.IsOpen());
    ASSERT_EQ(socket.Open(), GX_S_OK);
    EXPECT_EQ(socket.Bind(nullptr, 0), GX_E_INVALID_PARAMETER);
    EXPECT_EQ(socket.Bind(reinterpret_cast<sockaddr*>(&v6), sizeof v6), GX_E_IPV4_ONLY);
    EXPECT_EQ(socket.Receive(nullptr, 4, 0, &received), GX_E_INVALID_PARAMETER);
    EXPECT_EQ(socket.Receive(buffer, 0, 0, &received), GX_E_INVALID_PARAMETER);
    EXPECT_EQ(socket.GetLocalAddress(nullptr), GX_E_INVALID_PARAMETER);
    EXPECT_EQ(socket.GetSockName(nullptr), GX_E_INVALID_PARAMETER);
    const int value = 1;
    // A length one past INT_MAX is reported as an overflow rather than narrowed for the system
    // call.
    EXPECT_EQ(socket.SetOption(SOL_SOCKET, SO_REUSEADDR, &value, static_cast<size_t>(INT_MAX) + 1), GX_E_OVERFLOW);
    // An option the system does not know passes its errno through GxStatusFromErrno.
    EXPECT_EQ(socket.SetOption(SOL_SOCKET, 0x7FFF, &value, sizeof value), GxStatusFromErrno(ENOPROTOOPT));
}

// OpenAndBind closes the socket it opened itself when the bind fails. Bind on a socket opened
// earlier with Open leaves that socket open.
TEST(GxSocket, AFailedBindClosesOnlyWhatOpenAndBindOpened) {
    // Binding to an address that no interface holds fails before anything is sent.
    sockaddr_in foreign{};
    foreign.sin_family = AF_INET;
    foreign.sin_addr.s_addr = inet_addr("169.254.199.199");
    Socket socket;
    EXPECT_EQ(socket.OpenAndBind(reinterpret_cast<sockaddr*>(&foreign), sizeof foreign),
              GxStatusFromErrno(EADDRNOTAVAIL));
    EXPECT_FALSE(socket.IsOpen());
    ASSERT_EQ(socket.Open(), GX_S_OK);
    EXPECT_EQ(socket.Bind(reinterpret_cast<sockaddr*>(&foreign), sizeof foreign), GxStatusFromErrno(EADDRNOTAVAIL));
    EXPECT_TRUE(socket.IsOpen());
}

TEST(GxSocket, BindRecordsTheLocalAddress) {
    Socket socket;
    ASSERT_EQ(socket.Open(), GX_S_OK);
    EXPECT_EQ(socket.BindPort(0), GX_S_OK);
    sockaddr_in recorded{};
    sockaddr_in asked{};
    ASSERT_EQ(socket.GetLocalAddress(&recorded), GX_S_OK);
    ASSERT_EQ(socket.GetSockName(&asked), GX_S_OK);
    // The system's chosen port replaces 0 in the recorded address, and it matches what getsockname
    // reports.
    EXPECT_NE(recorded.sin_port, 0);
    EXPECT_EQ(recorded.sin_port, asked.sin_port);
    // SetLocalIp changes only the recorded address; the port stays as bound.
    socket.SetLocalIp(inet_addr("169.254.1.1"));
    ASSERT_EQ(socket.GetLocalAddress(&recorded), GX_S_OK);
    EXPECT_EQ(recorded.sin_addr.s_addr, inet_addr("169.254.1.1"));
    EXPECT_EQ(recorded.sin_port, asked.sin_port);
    ASSERT_EQ(socket.Close(), GX_S_OK);
    // Once closed, GetSockName fails with GX_E_INTERNAL, while a second Close still succeeds.
    EXPECT_EQ(socket.GetSockName(&asked), GX_E_INTERNAL);
    EXPECT_EQ(socket.Close(), GX_S_OK);
}

TEST(GxSocket, DescriptorsStayOutOfStartedPrograms) {
    Socket socket;
    ASSERT_EQ(socket.Open(), GX_S_OK);
    // FD_CLOEXEC keeps the descriptor from being inherited across exec.
    EXPECT_TRUE(::fcntl(socket.Descriptor(), F_GETFD) & FD_CLOEXEC);
}

// The descriptor is closed behind the socket's back, so Close reports EBADF and forgets the
// number. The pipe end then takes over that number through dup2, and fcntl after the scope proves
// that destroying the socket did not close it.
TEST(GxSocket, AFailedCloseNeverClosesTheNumberAgain) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    int number = -1;
    {
        Socket socket;
        ASSERT_EQ(socket.Open(), GX_S_OK);
        number = socket.Descriptor();
        ASSERT_EQ(::close(number), 0);  // someone else closed it
        EXPECT_EQ(socket.Close(), GxStatusFromErrno(EBADF));
        EXPECT_FALSE(socket.IsOpen());
        // The number is free again; what takes it next must survive the socket.
        ASSERT_EQ(::dup2(pipeEnds[0], number), number);
    }
    EXPECT_NE(::fcntl(number, F_GETFD), -1);
    ::close(number);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

// Linux doubles an SO_RCVBUF request, so 16384 reports 32768. Requests above the limit from
// ReadReceiveBufferMax are clamped to it first, even 2^40, which is beyond int range, so they
// report twice the limit.
TEST(GxSocket, ReceiveBufferRequestsAreHeldToTheSystemLimit) {
    uint64_t limit = 0;
    ASSERT_EQ(GxImp::ReadReceiveBufferMax(&limit), GX_S_OK);
    Socket socket;
    ASSERT_EQ(socket.Open(), GX_S_OK);
    const struct {
        uint64_t request;
        uint64_t reported;
    } cases[] = {
        {16384, 32768},
        {limit, 2 * limit},
        {4 * limit, 2 * limit},
        {uint64_t{1} << 40, 2 * limit},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(GxImp::SetReceiveBufferSize(socket, c.request), GX_S_OK) << c.request;
        uint64_t reported = 0;
        ASSERT_EQ(GxImp::GetReceiveBufferSize(socket, &reported), GX_S_OK);
        EXPECT_EQ(reported, c.reported) << c.request;
    }
}

}  // namespace
