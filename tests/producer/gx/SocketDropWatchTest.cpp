// A stream socket whose receive buffer overflows: the trace says how many datagrams the
// system dropped, once, and nothing while none are dropped.
#include "NetworkNamespace.h"

#include "gx/ReceiveBuffer.h"
#include "gx/Socket.h"
#include "gx/SocketDropWatch.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using GxImp::Socket;

// Port 0 lets the system choose a port, which the test then reads back with GetSockName.
sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

TEST(SocketDropWatch, TracesTheDatagramsTheSystemDropped) {
    // The test runs inside its own network namespace and is skipped, with the reason, where none
    // can be made.
    gx_test::NetworkNamespace own;
    if (!own.Unavailable().empty())
        GTEST_SKIP() << own.Unavailable();
    own.Run([] {
        Socket receiver;
        const sockaddr_in any = Loopback(0);
        ASSERT_EQ(receiver.OpenAndBind(reinterpret_cast<const sockaddr*>(&any), sizeof any), GX_S_OK);
        // Nothing reads the receiver, so a 4096-byte buffer overflows under the 100 datagrams of
        // 1000 bytes that follow.
        ASSERT_EQ(GxImp::SetReceiveBufferSize(receiver, 4096), GX_S_OK);
        sockaddr_in destination{};
        ASSERT_EQ(receiver.GetSockName(&destination), GX_S_OK);
        Socket sender;
        ASSERT_EQ(sender.OpenAndBind(reinterpret_cast<const sockaddr*>(&any), sizeof any), GX_S_OK);

        GxImp::SocketDropWatch watch;
        testing::internal::CaptureStderr();
        // The first Check only sets the baseline count, so nothing is traced.
        watch.Check(receiver);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the first look only learns the count";

        const std::vector<char> datagram(1000, 'x');
        for (int i = 0; i < 100; ++i)
            sender.SendTo(datagram.data(), datagram.size(), reinterpret_cast<const sockaddr*>(&destination),
                          sizeof destination, nullptr);
        testing::internal::CaptureStderr();
        watch.Check(receiver);
        const std::string trace = testing::internal::GetCapturedStderr();
        std::smatch match;
        ASSERT_TRUE(std::regex_search(trace, match,
                                      std::regex(R"(The stream socket dropped (\d+) datagrams \((\d+) since it was )"
                                                 R"(opened\): its receive buffer was full\.)")))
            << trace;
        // Some datagrams fit in the buffer, so not all 100 are dropped. The count since opening
        // equals the new drops because the baseline was zero.
        EXPECT_GT(std::stoi(match[1]), 0);
        EXPECT_LT(std::stoi(match[1]), 100);
        EXPECT_EQ(match[1], match[2]);

        testing::internal::CaptureStderr();
        // No datagram was sent since the last Check, so the count is unchanged and nothing is
        // traced.
        watch.Check(receiver);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    });
}

}  // namespace
