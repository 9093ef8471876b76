/*
 * Tests the module event that queues pushed records and hands them out through GetData, along with
 * the signal pipe under it, the default event base that waits on wait objects, and the slot that
 * registers such an event in the handle registry. Most tests build an event with MakeEvent, push
 * entries, and read them back with Take or GetData. They then check status codes, the record
 * fields reported by GetDataInfo, and the counters reported by GetInfo. Waiting tests start a
 * second thread with std::async and use BlockedThread to learn when it sits in its poll; only then
 * does the main thread push, kill or shut down. Tests that add handles to the process-wide
 * HandleRegistry clear it before they end.
 */
#include "framework/NodemapDeliveredEvent.h"

#include "api/HandleRegistry.h"
#include "framework/ModuleEventSlot.h"
#include "framework/SignalPipe.h"
#include "support/BlockedThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// GetData can only wait once the signal pipe exists, so every event gets one here. The default
// payload limit of 12 bytes is what InfoAndPayloadLimit checks against.
std::shared_ptr<CNodemapDeliveredEvent> MakeEvent(uint64_t maximumPayload = 12) {
    auto event = std::make_shared<CNodemapDeliveredEvent>(maximumPayload);
    EXPECT_EQ(event->CreateSignalPipe(), GC_ERR_SUCCESS);
    return event;
}

// Elapsed wall time in milliseconds. Waiting tests use it only as a loose upper bound, never as an
// exact figure.
long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Takes one record with timeout 0. On success the vector is cut to the size GetData wrote back; on
// any other status it is emptied, so callers check only the status. 64 bytes exceeds any record
// here: 8 header bytes plus at most 12 payload bytes.
std::vector<uint8_t> Take(CNodemapDeliveredEvent& event, GC_ERROR expected = GC_ERR_SUCCESS) {
    std::vector<uint8_t> record(64);
    size_t size = record.size();
    EXPECT_EQ(event.GetData(record.data(), &size, 0), expected);
    record.resize(expected == GC_ERR_SUCCESS ? size : 0);
    return record;
}

// With FD_CLOEXEC set on both ends, the pipe is not inherited by a program started through exec.
TEST(SignalPipe, EndsAreClosedInStartedPrograms) {
    SignalPipe pipe;
    ASSERT_TRUE(pipe.Create());
    for (const int end : {pipe.ReadEnd(), pipe.WriteEnd()})
        EXPECT_TRUE(fcntl(end, F_GETFD) & FD_CLOEXEC) << end;
}

