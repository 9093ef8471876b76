// The network facts and the datagram path on real interfaces: two namespaces of the
// test's own, joined by veth pairs with link-local addresses.
//
//   host    gxh0 169.254.10.1/16   <->  camera  gxc0 169.254.10.2/16
//           gxh1 169.254.20.1/24   <->          gxc1 169.254.20.2/24
//           default via 169.254.10.2 (never used: nothing is sent off the link-local net)
#include "gx/AdapterInfo.h"
#include "gx/LinkSpeed.h"
#include "gx/ReceiveBuffer.h"
#include "gx/RouteTable.h"
#include "gx/Socket.h"

#include "NetworkNamespace.h"
#include "TempDirectory.h"

#include "support/SocketAddress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <net/if.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

using test_support::Address;
using test_support::AsSockaddr;

using gx_test::NetworkNamespace;

// inet_addr gives network byte order, the order in which addresses, netmasks and broadcasts are
// compared below.
uint32_t Ip(const char* text) {
    return inet_addr(text);
}

// Copies each adapter the enumeration reports, in its order, into the vector passed as context;
// returning GX_S_OK lets it go on. It lists the namespace of the calling thread, so the tests call
// it inside Run.
std::vector<GxAdapterInfo> ListAdapters() {
    std::vector<GxAdapterInfo> adapters;
    const GxStatus status = GxEnumerateAdapters(
        [](const GxAdapterInfo* adapter, void* list) {
            static_cast<std::vector<GxAdapterInfo>*>(list)->push_back(*adapter);
            return GX_S_OK;
        },
        &adapters);
    EXPECT_EQ(status, GX_S_OK);
    return adapters;
}

class GxNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = std::make_unique<NetworkNamespace>();
        if (!host_->Unavailable().empty())
            GTEST_SKIP() << host_->Unavailable();
        // The host namespace decides whether the test is skipped; once that one worked, a failure
        // of the camera namespace is a real failure.
        camera_ = std::make_unique<NetworkNamespace>();
        ASSERT_TRUE(camera_->Unavailable().empty()) << camera_->Unavailable();
        const std::string cameraNamespace = std::to_string(camera_->ThreadId());
        // Each veth pair is made in the host, and its peer end goes at once into the camera
        // namespace, named by the thread id of that namespace's worker.
        for (const char* pair : {"0", "1"})
            ASSERT_EQ(host_->Shell(std::string("ip link add gxh") + pair + " type veth peer name gxc" + pair +
                                   " netns " + cameraNamespace),
                      0);
        for (const char* command : {"ip addr add 169.254.10.2/16 brd + dev gxc0", "ip link set gxc0 up",
                                    "ip addr add 169.254.20.2/24 brd + dev gxc1", "ip link set gxc1 up"})
            ASSERT_EQ(camera_->Shell(command), 0) << command;
        for (const char* command : {"ip addr add 169.254.10.1/16 brd + dev gxh0", "ip link set gxh0 up",
                                    "ip addr add 169.254.20.1/24 brd + dev gxh1", "ip link set gxh1 up",
                                    "ip route add default via 169.254.10.2 dev gxh0"})
            ASSERT_EQ(host_->Shell(command), 0) << command;
        WaitUntilLinksCarry(*camera_, {"gxc0", "gxc1"});
        WaitUntilLinksCarry(*host_, {"gxh0", "gxh1"});
    }

    // A link drops what is sent until its carrier is up and the kernel has given it its
    // queue ("qdisc noop" until then); tests send at once, so they wait for both.
    static void WaitUntilLinksCarry(NetworkNamespace& space, std::initializer_list<const char*> links) {
        // One 20-second deadline covers every link in the list together, not each link.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (const char* link : links) {
            // The pipeline exits 0 only when the link's line lacks "qdisc noop" and shows
            // LOWER_UP; Shell reports the exit status of the last grep.
            const std::string ready = std::string("ip -o link show dev ") + link + " | grep -v 'qdisc noop' | grep -q LOWER_UP";
            while (space.Shell(ready) != 0) {
                ASSERT_LT(std::chrono::steady_clock::now(), deadline) << link << " did not come up";
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }

    std::unique_ptr<NetworkNamespace> host_;
    std::unique_ptr<NetworkNamespace> camera_;
};

// Only loopback carries IFF_LOOPBACK; discovery drops it by that flag.
std::vector<GxAdapterInfo> WithoutLoopback(const std::vector<GxAdapterInfo>& adapters) {
    std::vector<GxAdapterInfo> kept;
    for (const GxAdapterInfo& adapter : adapters) {
        if (adapter.flags & IFF_LOOPBACK)
            EXPECT_EQ(adapter.address.sin_addr.s_addr, Ip("127.0.0.1"));
        else
            kept.push_back(adapter);
    }
    return kept;
}

