// Acquisition through the C API on ProducerTest.cti: the new-buffer event, start and stop,
// and the shutdown of an event while a consumer thread waits in EventGetData.
// scripts/tsan-test and scripts/asan-test run these under the sanitizers.
#include "TestPattern.h"
#include "TestProducerSession.h"
#include "support/BlockedThread.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace test_producer_tests {
namespace {

using Clock = std::chrono::steady_clock;

// Fixture built on TestProducerSession. The helpers all read the device, stream, event and buffers
// fields, so OpenStream (or equivalent setup, as in ClosingTheStreamWhileAThreadWaits) must run
// before any of them is used.
class Grab : public TestProducerSession {
protected:
    // The first device's stream with `count` buffers announced and queued and the
    // new-buffer event registered.
    void OpenStream(size_t count = 3) {
        OpenInterface();
        device = OpenDevice(kDevice1);
        ASSERT_EQ(gentl()->DevOpenDataStream(device, "Stream0", &stream), GC_ERR_SUCCESS);
        size_t payload = 0;
        INFO_DATATYPE type = 0;
        size_t size = sizeof payload;
        // Each buffer gets the stream's reported payload size, so one buffer holds one whole
        // frame.
        ASSERT_EQ(gentl()->DSGetInfo(stream, STREAM_INFO_PAYLOAD_SIZE, &type, &payload, &size), GC_ERR_SUCCESS);
        // assign resets the handles; the loop below fills each slot in place through the reference
        // passed to DSAllocAndAnnounceBuffer.
        buffers.assign(count, nullptr);
        for (auto& buffer : buffers) {
            ASSERT_EQ(gentl()->DSAllocAndAnnounceBuffer(stream, payload, nullptr, &buffer), GC_ERR_SUCCESS);
            ASSERT_EQ(gentl()->DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
        }
        // Only the event is set up here; each test decides whether and how to start acquisition.
        ASSERT_EQ(gentl()->GCRegisterEvent(stream, EVENT_NEW_BUFFER, &event), GC_ERR_SUCCESS);
    }

    // Waits for one buffer; checks its pattern and queues it again.
    GC_ERROR GrabOne(uint64_t timeoutMs, uint64_t* frameId = nullptr) {
        // New-buffer event data is 16 bytes, two 64-bit words; the first carries the buffer
        // handle, as EventInformation checks against buffers[0].
        uint64_t data[2] = {};
        size_t size = sizeof data;
        // A timeout or abort is handed straight back to the caller without touching any buffer.
        const GC_ERROR status = gentl()->EventGetData(event, data, &size, timeoutMs);
        if (status != GC_ERR_SUCCESS)
            return status;
        EXPECT_EQ(size, 16u);
        // The handle travels as an integer in the event data; going through uintptr_t turns the
        // 64-bit word back into a pointer.
        auto* buffer = reinterpret_cast<BUFFER_HANDLE>(static_cast<uintptr_t>(data[0]));
        const uint64_t id = BufferU64(buffer, BUFFER_INFO_FRAMEID);
        void* base = nullptr;
        INFO_DATATYPE type = 0;
        size = sizeof base;
        EXPECT_EQ(gentl()->DSGetBufferInfo(stream, buffer, BUFFER_INFO_BASE, &type, &base, &size), GC_ERR_SUCCESS);
        // Only the filled bytes are checked, against the frame id, so a buffer holding another
        // frame's data fails with that frame's number.
        EXPECT_TRUE(test_pattern::Check(static_cast<const uint8_t*>(base),
                                        static_cast<size_t>(BufferU64(buffer, BUFFER_INFO_SIZE_FILLED)), id))
            << "frame " << id;
        // Requeueing keeps the small pool cycling: with 3 buffers, 20 frames need each buffer to
        // be reused about seven times.
        EXPECT_EQ(gentl()->DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
        if (frameId)
            *frameId = id;
        return status;
    }

    // A failed query is recorded as a non-fatal expectation and yields 0.
    uint64_t BufferU64(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command) {
        uint64_t value = 0;
        INFO_DATATYPE type = 0;
        size_t size = sizeof value;
        EXPECT_EQ(gentl()->DSGetBufferInfo(stream, buffer, command, &type, &value, &size), GC_ERR_SUCCESS);
        return value;
    }

    bool IsGrabbing() {
        // STREAM_INFO_IS_GRABBING is read into a bool8_t, so size reports that type's width rather
        // than bool's.
        bool8_t grabbing = 0;
        INFO_DATATYPE type = 0;
        size_t size = sizeof grabbing;
        EXPECT_EQ(gentl()->DSGetInfo(stream, STREAM_INFO_IS_GRABBING, &type, &grabbing, &size), GC_ERR_SUCCESS);
        return grabbing != 0;
    }

    uint64_t EventU64(EVENT_INFO_CMD command) {
        uint64_t value = 0;
        INFO_DATATYPE type = 0;
        size_t size = sizeof value;
        EXPECT_EQ(gentl()->EventGetInfo(event, command, &type, &value, &size), GC_ERR_SUCCESS);
        return value;
    }

    DEV_HANDLE device = nullptr;
    DS_HANDLE stream = nullptr;
    EVENT_HANDLE event = nullptr;
    std::vector<BUFFER_HANDLE> buffers;
};

// The requested count ends delivery but not the grabbing state: the stream stays grabbing until
// DSStopAcquisition, so a second start is refused while a stop is accepted once.
TEST_F(Grab, StopsAutomaticallyAfterTheRequestedCount) {
    OpenStream();
    ASSERT_EQ(gentl()->DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, 20), GC_ERR_SUCCESS);
    uint64_t previous = 0;
    for (int i = 0; i < 20; ++i) {
        uint64_t frameId = 0;
        ASSERT_EQ(GrabOne(5000, &frameId), GC_ERR_SUCCESS) << i;
        // previous starts at 0, so the first frame id must be 1 and each later one exactly one
        // higher.
        EXPECT_EQ(frameId, previous + 1) << "no frame lost";
        previous = frameId;
    }
    // With 20 delivered and the engine done, no 21st frame arrives within 100 ms.
    EXPECT_EQ(GrabOne(100), GC_ERR_TIMEOUT) << "the engine stopped after 20";
    EXPECT_TRUE(IsGrabbing()) << "until DSStopAcquisition";
    // EVENT_NUM_FIRED counts the data handed out by EventGetData, 20 here.
    EXPECT_EQ(EventU64(EVENT_NUM_FIRED), 20u);
    EXPECT_EQ(gentl()->DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, 1), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(gentl()->DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_FALSE(IsGrabbing());
    // A stop on a stream that is no longer grabbing is refused like a second start.
    EXPECT_EQ(gentl()->DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_RESOURCE_IN_USE);
    ASSERT_EQ(gentl()->DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS)
        << "starts again with the buffers that went back to the input queue";
    EXPECT_EQ(GrabOne(5000), GC_ERR_SUCCESS);
}

TEST_F(Grab, TimeOutAnswers1011) {
    OpenStream();
    // The stream is never started, so nothing can arrive and the call must run out its full
    // time-out.
    const auto start = Clock::now();
    EXPECT_EQ(GrabOne(50), GC_ERR_TIMEOUT);
    // The 45 ms floor leaves 5 ms of slack under the 50 ms time-out for clock granularity.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(45));
    // Pins the numeric value of the status, as the test name states.
    EXPECT_EQ(GC_ERR_TIMEOUT, -1011);
}

TEST_F(Grab, EventKillWakesAWaiter) {
    OpenStream();
    test_support::BlockedThread waiting;
    auto waiter = std::async(std::launch::async, [&] {
        waiting.Publish();
        return GrabOne(GENTL_INFINITE);
    });
    // The kill is sent only once the helper reports the waiter inside its wait, so the test covers
    // waking a blocked call.
    ASSERT_TRUE(waiting.WaitUntilInPoll());
    EXPECT_EQ(gentl()->EventKill(event), GC_ERR_SUCCESS);
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // GrabOne returns the abort status unchanged, since it only handles buffers on success.
    EXPECT_EQ(waiter.get(), GC_ERR_ABORT);
}

class StopFlags : public Grab, public ::testing::WithParamInterface<ACQ_STOP_FLAGS> {};

// Runs once per stop flag listed in the instantiation below.
TEST_P(StopFlags, StopEndsTheEngineAndKeepsDeliveredBuffers) {
    OpenStream(4);
    ASSERT_EQ(gentl()->DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(GrabOne(5000), GC_ERR_SUCCESS);
    // 2 is a flag value the producer does not implement; the call must fail and leave the engine
    // running.
    EXPECT_EQ(gentl()->DSStopAcquisition(stream, 2), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_TRUE(IsGrabbing()) << "an unknown flag stops nothing";
    ASSERT_EQ(gentl()->DSStopAcquisition(stream, GetParam()), GC_ERR_SUCCESS);
    EXPECT_FALSE(IsGrabbing());
    // Whatever was finished before the stop is still delivered, then nothing more comes.
    int after = 0;
    // Each call waits up to 200 ms, so the loop ends at the first time-out after the last pending
    // frame.
    while (GrabOne(200) == GC_ERR_SUCCESS)
        ++after;
    // At most 4 frames can still be pending because only 4 buffers were announced.
    EXPECT_LE(after, 4);
    // A zero time-out polls once, confirming nothing more is queued.
    EXPECT_EQ(GrabOne(0), GC_ERR_TIMEOUT);
}

INSTANTIATE_TEST_SUITE_P(DefaultAndKill, StopFlags, ::testing::Values(ACQ_STOP_FLAGS_DEFAULT, ACQ_STOP_FLAGS_KILL));

TEST_F(Grab, SizeQueryConsumesNoFrame) {
    OpenStream(1);
    ASSERT_EQ(gentl()->DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    size_t size = 0;
    // A null data pointer makes EventGetData only report the needed size, 16 bytes.
    ASSERT_EQ(gentl()->EventGetData(event, nullptr, &size, 5000), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(EventU64(EVENT_NUM_FIRED), 0u) << "nothing handed out";
    size_t waiting = 0;
    INFO_DATATYPE type = 0;
    size_t infoSize = sizeof waiting;
    ASSERT_EQ(gentl()->EventGetInfo(event, EVENT_NUM_IN_QUEUE, &type, &waiting, &infoSize), GC_ERR_SUCCESS);
    // The size query left the finished buffer queued on the event.
    EXPECT_EQ(waiting, 1u) << "the buffer still waits";
    uint64_t frameId = 0;
    // Time-out 0 suffices since the buffer is already waiting.
    ASSERT_EQ(GrabOne(0, &frameId), GC_ERR_SUCCESS);
    EXPECT_EQ(frameId, 1u);
    EXPECT_EQ(EventU64(EVENT_NUM_FIRED), 1u);
}

TEST_F(Grab, EventInformation) {
    OpenStream(1);
    INFO_DATATYPE type = 0;
    int32_t eventType = 0;
    size_t size = sizeof eventType;
    ASSERT_EQ(gentl()->EventGetInfo(event, EVENT_EVENT_TYPE, &type, &eventType, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(eventType, EVENT_NEW_BUFFER);
    size_t sizeMax = 0;
    size = sizeof sizeMax;
    ASSERT_EQ(gentl()->EventGetInfo(event, EVENT_SIZE_MAX, &type, &sizeMax, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(sizeMax, 16u);

    // A count of 1 with one buffer delivers exactly buffers[0].
    ASSERT_EQ(gentl()->DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, 1), GC_ERR_SUCCESS);
    uint64_t data[2] = {};
    size = sizeof data;
    ASSERT_EQ(gentl()->EventGetData(event, data, &size, 5000), GC_ERR_SUCCESS);
    EXPECT_EQ(data[0], reinterpret_cast<uintptr_t>(buffers[0]));
    void* id = nullptr;
    size = sizeof id;
    // EventGetDataInfo parses the raw 16 bytes back into the buffer pointer and reports it as
    // INFO_DATATYPE_PTR.
    ASSERT_EQ(gentl()->EventGetDataInfo(event, data, 16, EVENT_DATA_ID, &type, &id, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(type, INFO_DATATYPE_PTR);
    EXPECT_EQ(id, buffers[0]);
    // These two queries pass fewer than 16 bytes of data and are expected to be rejected as
    // invalid parameters.
    EXPECT_EQ(gentl()->EventGetDataInfo(event, data, 8, EVENT_DATA_VALUE, &type, &id, &size),
              GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(gentl()->EventGetDataInfo(event, data, 4, EVENT_DATA_ID, &type, &id, &size), GC_ERR_INVALID_PARAMETER);
}

TEST_F(Grab, UnregisterWakesAWaiterAndAllowsANewRegistration) {
    OpenStream();
    test_support::BlockedThread waiting;
    auto waiter = std::async(std::launch::async, [&] {
        waiting.Publish();
        return GrabOne(GENTL_INFINITE);
    });
    ASSERT_TRUE(waiting.WaitUntilInPoll());
    // Kept to show that re-registering yields a different handle.
    const EVENT_HANDLE old = event;
    ASSERT_EQ(gentl()->GCUnregisterEvent(stream, EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(waiter.get(), GC_ERR_ABORT);
    // Once unregistered, the event type is no longer set up on the stream, so a second unregister
    // fails.
    EXPECT_EQ(gentl()->GCUnregisterEvent(stream, EVENT_NEW_BUFFER), GC_ERR_NOT_INITIALIZED);
    ASSERT_EQ(gentl()->GCRegisterEvent(stream, EVENT_NEW_BUFFER, &event), GC_ERR_SUCCESS);
    EXPECT_NE(event, old);
    // Only one registration per event type: a second one on the same stream is refused.
    EXPECT_EQ(gentl()->GCRegisterEvent(stream, EVENT_NEW_BUFFER, &event), GC_ERR_RESOURCE_IN_USE);
}

// The waiter may be anywhere in EventGetData when the stream goes: in poll, between poll
// and the stream, or inside the delivery. It must come back with a status, never touch
// the freed stream or a closed descriptor. Many rounds, with frames flowing or not.
// Waiters queue behind one another, but each call keeps its own time-out: the time spent
// waiting for the waiter ahead counts against it.
TEST_F(Grab, EachOfTwoWaitersReturnsByItsOwnDeadline) {
    OpenStream();  // never started: no buffer arrives
    constexpr auto kTimeout = std::chrono::milliseconds(300);
    constexpr auto kMargin = std::chrono::milliseconds(150);
    // Each waiter times its own call, so its elapsed time includes any time spent queued behind
    // the other.
    const auto wait = [&] {
        const auto start = Clock::now();
        uint64_t data[2] = {};
        size_t size = sizeof data;
        EXPECT_EQ(gentl()->EventGetData(event, data, &size, kTimeout.count()), GC_ERR_TIMEOUT);
        return Clock::now() - start;
    };
    auto first = std::async(std::launch::async, wait);
    // The 20 ms head start puts the first waiter in front; the second's 300 ms deadline still runs
    // from its own call.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the first one take the lead
    const auto second = wait();
    // Below 450 ms: a second waiter whose clock started only after the first left would take about
    // 580 ms and fail here.
    EXPECT_LT(second, kTimeout + kMargin) << "the second waiter overran its time-out";
    EXPECT_LT(first.get(), kTimeout + kMargin);
    // At least 295 ms shows the second waiter was not released early when the first returned.
    EXPECT_GE(second, kTimeout - std::chrono::milliseconds(5));
}

TEST_F(Grab, ClosingTheStreamWhileAThreadWaits) {
    OpenInterface();
    device = OpenDevice(kDevice1);
    // 200 rounds on one device, each with a fresh stream and event, so the close lands at many
    // points of the waiter's call.
    for (int round = 0; round < 200; ++round) {
        ASSERT_EQ(gentl()->DevOpenDataStream(device, "Stream0", &stream), GC_ERR_SUCCESS);
        BUFFER_HANDLE buffer = nullptr;
        for (int i = 0; i < 2; ++i) {
            // A fixed 4096-byte size; the payload size is not queried in this test.
            ASSERT_EQ(gentl()->DSAllocAndAnnounceBuffer(stream, 4096, nullptr, &buffer), GC_ERR_SUCCESS);
            ASSERT_EQ(gentl()->DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
        }
        ASSERT_EQ(gentl()->GCRegisterEvent(stream, EVENT_NEW_BUFFER, &event), GC_ERR_SUCCESS);
        // Even rounds acquire, so frames flow during the close; odd rounds close a stream with no
        // frames.
        const bool acquiring = round % 2 == 0;
        if (acquiring) {
            ASSERT_EQ(gentl()->DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
        }
        std::atomic<bool> waiting{false};
        // The handles are captured by value so the next round's reassignment of event and stream
        // cannot change what this thread uses.
        auto waiter = std::async(std::launch::async, [&, localEvent = event, localStream = stream] {
            GC_ERROR status = GC_ERR_SUCCESS;
            // Each delivered buffer is requeued and the loop goes on, so only an error status,
            // caused by the close, ends the thread.
            while (status == GC_ERR_SUCCESS) {
                uint64_t data[2] = {};
                size_t size = sizeof data;
                // Set before every call, it tells the main thread the waiter is about to wait, not
                // that it is already blocked.
                waiting = true;
                status = gentl()->EventGetData(localEvent, data, &size, GENTL_INFINITE);
                if (status == GC_ERR_SUCCESS)
                    gentl()->DSQueueBuffer(localStream, reinterpret_cast<BUFFER_HANDLE>(data[0]));
            }
            return status;
        });
        while (!waiting.load())
            std::this_thread::yield();
        // Rounds with round % 4 below 2 sleep 200 × (round % 7) µs before closing; round 5 sleeps
        // 1000 µs, round 7 none; the rest close at once.
        if (round % 4 < 2)
            std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 7)));
        ASSERT_EQ(gentl()->DSClose(stream), GC_ERR_SUCCESS);
        ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "round " << round;
        const GC_ERROR status = waiter.get();
        // The status depends on where the waiter was when the stream went, so any of these three
        // counts as a clean return.
        EXPECT_TRUE(status == GC_ERR_ABORT || status == GC_ERR_INVALID_HANDLE || status == GC_ERR_NOT_INITIALIZED)
            << "round " << round << ": " << status;
        size_t size = 16;
        uint64_t data[2];
        // Closing the stream also removed its event, so the old handle is refused even with a zero
        // time-out.
        EXPECT_EQ(gentl()->EventGetData(event, data, &size, 0), GC_ERR_INVALID_HANDLE) << "unregistered";
    }
    // The device is closed once, after all rounds have closed their streams.
    EXPECT_EQ(gentl()->DevClose(device), GC_ERR_SUCCESS);
}

}  // namespace
}  // namespace test_producer_tests