// A bare CDefaultEvent over pipes the test owns, with data that the test hands out.
class PipeEvent : public CDefaultEvent {
public:
    GC_ERROR GetInfo(EVENT_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetDataInfo(const void*, size_t, EVENT_DATA_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    GC_ERROR Flush() override { return GC_ERR_SUCCESS; }
    // Counts its calls and reports an empty record. A test can therefore see whether GetData got
    // as far as reading event data.
    GC_ERROR ReadEventData(void*, size_t* piSize) override {
        ++reads;
        *piSize = 0;
        return GC_ERR_SUCCESS;
    }
    int reads = 0;
};

// A 4-byte payload gives a 12-byte record: 8 bytes before the payload plus the 4 payload bytes.
TEST(NodemapDeliveredEvent, PushAndDeliverARecord) {
    auto event = MakeEvent();
    const uint32_t value = 0x1234;
    event->Push(0x1234, &value, sizeof value);
    const auto record = Take(*event);
    ASSERT_EQ(record.size(), 12u);

    INFO_DATATYPE type = 0;
    char id[16] = {};
    size_t size = sizeof id;
    // The ID comes back as hexadecimal text, so 0x1234 gives "1234", and size 5 includes the
    // terminating NUL.
    ASSERT_EQ(event->GetDataInfo(record.data(), record.size(), EVENT_DATA_ID, &type, id, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(type, INFO_DATATYPE_STRING);
    EXPECT_STREQ(id, "1234");
    EXPECT_EQ(size, 5u);

    uint64_t numeric = 0;
    size = sizeof numeric;
    ASSERT_EQ(event->GetDataInfo(record.data(), record.size(), EVENT_DATA_NUMID, &type, &numeric, &size),
              GC_ERR_SUCCESS);
    EXPECT_EQ(type, INFO_DATATYPE_UINT64);
    EXPECT_EQ(numeric, 4660u);

    uint32_t payload = 0;
    // With a null buffer the call is a size query and reports the payload length, 4.
    size = 0;
    EXPECT_EQ(event->GetDataInfo(record.data(), record.size(), EVENT_DATA_VALUE, &type, nullptr, &size),
              GC_ERR_SUCCESS);
    EXPECT_EQ(size, 4u);
    // A size of 3 is one byte short of the 4-byte payload, so the call is refused.
    size = 3;
    EXPECT_EQ(event->GetDataInfo(record.data(), record.size(), EVENT_DATA_VALUE, &type, &payload, &size),
              GC_ERR_BUFFER_TOO_SMALL);
    size = 4;
    ASSERT_EQ(event->GetDataInfo(record.data(), record.size(), EVENT_DATA_VALUE, &type, &payload, &size),
              GC_ERR_SUCCESS);
    EXPECT_EQ(type, INFO_DATATYPE_BUFFER);
    EXPECT_EQ(payload, 0x1234u);

    // A record with a changed first byte is rejected as an invalid buffer. A 7-byte record,
    // shorter than the 8 bytes before any payload, is rejected as an invalid parameter instead.
    auto altered = record;
    altered[0] ^= 0xFF;
    EXPECT_EQ(event->GetDataInfo(altered.data(), altered.size(), EVENT_DATA_ID, &type, id, &size),
              GC_ERR_INVALID_BUFFER);
    EXPECT_EQ(event->GetDataInfo(record.data(), 7, EVENT_DATA_ID, &type, id, &size), GC_ERR_INVALID_PARAMETER);
}

TEST(NodemapDeliveredEvent, NegativeIdsAndUnknownCommands) {
    auto event = MakeEvent();
    event->Push(-2, nullptr, 0);
    const auto record = Take(*event);
    // A record with no payload is just the 8 leading bytes.
    ASSERT_EQ(record.size(), 8u);
    INFO_DATATYPE type = 0;
    char id[16] = {};
    size_t size = sizeof id;
    ASSERT_EQ(event->GetDataInfo(record.data(), record.size(), EVENT_DATA_ID, &type, id, &size), GC_ERR_SUCCESS);
    // -2 appears as eight hex digits, so the ID is shown as a 32-bit value.
    EXPECT_STREQ(id, "fffffffe");
    uint64_t numeric = 0;
    size = sizeof numeric;
    ASSERT_EQ(event->GetDataInfo(record.data(), record.size(), EVENT_DATA_NUMID, &type, &numeric, &size),
              GC_ERR_SUCCESS);
    EXPECT_EQ(numeric, 0xFFFFFFFFFFFFFFFEull) << "widened with its sign";
    size = sizeof numeric;
    // For the unknown command 99, the type is reported as UNKNOWN and the size is set to 0.
    EXPECT_EQ(event->GetDataInfo(record.data(), record.size(), 99, &type, &numeric, &size), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(type, INFO_DATATYPE_UNKNOWN);
    EXPECT_EQ(size, 0u);
}

// With a 12-byte limit, a 13-byte push adds no entry at all. The 12-byte and 4-byte pushes after
// it are both queued.
TEST(NodemapDeliveredEvent, InfoAndPayloadLimit) {
    auto event = MakeEvent(12);
    const uint8_t big[13] = {};
    event->Push(1, big, 13);
    INFO_DATATYPE type = 0;
    uint64_t value = 0;
    size_t size = sizeof value;
    ASSERT_EQ(event->GetInfo(EVENT_NUM_IN_QUEUE, &type, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(value, 0u) << "13 bytes are dropped";
    event->Push(1, big, 12);
    event->Push(2, big, 4);
    size = sizeof value;
    ASSERT_EQ(event->GetInfo(EVENT_NUM_IN_QUEUE, &type, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(type, INFO_DATATYPE_UINT64);
    EXPECT_EQ(value, 2u);
    int32_t eventType = 0;
    size = sizeof eventType;
    ASSERT_EQ(event->GetInfo(EVENT_EVENT_TYPE, &type, &eventType, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(eventType, EVENT_MODULE);
    size_t sizeMax = 0;
    size = sizeof sizeMax;
    ASSERT_EQ(event->GetInfo(EVENT_SIZE_MAX, &type, &sizeMax, &size), GC_ERR_SUCCESS);
    // 20 is the 8 leading record bytes plus the 12-byte payload limit. EVENT_INFO_DATA_SIZE_MAX
    // below reports the limit alone.
    EXPECT_EQ(sizeMax, 20u);
    size = sizeof sizeMax;
    ASSERT_EQ(event->GetInfo(EVENT_INFO_DATA_SIZE_MAX, &type, &sizeMax, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(sizeMax, 12u);

    size_t recordSize = 0;
    ASSERT_EQ(event->GetData(nullptr, &recordSize, 0), GC_ERR_SUCCESS) << "a size query";
    Take(*event);
    Take(*event);
    size = sizeof value;
    ASSERT_EQ(event->GetInfo(EVENT_NUM_FIRED, &type, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(value, 2u) << "two entries handed out, each counted once; the size query fires nothing";
    size = sizeof value;
    EXPECT_EQ(event->GetInfo(static_cast<EVENT_INFO_CMD>(77), &type, &value, &size), GC_ERR_NOT_IMPLEMENTED);
}

// The size query and the too-small read both leave the entry queued. Only the read with 12 bytes
// removes it.
TEST(NodemapDeliveredEvent, SizeQueryKeepsTheEntry) {
    auto event = MakeEvent();
    event->Push(5, "abcd", 4);
    size_t size = 0;
    EXPECT_EQ(event->GetData(nullptr, &size, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 12u);
    size = 11;
    uint8_t record[12];
    EXPECT_EQ(event->GetData(record, &size, 0), GC_ERR_BUFFER_TOO_SMALL);
    // A refused read keeps the size the caller passed in.
    EXPECT_EQ(size, 11u);
    size = 12;
    EXPECT_EQ(event->GetData(record, &size, 0), GC_ERR_SUCCESS);
    // The payload starts at offset 8, after the leading record bytes.
    EXPECT_EQ(std::memcmp(record + 8, "abcd", 4), 0);
    EXPECT_EQ(event->GetData(record, &size, 0), GC_ERR_TIMEOUT) << "the pipe is lowered with the last entry";
}

// Flush empties the queue but keeps the signal pipe. Creating the pipe a second time therefore
// reports it as in use.
TEST(NodemapDeliveredEvent, FlushDiscardsEntries) {
    auto event = MakeEvent();
    event->Push(1, nullptr, 0);
    event->Push(2, nullptr, 0);
    EXPECT_EQ(event->Flush(), GC_ERR_SUCCESS);
    Take(*event, GC_ERR_TIMEOUT);
    EXPECT_EQ(event->CreateSignalPipe(), GC_ERR_RESOURCE_IN_USE);
}

// Without a signal pipe, GetData and Kill report NOT_INITIALIZED. For a bare event with an empty
// wait-object list, Kill and GetData each fail with their own status.
TEST(DefaultEvent, NotInstalledAnswersNotInitialized) {
    CNodemapDeliveredEvent event(12);
    size_t size = 0;
    EXPECT_EQ(event.GetData(nullptr, &size, 0), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(event.Kill(), GC_ERR_NOT_INITIALIZED);
    PipeEvent bare;
    ASSERT_EQ(bare.SetWaitObjects(nullptr, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(bare.Kill(), GC_ERR_NOT_IMPLEMENTED) << "no wait objects";
    EXPECT_EQ(bare.GetData(nullptr, &size, 0), GC_ERR_ERROR) << "no data pipe";
}

// Each Kill queues its own abort, so two kills give two ABORT results before the event times out.
TEST(DefaultEvent, KillsAreCounted) {
    auto event = MakeEvent();
    EXPECT_EQ(event->Kill(), GC_ERR_SUCCESS);
    EXPECT_EQ(event->Kill(), GC_ERR_SUCCESS);
    Take(*event, GC_ERR_ABORT);
    Take(*event, GC_ERR_ABORT);
    Take(*event, GC_ERR_TIMEOUT);
}

// A pending abort is reported before the ready entry.
TEST(DefaultEvent, AbortWinsOverReadyData) {
    auto event = MakeEvent();
    event->Push(1, nullptr, 0);
    EXPECT_EQ(event->Kill(), GC_ERR_SUCCESS);
    Take(*event, GC_ERR_ABORT);
    EXPECT_EQ(Take(*event).size(), 8u) << "the data stays for the next call";
}

// A zero timeout returns at once; 100 ms is only a loose bound.
TEST(DefaultEvent, TimeoutZeroDoesNotWait) {
    auto event = MakeEvent();
    const auto start = Clock::now();
    Take(*event, GC_ERR_TIMEOUT);
    EXPECT_LT(MillisecondsSince(start), 100);
}

// The push happens only after the waiter is known to be blocked, so the infinite wait must end
// because data arrives.
TEST(DefaultEvent, InfiniteWaitEndsWithData) {
    auto event = MakeEvent();
    test_support::BlockedThread waiting;
    auto waiter = std::async(std::launch::async, [&] {
        uint8_t record[16];
        size_t size = sizeof record;
        waiting.Publish();
        return event->GetData(record, &size, GENTL_INFINITE);
    });
    ASSERT_TRUE(waiting.WaitUntilInPoll());
    event->Push(3, nullptr, 0);
    EXPECT_EQ(waiter.get(), GC_ERR_SUCCESS);
}

// The 10-second timeout is far longer than the test, so an ABORT result shows that Kill woke the
// waiter.
TEST(DefaultEvent, KillWakesAWaiter) {
    auto event = MakeEvent();
    test_support::BlockedThread waiting;
    auto waiter = std::async(std::launch::async, [&] {
        size_t size = 0;
        waiting.Publish();
        return event->GetData(nullptr, &size, 10000);
    });
    ASSERT_TRUE(waiting.WaitUntilInPoll());
    EXPECT_EQ(event->Kill(), GC_ERR_SUCCESS);
    EXPECT_EQ(waiter.get(), GC_ERR_ABORT);
}

// The first waiter holds the get lock. A second caller with a 10 ms timeout gets TIMEOUT well
// before the first waiter's 10 seconds run out, and Kill then releases the first.
TEST(DefaultEvent, SecondWaiterTimesOutOnTheGetLock) {
    auto event = MakeEvent();
    test_support::BlockedThread waiting;
    auto first = std::async(std::launch::async, [&] {
        size_t size = 0;
        waiting.Publish();
        return event->GetData(nullptr, &size, 10000);
    });
    ASSERT_TRUE(waiting.WaitUntilInPoll());
    const auto start = Clock::now();
    size_t size = 0;
    EXPECT_EQ(event->GetData(nullptr, &size, 10), GC_ERR_TIMEOUT);
    EXPECT_LT(MillisecondsSince(start), 1000);
    event->Kill();
    EXPECT_EQ(first.get(), GC_ERR_ABORT);
}

TEST(DefaultEvent, DataPipesAreDuplicatesOfTheSourcePipes) {
    SignalPipe source;
    ASSERT_TRUE(source.Create());
    PipeEvent event;
    // The null first entry stands for an absent wait object. Only the second entry, source, can
    // signal.
    const SignalPipe* const list[] = {nullptr, &source};
    ASSERT_EQ(event.SetWaitObjects(list, 2), GC_ERR_SUCCESS);
    size_t size = 0;
    EXPECT_EQ(event.GetData(nullptr, &size, 0), GC_ERR_TIMEOUT) << "an absent entry never signals";
    source.Raise();
    EXPECT_EQ(event.GetData(nullptr, &size, 0), GC_ERR_SUCCESS);
    // One raise leads to exactly one ReadEventData call.
    EXPECT_EQ(event.reads, 1);
    EXPECT_TRUE(source.IsRaised()) << "the event never reads a data pipe";
}

// Shutdown has to wake an infinite waiter with ABORT, remove the event's handle from the registry,
// and leave the event uninitialized. All of this must finish within 3 seconds.
TEST(DefaultEvent, ShutdownAbortsAWaiterAndUnregisters) {
    auto event = MakeEvent();
    const GenTLHandle handle = HandleRegistry::Instance().AddEvent(event);
    event->SetHandle(handle);
    test_support::BlockedThread waiting;
    auto waiter = std::async(std::launch::async, [&] {
        size_t size = 0;
        waiting.Publish();
        return event->GetData(nullptr, &size, GENTL_INFINITE);
    });
    ASSERT_TRUE(waiting.WaitUntilInPoll());
    const auto start = Clock::now();
    event->Shutdown();
    const long long took = MillisecondsSince(start);
    EXPECT_EQ(waiter.get(), GC_ERR_ABORT);
    EXPECT_LT(took, 3000);
    EXPECT_EQ(HandleRegistry::Instance().FindEvent(handle), nullptr);
    size_t size = 0;
    EXPECT_EQ(event->GetData(nullptr, &size, 0), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(event->Kill(), GC_ERR_NOT_INITIALIZED);
    HandleRegistry::Clear();
}

// Before Register, Push returns false and Unregister fails. After Register, the handle carries the
// event tag and resolves to a working event. After Unregister, that event object is uninitialized,
// and the slot can register again.
TEST(ModuleEventSlot, RegisterPushUnregister) {
    CModuleEventSlot slot;
    EXPECT_FALSE(slot.IsRegistered());
    EXPECT_FALSE(slot.Push(1, nullptr, 0));
    EXPECT_EQ(slot.Unregister(), GC_ERR_INVALID_PARAMETER);
    EVENT_HANDLE handle = nullptr;
    ASSERT_EQ(slot.Register(&handle), GC_ERR_SUCCESS);
    EXPECT_EQ(HandleTagOf(HandleFromPointer(handle)), HANDLE_TAG_EVENT);
    EXPECT_TRUE(slot.IsRegistered());
    EXPECT_TRUE(slot.Push(1, nullptr, 0));
    auto event = HandleRegistry::Instance().FindEvent(HandleFromPointer(handle));
    ASSERT_NE(event, nullptr);
    size_t size = 0;
    EXPECT_EQ(event->GetData(nullptr, &size, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(slot.Unregister(), GC_ERR_SUCCESS);
    EXPECT_EQ(HandleRegistry::Instance().FindEvent(HandleFromPointer(handle)), nullptr);
    EXPECT_EQ(event->GetData(nullptr, &size, 0), GC_ERR_NOT_INITIALIZED);
    ASSERT_EQ(slot.Register(&handle), GC_ERR_SUCCESS) << "registers again";
    HandleRegistry::Clear();
}

}  // namespace