TEST_F(GxNetwork, AdaptersComeWithMaskAndBroadcast) {
    std::vector<GxAdapterInfo> adapters;
    host_->Run([&] { adapters = WithoutLoopback(ListAdapters()); });
    // Only gxh0 and gxh1 remain, and the expected table assumes they come in that order.
    ASSERT_EQ(adapters.size(), 2u);
    const struct {
        const char* address;
        const char* netmask;
        const char* broadcast;
    } expected[] = {
        {"169.254.10.1", "255.255.0.0", "169.254.255.255"},
        {"169.254.20.1", "255.255.255.0", "169.254.20.255"},
    };
    for (size_t i = 0; i < adapters.size(); ++i) {
        SCOPED_TRACE(expected[i].address);
        EXPECT_EQ(adapters[i].address.sin_family, AF_INET);
        EXPECT_EQ(adapters[i].address.sin_addr.s_addr, Ip(expected[i].address));
        EXPECT_EQ(adapters[i].netmask, Ip(expected[i].netmask));
        EXPECT_EQ(adapters[i].broadcast.sin_addr.s_addr, Ip(expected[i].broadcast));
        EXPECT_TRUE(adapters[i].flags & IFF_UP);
        EXPECT_TRUE(adapters[i].flags & IFF_BROADCAST);
        EXPECT_FALSE(adapters[i].flags & IFF_LOOPBACK);
    }
}

TEST_F(GxNetwork, ACallbackFailureEndsTheEnumeration) {
    int calls = 0;
    GxStatus status = GX_S_OK;
    // The callback fails at the very first adapter, whichever that is; the enumeration stops there
    // and passes its status back unchanged.
    host_->Run([&] {
        status = GxEnumerateAdapters(
            [](const GxAdapterInfo*, void* counter) {
                ++*static_cast<int*>(counter);
                return GX_E_ABORTED;
            },
            &calls);
    });
    EXPECT_EQ(status, GX_E_ABORTED);
    EXPECT_EQ(calls, 1);
}

TEST_F(GxNetwork, RoutesAreThoseOfTheMainTable) {
    std::vector<GxImp::RouteRecord> routes;
    host_->Run([&] { routes = GxImp::getInterfaceName(); });
    // Two routes come from the prefixes of the two addresses and one is the default; local and
    // broadcast routes are not among them.
    ASSERT_EQ(routes.size(), 3u);
    std::vector<std::string> seen;
    for (const auto& route : routes) {
        char destination[INET_ADDRSTRLEN] = {};
        char gateway[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &route.destination, destination, sizeof destination);
        inet_ntop(AF_INET, &route.gateway, gateway, sizeof gateway);
        seen.push_back(std::string(destination) + "/" + std::to_string(route.prefixLength) + " via " + gateway +
                       " dev " + route.interfaceName);
    }
    // Sorting makes the comparison independent of the order the table is read in; directly
    // connected routes show gateway 0.0.0.0.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "0.0.0.0/0 via 169.254.10.2 dev gxh0",
                        "169.254.0.0/16 via 0.0.0.0 dev gxh0",
                        "169.254.20.0/24 via 0.0.0.0 dev gxh1",
                    }));
}

TEST_F(GxNetwork, LinkSpeedFollowsTheRouteToTheDevice) {
    gx_test::TempDirectory fakeRoot;
    // In the fake root gxh0 reports -1, which counts as an unknown speed, and gxh1 reports 100000.
    fakeRoot.Write("gxh0/speed", "-1\n");
    fakeRoot.Write("gxh1/speed", "100000\n");
    const struct {
        const char* device;
        std::string root;
        GxStatus status;
        uint64_t bytesPerSecond;
    } cases[] = {
        {"169.254.10.2", GxImp::kNetClassRoot, GX_S_OK, 1250000000},  // veth reports 10000
        {"169.254.20.2", fakeRoot.Path(), GX_S_OK, 12500000000},      // the /24 beats the /16
        {"169.254.10.2", fakeRoot.Path(), GX_E_INVALID_PARAMETER, 0}, // speed unknown
        {"192.0.2.7", GxImp::kNetClassRoot, GX_E_INVALID_PARAMETER, 0},  // only the default route holds it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " under " + c.root);
        const sockaddr_in device = Address(c.device, 3956);
        // 77 is set before every call, so the expected 0 in the failing cases shows the output is
        // written on failure too.
        uint64_t speed = 77;
        GxStatus status = GX_S_OK;
        // Run inside the host namespace so the lookup uses the host's routes.
        host_->Run([&] { status = GxGetLinkSpeed(AsSockaddr(device), sizeof device, &speed, c.root); });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(speed, c.bytesPerSecond);
    }
}

