// A receive thread feeding whole frames in batches while a consumer thread waits on the
// event pipe, retrieves and requeues buffers, and a third thread reads and sets parameters
// and counters: every block is either delivered intact or counted as an underrun.
#include "GvspTestSupport.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace gvsptest {
namespace {

// Block ids run frame % 0xFFFF + 1, so 1500 frames use ids 1 to 1500 and never 0.
constexpr uint32_t kFrames = 1500;
// The most records handed over in one batch call. A frame with more packets is split over several
// calls.
constexpr uint32_t kBatch = 32;

TEST(GvspConcurrency, ReceiverConsumerAndSettingsThreads) {
    FakeClock clock;
    TestStream::Options options;
    options.bufferCount = 3;
    // 1024 bytes of payload per buffer. With only three buffers, a slow consumer makes underruns
    // likely.
    options.payloadSize = 16 * 64;
    TestStream stream(options);
    int pipeFds[2];
    // The stream signals on the write end of this pipe. The consumer only polls the read end with
    // a time-out, so a missed signal just delays the next round.
    ASSERT_EQ(pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC), 0);
    ASSERT_EQ(GvspStreamRegisterEvent(stream.Get(), pipeFds), GX_S_OK);
    stream.QueueAll();

    std::atomic<bool> receiverDone{false};
    std::atomic<bool> consumerDone{false};
    std::thread receiver([&] {
        for (uint32_t frame = 0; frame < kFrames; ++frame) {
            const uint64_t block = frame % 0xFFFF + 1;
            std::vector<Packet> packets;
            packets.push_back(MakePacket(false, 0, block, kLeader, 0, stream.PayloadOf(block, kLeader, 0)));
            for (uint32_t id = 1; id <= stream.PayloadPackets(); ++id)
                packets.push_back(MakePacket(false, 0, block, kPayload, id, stream.PayloadOf(block, kPayload, id)));
            packets.push_back(MakePacket(false, 0, block, kTrailer, stream.PayloadPackets() + 1,
                                         stream.PayloadOf(block, kTrailer, 0)));
            for (size_t first = 0; first < packets.size(); first += kBatch) {
                std::vector<GvspPacketRecord> records;
                for (size_t i = first; i < packets.size() && i < first + kBatch; ++i)
                    records.push_back({packets[i].Header(), packets[i].Payload(), packets[i].PayloadLength(),
                                       static_cast<uint16_t>(i - first), 0});
                GvspStreamOnNetworkPacketBatch(stream.Get(), records.data(), static_cast<uint32_t>(records.size()),
                                               &Copy);
            }
        }
        receiverDone = true;
    });

    uint32_t taken = 0;
    uint32_t intact = 0;
    uint64_t lastBlock = 0;
    std::thread consumer([&] {
        // Bounds the loop if the taken count never catches up with the stream's total.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            uint32_t total = 0;
            GvspStreamGetCounterBufferTotal(stream.Get(), &total);
            // Stops only when the receiver has finished and every buffer the stream counted has
            // been taken. The total is read before draining, so a later delivery triggers one more
            // round.
            if (receiverDone && taken == total)
                break;
            pollfd readEnd{pipeFds[0], POLLIN, 0};
            poll(&readEnd, 1, 50);
            GvspStreamDeliverBuffers(stream.Get());
            Delivered d{};
            while (GvspStreamGetBuffer(stream.Get(), &d.userContext, &d.leaderBytes, &d.payloadBytes,
                                       &d.trailerBytes, &d.block, &d.status) == GX_S_OK) {
                ++taken;
                const uint32_t buffer = stream.IndexOf(d.userContext);
                // A buffer counts as intact only with status 0, a block above the previous one and
                // the expected image bytes. lastBlock moves on whatever the outcome.
                if (d.status == 0 && d.block > lastBlock && stream.HoldsImage(buffer, d.block, options.payloadSize))
                    ++intact;
                lastBlock = d.block;
                EXPECT_EQ(GvspStreamQueue(stream.Get(), stream.Handle(buffer)), GX_S_OK);
            }
        }
        consumerDone = true;
    });

    std::thread settings([&] {
        uint32_t value = 0;
        int32_t ms = 0;
        // Keeps calling setters, getters and the time-out handler until the consumer ends, so that
        // they race with the other two threads.
        while (!consumerDone) {
            GvspStreamSetFrameRetention(stream.Get(), 300);
            GvspStreamGetFrameRetention(stream.Get(), &ms);
            GvspStreamSetPacketTimeout(stream.Get(), 40);
            GvspStreamGetCounterPacketsTotal(stream.Get(), &value);
            GvspStreamGetCounterBufferUnderruns(stream.Get(), &value);
            GvspStreamSetMaximumNumberResendRequests(stream.Get(), 10);
            GvspStreamHandlePacketTimeout(stream.Get());
            std::this_thread::yield();
        }
    });

    receiver.join();
    consumer.join();
    settings.join();
    const Counters c = stream.ReadCounters();
    EXPECT_TRUE(receiverDone);
    EXPECT_EQ(taken, c.buffersTotal);
    EXPECT_EQ(intact, taken);
    // Each frame sent was either taken or counted as an underrun, never lost silently or delivered
    // twice.
    EXPECT_EQ(taken + c.underruns, kFrames);
    EXPECT_EQ(c.packetsFailed, 0u);
    // Nothing was lost on the way, so no resend was asked for despite the time-out handler
    // running.
    EXPECT_TRUE(stream.requests.empty());
    GvspStreamFreeResources(stream.Get());
    close(pipeFds[0]);
    close(pipeFds[1]);
}

}  // namespace
}  // namespace gvsptest
