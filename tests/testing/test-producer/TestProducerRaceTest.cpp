// The device-lost path under contention, through the C API on ProducerTest.cti: the
// removal path reads and resets the notification state on its own threads, without
// the module lock, while the consumer writes and reads EventNotification through the
// port and waits for events. scripts/tsan-test runs these under ThreadSanitizer.
#include "TestProducerSession.h"

#include <atomic>
#include <thread>
#include <vector>

namespace test_producer_tests {
namespace {

using DeviceLostRace = DeviceLostFixture;

TEST_F(DeviceLostRace, OnceIsDeliveredOnceWhateverTheReporters) {
    OpenInterface();
    DEV_HANDLE device = OpenDevice(kDevice1);
    EVENT_HANDLE event = nullptr;
    ASSERT_EQ(gentl()->GCRegisterEvent(device, EVENT_MODULE, &event), GC_ERR_SUCCESS);
    ArmDeviceLost(device, 0);

    constexpr int kRounds = 100;
    constexpr int kReporters = 3;
    for (int round = 0; round < kRounds; ++round) {
        WriteU32(device, eventNotification, 2);  // Once
        std::atomic<bool> go{false};
        std::atomic<int> delivered{0};
        std::vector<std::thread> reporters;
        for (int i = 0; i < kReporters; ++i)
            reporters.emplace_back([&] {
                while (!go.load()) {
                }
                int32_t one = 0;
                EXPECT_EQ(loseDevice(kDevice1, &one), GC_ERR_SUCCESS);
                delivered += one;
            });
        go = true;
        // The consumer reads the state meanwhile, through the port under the module lock.
        for (int i = 0; i < 3; ++i) {
            const uint32_t seen = ReadU32(device, eventNotification);
            EXPECT_TRUE(seen == 0u || seen == 2u) << seen;
        }
        for (auto& reporter : reporters)
            reporter.join();
        ASSERT_EQ(delivered.load(), 1) << "round " << round;
        std::vector<uint8_t> record;
        ASSERT_EQ(NextEvent(event, record, 1000), GC_ERR_SUCCESS) << "round " << round;
        ExpectDeviceLostRecord(event, record);
        ASSERT_EQ(NextEvent(event, record, 0), GC_ERR_TIMEOUT) << "round " << round;
    }
    EXPECT_EQ(gentl()->DevClose(device), GC_ERR_SUCCESS);
}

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

    INFO_DATATYPE type = 0;
    uint64_t inQueue = 1;
    size_t size = sizeof inQueue;
    EXPECT_EQ(gentl()->EventGetInfo(event, EVENT_NUM_IN_QUEUE, &type, &inQueue, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(inQueue, 0u);
    EXPECT_EQ(gentl()->DevClose(device), GC_ERR_SUCCESS);
}

}  // namespace
}  // namespace test_producer_tests