// The slots of a batch receive: message i takes up to Size bytes into slots[i].
template <unsigned Count, size_t Size>
struct BatchSlots {
    // Each message gets its own iovec over its own slot; messages is zeroed, so no source address
    // is asked for and the flags start clear.
    BatchSlots() {
        for (unsigned i = 0; i < Count; ++i) {
            vectors[i] = {slots[i], Size};
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
    }
    // Not copyable: the headers point into this object's own arrays, and a copy would still point
    // at the original's.
    BatchSlots(const BatchSlots&) = delete;
    BatchSlots& operator=(const BatchSlots&) = delete;

    // msg_len is the number of bytes placed in the slot, never more than Size.
    std::string Text(unsigned i) const { return std::string(slots[i], messages[i].msg_len); }

    char slots[Count][Size];
    iovec vectors[Count];
    mmsghdr messages[Count] = {};
};

class GxDatagrams : public GxNetwork {
protected:
    void SetUp() override {
        GxNetwork::SetUp();
        // If the base SetUp skipped or failed, no sockets are opened.
        if (IsSkipped() || HasFatalFailure())
            return;
        const sockaddr_in hostAddress = Address("169.254.10.1", 0);
        const sockaddr_in cameraAddress = Address("169.254.10.2", 0);
        // Each socket is created on its namespace's worker, so it lives in that namespace; the
        // test thread then uses both directly.
        host_->Run([&] { ASSERT_EQ(receiver_.OpenAndBind(AsSockaddr(hostAddress), sizeof hostAddress), GX_S_OK); });
        camera_->Run([&] { ASSERT_EQ(sender_.OpenAndBind(AsSockaddr(cameraAddress), sizeof cameraAddress), GX_S_OK); });
        // The receiver was bound to port 0; the port the kernel chose becomes the destination of
        // every send.
        ASSERT_EQ(receiver_.GetLocalAddress(&destination_), GX_S_OK);
        ASSERT_NE(destination_.sin_port, 0);
    }

    void SendPayload(const std::string& payload) {
        // Two parts, 3 bytes and the rest, so each send gathers one datagram from two buffers; a
        // payload shorter than 3 bytes would make the second size wrap around.
        const iovec parts[] = {{const_cast<char*>(payload.data()), 3}, {const_cast<char*>(payload.data()) + 3, payload.size() - 3}};
        size_t sent = 0;
        ASSERT_EQ(GxSocketSendTo(sender_, parts, 2, AsSockaddr(destination_), sizeof destination_, &sent), GX_S_OK);
        // A sent count equal to the whole payload shows both parts went out together.
        EXPECT_EQ(sent, payload.size());
    }

