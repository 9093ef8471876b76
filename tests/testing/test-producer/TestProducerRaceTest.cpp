// The device-lost path under contention, through the C API on ProducerTest.cti: the
// removal path reads and resets the notification state on its own threads, without
// the module lock, while the consumer writes and reads EventNotification through the
// port and waits for events; and a buffer's information read while the engine fills it.
// scripts/tsan-test runs these under ThreadSanitizer.
#include "TestProducerSession.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace test_producer_tests {
namespace {

using DeviceLostRace = DeviceLostFixture;

// Each round sets notification to Once and starts three reporters that call loseDevice for the
// same device at nearly the same moment. The round passes only if exactly one of them reports a
// delivery, exactly one record is queued, and no second record follows it.
TEST_F(DeviceLostRace, OnceIsDeliveredOnceWhateverTheReporters) {
    OpenInterface();
    DEV_HANDLE device = OpenDevice(kDevice1);
    EVENT_HANDLE event = nullptr;
    ASSERT_EQ(gentl()->GCRegisterEvent(device, EVENT_MODULE, &event), GC_ERR_SUCCESS);
    // Arming resolves the register addresses and selects DeviceLost. Every round then writes the
    // notification itself, because the reads below accept 0 as well as 2, so the state may be
    // reset after a delivery.
    ArmDeviceLost(device, 0);

    constexpr int kRounds = 100;
    constexpr int kReporters = 3;
    for (int round = 0; round < kRounds; ++round) {
        WriteU32(device, eventNotification, 2);  // Once
        // This is the start gate. Reporters spin on it so that their loseDevice calls overlap as
        // closely as the scheduler allows, which is the contention under test.
        std::atomic<bool> go{false};
        std::atomic<int> delivered{0};
        std::vector<std::thread> reporters;
        for (int i = 0; i < kReporters; ++i)
            reporters.emplace_back([&] {
                while (!go.load()) {
                }
                int32_t one = 0;
                // loseDevice writes into `one` whether this call delivered the event. Adding it
                // into an atomic counts the deliveries across all reporters.
                EXPECT_EQ(loseDevice(kDevice1, &one), GC_ERR_SUCCESS);
                delivered += one;
            });
        go = true;
        // The consumer reads the state meanwhile, through the port under the module lock.
        for (int i = 0; i < 3; ++i) {
            // These reads run while the reporters are active. A value other than Off or Once would
            // mean the consumer saw a half-written or unexpected notification state.
            const uint32_t seen = ReadU32(device, eventNotification);
            EXPECT_TRUE(seen == 0u || seen == 2u) << seen;
        }
        for (auto& reporter : reporters)
            reporter.join();
        ASSERT_EQ(delivered.load(), 1) << "round " << round;
        std::vector<uint8_t> record;
        ASSERT_EQ(NextEvent(event, record, 1000), GC_ERR_SUCCESS) << "round " << round;
        ExpectDeviceLostRecord(event, record);
        // A zero timeout checks whether a record is queued at this moment. A second record here
        // would mean Once was delivered twice.
        ASSERT_EQ(NextEvent(event, record, 0), GC_ERR_TIMEOUT) << "round " << round;
    }
    EXPECT_EQ(gentl()->DevClose(device), GC_ERR_SUCCESS);
}

// Here the notification cycles through Off, On and Once while 300 losses are reported, so the
// number of deliveries is not fixed. The test requires only that each delivery loseDevice reports
// reaches the consumer as exactly one record.
TEST_F(DeviceLostRace, EveryDeliveredLossReachesTheConsumer) {
    OpenInterface();
    DEV_HANDLE device = OpenDevice(kDevice2);
    EVENT_HANDLE event = nullptr;
    ASSERT_EQ(gentl()->GCRegisterEvent(device, EVENT_MODULE, &event), GC_ERR_SUCCESS);
    ArmDeviceLost(device, 1);

    constexpr int kReports = 300;
    std::atomic<bool> reporting{true};
    std::atomic<int> delivered{0};
    std::atomic<int> received{0};

    std::thread reporter([&] {
        for (int i = 0; i < kReports; ++i) {
            int32_t one = 0;
            EXPECT_EQ(loseDevice(kDevice2, &one), GC_ERR_SUCCESS);
            delivered += one;
        }
        // This is cleared only after the last report returns, so the consumer's exit condition
        // cannot become true while reports are still being made.
        reporting = false;
    });
    std::thread switcher([&] {
        uint32_t state = 0;
        while (reporting.load()) {
            WriteU32(device, eventNotification, state);
            ReadU32(device, eventNotification);
            state = (state + 1) % 3;  // Off, On, Once
        }
    });
    std::thread consumer([&] {
        std::vector<uint8_t> record;
        for (;;) {
            // A 20 ms timeout keeps the loop polling the flag. The consumer leaves only on a
            // timeout seen after reporting has ended, and any other error fails the test without
            // ending the loop.
            const GC_ERROR status = NextEvent(event, record, 20);
            if (status == GC_ERR_SUCCESS)
                ++received;
            else if (status == GC_ERR_TIMEOUT && !reporting.load())
                break;
            else if (status != GC_ERR_TIMEOUT)
                ADD_FAILURE() << "EventGetData returned " << status;
        }
    });
    reporter.join();
    switcher.join();
    consumer.join();
    EXPECT_EQ(received.load(), delivered.load());

    // inQueue starts at 1, so an EventGetInfo that leaves it unwritten fails the check for 0
    // below.
    INFO_DATATYPE type = 0;
    uint64_t inQueue = 1;
    size_t size = sizeof inQueue;
    EXPECT_EQ(gentl()->EventGetInfo(event, EVENT_NUM_IN_QUEUE, &type, &inQueue, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(inQueue, 0u);
    EXPECT_EQ(gentl()->DevClose(device), GC_ERR_SUCCESS);
}

}  // namespace
// Querying a buffer that is queued, and so may be filled at that moment, is legitimate:
// one thread grabs and queues again while another reads one buffer's fill state.
using BufferInfoRace = TestProducerSession;

// Two 4096-byte buffers cycle through 3000 frames. The main thread takes each new-buffer event and
// queues that buffer again, while the reader keeps asking the producer about buffer 0, which may
// be in the middle of being filled.
TEST_F(BufferInfoRace, QueryingAQueuedBufferWhileTheEngineFillsIt) {
    const auto& lib = gentl();
    OpenInterface();
    DEV_HANDLE device = OpenDevice(kDevice1);
    DS_HANDLE stream = nullptr;
    ASSERT_EQ(lib->DevOpenDataStream(device, "Stream0", &stream), GC_ERR_SUCCESS);
    BUFFER_HANDLE buffers[2] = {};
    for (auto& buffer : buffers) {
        ASSERT_EQ(lib->DSAllocAndAnnounceBuffer(stream, 4096, nullptr, &buffer), GC_ERR_SUCCESS);
        ASSERT_EQ(lib->DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
    }
    EVENT_HANDLE event = nullptr;
    ASSERT_EQ(lib->GCRegisterEvent(stream, EVENT_NEW_BUFFER, &event), GC_ERR_SUCCESS);
    constexpr uint64_t kFrames = 3000;
    ASSERT_EQ(lib->DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, kFrames), GC_ERR_SUCCESS);

    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            bool8_t fresh = 0;
            uint64_t frame = 0;
            INFO_DATATYPE type = 0;
            size_t size = sizeof fresh;
            EXPECT_EQ(lib->DSGetBufferInfo(stream, buffers[0], BUFFER_INFO_NEW_DATA, &type, &fresh, &size),
                      GC_ERR_SUCCESS);
            size = sizeof frame;
            const GC_ERROR status = lib->DSGetBufferInfo(stream, buffers[0], BUFFER_INFO_FRAMEID, &type, &frame, &size);
            // FRAMEID may answer NOT_AVAILABLE, which is accepted. A frame id it does return must
            // not exceed the number of frames requested.
            EXPECT_TRUE(status == GC_ERR_SUCCESS || status == GC_ERR_NOT_AVAILABLE) << status;
            if (status == GC_ERR_SUCCESS) {
                EXPECT_LE(frame, kFrames);
            }
        }
    });
    uint64_t delivered = 0;
    while (delivered < kFrames) {
        uint64_t data[2] = {};
        size_t size = sizeof data;
        // data[0] carries the filled buffer's handle as an integer. The 5 s timeout turns a
        // stalled acquisition into a failure instead of a hang.
        const GC_ERROR status = lib->EventGetData(event, data, &size, 5000);
        ASSERT_EQ(status, GC_ERR_SUCCESS) << "after " << delivered << " frames";
        ++delivered;
        // Queuing the buffer again keeps both buffers in circulation, so the engine has somewhere
        // to write each of the 3000 frames.
        ASSERT_EQ(lib->DSQueueBuffer(stream, reinterpret_cast<BUFFER_HANDLE>(static_cast<uintptr_t>(data[0]))),
                  GC_ERR_SUCCESS);
    }
    // done is set only after the last frame, so the reader's queries overlap the whole
    // acquisition.
    done = true;
    reader.join();
    EXPECT_EQ(lib->DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
}

}  // namespace test_producer_tests