    GxImp::Socket receiver_;
    GxImp::Socket sender_;
    sockaddr_in destination_{};
};

TEST_F(GxDatagrams, ABatchArrivesWithRecvmmsgInOrder) {
    constexpr unsigned kDatagrams = 20;
    constexpr unsigned kSlots = 32;
    constexpr size_t kSlotSize = 64;
    for (unsigned i = 0; i < kDatagrams; ++i)
        SendPayload("datagram " + std::to_string(i));

    std::vector<std::string> received;
    unsigned calls = 0;
    // Every call that passes the checks yields at least one datagram, so 20 calls always suffice;
    // the bound ends the loop in any case.
    while (received.size() < kDatagrams && calls < kDatagrams) {
        BatchSlots<kSlots, kSlotSize> batch;
        unsigned count = 0;
        ASSERT_EQ(GxSocketRecvBatch(receiver_, batch.messages, kSlots, 2000, &count), GX_S_OK);
        ASSERT_GE(count, 1u);
        ++calls;
        for (unsigned i = 0; i < count; ++i)
            received.push_back(batch.Text(i));
    }
    ASSERT_EQ(received.size(), kDatagrams);
    for (unsigned i = 0; i < kDatagrams; ++i)
        EXPECT_EQ(received[i], "datagram " + std::to_string(i));

    mmsghdr spare[1] = {};
    unsigned count = 9;
    // With time-out 0 and nothing queued, the batch receive reports GX_E_TIMEOUT rather than
    // success with no datagrams.
    EXPECT_EQ(GxSocketRecvBatch(receiver_, spare, 1, 0, &count), GX_E_TIMEOUT);
}

TEST_F(GxDatagrams, ABatchNeverTakesMoreThanItsSlotsAndReportsCutDatagrams) {
    for (int i = 0; i < 3; ++i)
        SendPayload("a datagram longer than its slot");
    BatchSlots<2, 8> batch;
    unsigned count = 0;
    // Three 31-byte datagrams wait for two 8-byte slots: the call takes at most two, and the first
    // keeps 8 bytes with MSG_TRUNC set.
    ASSERT_EQ(GxSocketRecvBatch(receiver_, batch.messages, 2, 2000, &count), GX_S_OK);
    ASSERT_GE(count, 1u);
    ASSERT_LE(count, 2u);
    EXPECT_EQ(batch.messages[0].msg_len, 8u);
    EXPECT_TRUE(batch.messages[0].msg_hdr.msg_flags & MSG_TRUNC);
}

TEST_F(GxDatagrams, ABatchWithoutTimeOutReturnsOnceOneDatagramIsThere) {
    constexpr unsigned kSlots = 32;
    BatchSlots<kSlots, 64> batch;
    SendPayload("only one");
    unsigned count = 0;
    // A time-out of -1 means no time-out, so the call runs on another thread and the test gives up
    // after 10 seconds.
    auto receive = std::async(std::launch::async, [&] {
        return GxSocketRecvBatch(receiver_, batch.messages, kSlots, -1, &count);
    });
    const bool returned = receive.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!returned) {
        // Fill every slot so that the waiting call ends and the test can report.
        for (unsigned i = 0; i < kSlots; ++i)
            SendPayload("release the receiver");
    }
    ASSERT_TRUE(returned);
    ASSERT_EQ(receive.get(), GX_S_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(batch.Text(0), "only one");
}

// The stream receiver's receive: the buffer's fill tells how much the queued datagrams
// cost, one blocking call takes all of them, and silence ends it after the socket's time-out.
TEST_F(GxDatagrams, ABlockingBatchTakesWhatTheBufferHoldsAndSilenceTimesItOut) {
    constexpr unsigned kDatagrams = 5;
    const std::string payload(200, 'x');
    for (unsigned i = 0; i < kDatagrams; ++i)
        SendPayload(payload);
    uint64_t charged = 0;
    uint64_t capacity = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Each datagram is charged its whole footprint, more than its payload.
    while (charged < kDatagrams * payload.size() && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(GxImp::GetReceiveBufferFill(receiver_, &charged, &capacity), GX_S_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(charged, kDatagrams * payload.size());
    uint64_t reported = 0;
    ASSERT_EQ(GxImp::GetReceiveBufferSize(receiver_, &reported), GX_S_OK);
    // The capacity reported with the fill is the same receive buffer size GetReceiveBufferSize
    // gives.
    EXPECT_EQ(capacity, reported);

    // The blocking batch ends once the socket has been silent for this time-out of 50.
    ASSERT_EQ(GxSetReceiveTimeout(receiver_, 50), GX_S_OK);
    constexpr unsigned kSlots = 8;
    BatchSlots<kSlots, 256> batch;
    unsigned count = 0;
    ASSERT_EQ(GxSocketRecvBatchBlocking(receiver_, batch.messages, kSlots, &count), GX_S_OK);
    // One blocking call takes all five queued datagrams, and the buffer's charge then drops to 0.
    EXPECT_EQ(count, kDatagrams);
    ASSERT_EQ(GxImp::GetReceiveBufferFill(receiver_, &charged, &capacity), GX_S_OK);
    EXPECT_EQ(charged, 0u);
    // With nothing left, the same call ends with GX_E_TIMEOUT after the 50 set above.
    EXPECT_EQ(GxSocketRecvBatchBlocking(receiver_, batch.messages, kSlots, &count), GX_E_TIMEOUT);
    // A negative time-out is rejected here, although the batch receive above takes -1 as no
    // time-out.
    EXPECT_EQ(GxSetReceiveTimeout(receiver_, -1), GX_E_INVALID_PARAMETER);
}

// Every single-datagram receive tells a datagram cut by its buffer from a whole one.
TEST_F(GxDatagrams, ASingleReceiveReportsADatagramCutByItsBuffer) {
    using Receive = std::function<GxStatus(GxImp::Socket&, char*, size_t, size_t*)>;
    const struct {
        const char* name;
        Receive receive;
    } receives[] = {
        {"GxSocketRecv",
         [](GxImp::Socket& socket, char* buffer, size_t size, size_t* received) {
             const iovec vector{buffer, size};
             return GxSocketRecv(socket, &vector, 1, 2000, received);
         }},
        {"Receive",
         [](GxImp::Socket& socket, char* buffer, size_t size, size_t* received) {
             return socket.Receive(buffer, size, 2000, received);
         }},
        {"ReceiveFrom",
         [](GxImp::Socket& socket, char* buffer, size_t size, size_t* received) {
             sockaddr_in source{};
             socklen_t sourceSize = sizeof source;
             return socket.ReceiveFrom(buffer, size, 2000, reinterpret_cast<sockaddr*>(&source), &sourceSize,
                                       received);
         }},
    };
    // Each receive uses an 8-byte buffer: a datagram of exactly 8 bytes succeeds, while a longer
    // one keeps its first 8 bytes and reports GX_E_BUFFER_TOO_SMALL; the rest of a cut datagram is
    // discarded, so the next receive starts with the next datagram.
    const struct {
        const char* payload;
        GxStatus status;
        size_t kept;
    } datagrams[] = {
        {"12345678", GX_S_OK, 8},                           // exactly fills the buffer
        {"123456789", GX_E_BUFFER_TOO_SMALL, 8},            // one byte too long
        {"a datagram longer than its slot", GX_E_BUFFER_TOO_SMALL, 8},
    };
    for (const auto& r : receives) {
        for (const auto& d : datagrams) {
            SCOPED_TRACE(std::string(r.name) + " of \"" + d.payload + "\"");
            // Each datagram is sent and received before the next one is sent, so every receive
            // sees only its own.
            SendPayload(d.payload);
            char buffer[8] = {};
            size_t received = 0;
            EXPECT_EQ(r.receive(receiver_, buffer, sizeof buffer, &received), d.status);
            EXPECT_EQ(received, d.kept);
            EXPECT_EQ(std::string(buffer, received), std::string(d.payload, d.kept));
        }
    }
}

TEST_F(GxDatagrams, OneDatagramScattersOverSeveralBuffers) {
    SendPayload("header+payload");
    char header[6];
    char payload[32] = {};
    const iovec parts[] = {{header, sizeof header}, {payload, sizeof payload}};
    size_t received = 0;
    // The 14 bytes fill the 6-byte header part first; the remaining 8 go into payload.
    ASSERT_EQ(GxSocketRecv(receiver_, parts, 2, 2000, &received), GX_S_OK);
    EXPECT_EQ(received, 14u);
    EXPECT_EQ(std::string(header, 6), "header");
    // payload was zeroed, so the string ends after the 8 received bytes.
    EXPECT_EQ(std::string(payload), "+payload");
}

TEST_F(GxDatagrams, TheAdapterBroadcastReachesTheOtherSide) {
    std::vector<GxAdapterInfo> cameraAdapters;
    camera_->Run([&] { cameraAdapters = WithoutLoopback(ListAdapters()); });
    ASSERT_FALSE(cameraAdapters.empty());
    // The camera's first adapter is gxc0, whose /16 gives the broadcast 169.254.255.255.
    sockaddr_in broadcast = cameraAdapters[0].broadcast;
    ASSERT_EQ(broadcast.sin_addr.s_addr, Ip("169.254.255.255"));

    GxImp::Socket listener;
    // The listener is made in the host namespace and bound to a kernel-chosen port, which the
    // broadcast then targets.
    host_->Run([&] {
        ASSERT_EQ(listener.Open(), GX_S_OK);
        ASSERT_EQ(listener.BindPort(0), GX_S_OK);
    });
    sockaddr_in bound{};
    ASSERT_EQ(listener.GetLocalAddress(&bound), GX_S_OK);
    broadcast.sin_port = bound.sin_port;
    const int enable = 1;
    // Without SO_BROADCAST the kernel refuses a send to a broadcast address.
    ASSERT_EQ(sender_.SetOption(SOL_SOCKET, SO_BROADCAST, &enable, sizeof enable), GX_S_OK);
    ASSERT_EQ(sender_.SendTo("hello", 5, AsSockaddr(broadcast), sizeof broadcast, nullptr), GX_S_OK);

    char buffer[16] = {};
    sockaddr_in source{};
    socklen_t sourceSize = sizeof source;
    size_t received = 0;
    ASSERT_EQ(listener.ReceiveFrom(buffer, sizeof buffer, 2000, reinterpret_cast<sockaddr*>(&source), &sourceSize,
                                   &received),
              GX_S_OK);
    EXPECT_EQ(std::string(buffer, received), "hello");
    // The source is the sender's bound address on gxc0, so the datagram crossed from gxc0 to gxh0.
    EXPECT_EQ(source.sin_addr.s_addr, Ip("169.254.10.2"));
}

}  // namespace
