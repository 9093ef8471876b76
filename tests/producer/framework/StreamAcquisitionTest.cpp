// Start, stop and the new-buffer event of the data stream, on a stream whose engine the
// test drives (StreamTestSupport.h).
#include "StreamTestSupport.h"

#include "api/HandleRegistry.h"
#include "api/LastError.h"
#include "framework/EventNewBuffer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace stream_test;

// Each test gets a fresh stream from OpenStream, and TearDown clears the global HandleRegistry so
// that handles registered by one test are not found by the next.
class StreamAcquisition : public ::testing::Test {
protected:
    void SetUp() override { stream = OpenStream(); }
    void TearDown() override { HandleRegistry::Clear(); }

    // Announces a 64-byte buffer and queues it. EXPECT_EQ is used instead of ASSERT_EQ because
    // gtest's ASSERT macros can only be used in functions returning void.
    BUFFER_HANDLE AnnounceAndQueue() {
        BUFFER_HANDLE handle = nullptr;
        EXPECT_EQ(stream->AllocAndAnnounceBuffer(64, nullptr, &handle), GC_ERR_SUCCESS);
        EXPECT_EQ(stream->QueueBuffer(handle), GC_ERR_SUCCESS);
        return handle;
    }

    // Registers the new-buffer event and looks its handle up in the registry. dynamic_pointer_cast
    // yields an empty pointer if the registered object is not a CEventNewBuffer.
    std::shared_ptr<CEventNewBuffer> Register() {
        EVENT_HANDLE handle = nullptr;
        EXPECT_EQ(stream->RegisterEvent(EVENT_NEW_BUFFER, &handle), GC_ERR_SUCCESS);
        return std::dynamic_pointer_cast<CEventNewBuffer>(
            HandleRegistry::Instance().FindEvent(HandleFromPointer(handle)));
    }

    std::shared_ptr<TestStream> stream;
};

// One row of the start table: whether a buffer is announced and queued first, the announce-anytime
// setting, the flags and buffer count passed to StartAcquisition, and the status expected back.
struct StartCase {
    const char* name;
    bool announce;
    bool anytime;
    ACQ_START_FLAGS flags;
    uint64_t count;
    GC_ERROR expected;
};

class StartRefusals : public StreamAcquisition, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartRefusals, LeaveTheStreamIdle) {
    const StartCase& c = GetParam();
    if (c.announce)
        AnnounceAndQueue();
    stream->announceAnytimeEnable = c.anytime;
    EXPECT_EQ(stream->StartAcquisition(c.flags, c.count), c.expected);
    // acquiring must be true exactly when the start succeeded, so every refused start leaves the
    // stream idle.
    EXPECT_EQ(stream->acquiring, c.expected == GC_ERR_SUCCESS);
}

// Example rows: NoBuffer fails with GC_ERR_INVALID_BUFFER because nothing is queued.
// NoBufferAnytime has the same inputs with announceAnytimeEnable set, and it succeeds. A flags
// value of 1 is refused as not implemented. The last lambda names each instance after the row's
// name field.
INSTANTIATE_TEST_SUITE_P(
    Table, StartRefusals,
    ::testing::Values(StartCase{"CountZero", true, false, ACQ_START_FLAGS_DEFAULT, 0, GC_ERR_INVALID_PARAMETER},
                      StartCase{"NoBuffer", false, false, ACQ_START_FLAGS_DEFAULT, 1, GC_ERR_INVALID_BUFFER},
                      StartCase{"NoBufferAnytime", false, true, ACQ_START_FLAGS_DEFAULT, 1, GC_ERR_SUCCESS},
                      StartCase{"UnknownFlags", true, false, 1, 1, GC_ERR_NOT_IMPLEMENTED},
                      StartCase{"Plain", true, false, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE, GC_ERR_SUCCESS}),
    [](const auto& info) { return std::string(info.param.name); });

// A failing prepare step never starts the engine, so starts stays 0. A failing start step makes
// the stream stop and finish the engine once. After both failures a normal start still succeeds,
// so neither failure leaves the stream busy.
TEST_F(StreamAcquisition, FailedStartsDoNotReportGrabbing) {
    AnnounceAndQueue();
    stream->prepareStatus = GC_ERR_IO;
    EXPECT_EQ(stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, 1), GC_ERR_IO);
    EXPECT_FALSE(stream->acquiring);
    EXPECT_EQ(stream->starts, 0);

    stream->prepareStatus = GC_ERR_SUCCESS;
    stream->startStatus = GC_ERR_IO;
    EXPECT_EQ(stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, 1), GC_ERR_IO);
    EXPECT_FALSE(stream->acquiring);
    EXPECT_EQ(stream->stops, 1) << "the half-started engine is stopped";
    EXPECT_EQ(stream->finishes, 1);

    stream->startStatus = GC_ERR_SUCCESS;
    EXPECT_EQ(stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, 1), GC_ERR_SUCCESS) << "can start again";
}

// Stopping an idle stream and starting a running one both answer GC_ERR_RESOURCE_IN_USE. An
// unknown stop flag of 2 is refused without stopping anything.
TEST_F(StreamAcquisition, StopStates) {
    AnnounceAndQueue();
    EXPECT_EQ(stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_RESOURCE_IN_USE) << "idle";
    ASSERT_EQ(stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    EXPECT_EQ(stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, 1), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(stream->StopAcquisition(2), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_TRUE(stream->acquiring);
    // With the engine's stop failing, the kill stop still returns that error, clears acquiring and
    // runs the finish step once.
    stream->stopStatus = GC_ERR_IO;
    EXPECT_EQ(stream->StopAcquisition(ACQ_STOP_FLAGS_KILL), GC_ERR_IO) << "the first failing status";
    EXPECT_FALSE(stream->acquiring);
    EXPECT_EQ(stream->finishes, 1) << "FinishGrab runs although StopGrab failed";
}

// With runEngineOnUpdate set, each GetNewBufferEventData call lets the engine run. With four
// buffers and a count of 3, the engine is stopped and finished once after the third delivery, but
// acquiring stays set until StopAcquisition, which stops the engine a second time.
TEST_F(StreamAcquisition, AutomaticStopAfterTheCountOnly) {
    for (int i = 0; i < 4; ++i)
        AnnounceAndQueue();
    stream->runEngineOnUpdate = true;
    ASSERT_EQ(stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, 3), GC_ERR_SUCCESS);
    uint64_t data[2];
    size_t size = sizeof data;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(stream->stops, 0);
        ASSERT_EQ(stream->GetNewBufferEventData(data, &size), GC_ERR_SUCCESS) << i;
        // data[0] holds the delivered buffer's handle. Queuing it again keeps the engine supplied,
        // so the loop never runs out of buffers.
        stream->QueueBuffer(reinterpret_cast<BUFFER_HANDLE>(data[0]));
    }
    EXPECT_EQ(stream->stops, 1);
    EXPECT_EQ(stream->finishes, 1);
    EXPECT_TRUE(stream->acquiring) << "until StopAcquisition";
    ASSERT_EQ(stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_EQ(stream->stops, 2);

    ASSERT_EQ(stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(stream->GetNewBufferEventData(data, &size), GC_ERR_SUCCESS) << i;
        stream->QueueBuffer(reinterpret_cast<BUFFER_HANDLE>(data[0]));
    }
    EXPECT_EQ(stream->stops, 2) << "no automatic stop with GENTL_INFINITE";
}

// Only EVENT_NEW_BUFFER is accepted. Unregistering before any registration answers
// GC_ERR_NOT_INITIALIZED. The handle carries the event tag, and a second registration is refused
// while the first exists. After unregistering, the registry no longer finds the old handle and a
// new registration gets a different one.
TEST_F(StreamAcquisition, RegistrationRules) {
    EVENT_HANDLE handle = nullptr;
    EXPECT_EQ(stream->RegisterEvent(EVENT_MODULE, &handle), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(stream->UnregisterEvent(EVENT_NEW_BUFFER), GC_ERR_NOT_INITIALIZED) << "none registered";
    ASSERT_EQ(stream->RegisterEvent(EVENT_NEW_BUFFER, &handle), GC_ERR_SUCCESS);
    EXPECT_EQ(HandleTagOf(HandleFromPointer(handle)), HANDLE_TAG_EVENT);
    EVENT_HANDLE second = nullptr;
    EXPECT_EQ(stream->RegisterEvent(EVENT_NEW_BUFFER, &second), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(stream->UnregisterEvent(EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
    EXPECT_EQ(HandleRegistry::Instance().FindEvent(HandleFromPointer(handle)), nullptr);
    ASSERT_EQ(stream->RegisterEvent(EVENT_NEW_BUFFER, &second), GC_ERR_SUCCESS);
    EXPECT_NE(second, handle);
}

// The event must also wake on the engine's own signal pipe. One Step hands the queued buffer to
// the engine. Raising the pipe then makes GetData, bounded to 1000 ms, return the finished buffer;
// 16 bytes is the two uint64_t words of a new-buffer record.
TEST_F(StreamAcquisition, TheEventWaitsOnTheEnginePipeToo) {
    SignalPipe grab;
    ASSERT_TRUE(grab.Create());
    stream->grabPipe = &grab;
    AnnounceAndQueue();
    auto event = Register();
    ASSERT_EQ(stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    stream->Step();  // to the engine
    stream->runEngineOnUpdate = true;
    grab.Raise();  // the engine finished one without touching the queues
    uint64_t data[2];
    size_t size = sizeof data;
    ASSERT_EQ(event->GetData(data, &size, 1000), GC_ERR_SUCCESS) << "collected by UpdateQueues";
    EXPECT_EQ(size, 16u);
}

// The returned shared_ptr keeps the event alive after the stream is closed and released. Each call
// on it must then answer GC_ERR_NOT_INITIALIZED instead of reaching the stream.
TEST_F(StreamAcquisition, EventOutlivesItsStream) {
    AnnounceAndQueue();
    auto event = Register();
    stream->Close();
    stream.reset();
    uint64_t data[2];
    size_t size = sizeof data;
    EXPECT_EQ(event->GetData(data, &size, 0), GC_ERR_NOT_INITIALIZED);
    INFO_DATATYPE type = 0;
    EXPECT_EQ(event->GetInfo(EVENT_NUM_IN_QUEUE, &type, data, &size), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(event->Flush(), GC_ERR_NOT_INITIALIZED);
}

// The stream goes while a thread waits or is about to deliver; the event must neither
// touch the freed stream nor poll a closed descriptor. Run under the sanitizers too.
TEST_F(StreamAcquisition, DestroyingTheStreamUnderAWaiter) {
    // 300 rounds vary the timing between the closing thread and the waiter.
    for (int round = 0; round < 300; ++round) {
        auto local = OpenStream();
        BUFFER_HANDLE handle = nullptr;
        ASSERT_EQ(local->AllocAndAnnounceBuffer(64, nullptr, &handle), GC_ERR_SUCCESS);
        ASSERT_EQ(local->QueueBuffer(handle), GC_ERR_SUCCESS);
        local->runEngineOnUpdate = true;
        EVENT_HANDLE eventHandle = nullptr;
        ASSERT_EQ(local->RegisterEvent(EVENT_NEW_BUFFER, &eventHandle), GC_ERR_SUCCESS);
        auto event = HandleRegistry::Instance().FindEvent(HandleFromPointer(eventHandle));
        ASSERT_EQ(local->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
        std::atomic<bool> started{false};
        // The waiter captures its own copy of the event pointer and keeps calling GetData until a
        // call fails, so the thread ends only on an error status.
        auto waiter = std::async(std::launch::async, [&, event] {
            GC_ERROR status = GC_ERR_SUCCESS;
            while (status == GC_ERR_SUCCESS) {
                uint64_t data[2];
                size_t size = sizeof data;
                started = true;
                status = event->GetData(data, &size, GENTL_INFINITE);
            }
            return status;
        });
        // started is set before each GetData call, so the close can land just before the waiter
        // blocks or while it is already blocked; both cases are meant to be covered.
        while (!started.load())
            std::this_thread::yield();
        local->Step();  // a buffer may or may not reach the output queue before the close
        local->Close();
        local.reset();
        // The 10-second bound turns a waiter that is never woken into a failure instead of a hung
        // test.
        ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready) << round;
        const GC_ERROR status = waiter.get();
        // Either status is accepted, because the waiter may be inside GetData when the stream goes
        // or may call it afterwards.
        EXPECT_TRUE(status == GC_ERR_ABORT || status == GC_ERR_NOT_INITIALIZED) << round << ": " << status;
    }
}

// The record is two uint64_t words. Four bytes are too few for the ID. Eight bytes are too few for
// the value, which sits in the second word. With 16 bytes, the ID is the first word typed as a
// pointer, the value is the second word, and the NUMID answer is typed as uint64.
TEST_F(StreamAcquisition, NewBufferEventDataInfo) {
    CEventNewBuffer event;
    const uint64_t record[2] = {0x1236, 0xBEEF};
    INFO_DATATYPE type = 0;
    uint64_t value = 0;
    size_t size = sizeof value;
    EXPECT_EQ(event.GetDataInfo(record, 4, EVENT_DATA_ID, &type, &value, &size), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(event.GetDataInfo(record, 8, EVENT_DATA_VALUE, &type, &value, &size), GC_ERR_INVALID_PARAMETER);
    ASSERT_EQ(event.GetDataInfo(record, 16, EVENT_DATA_ID, &type, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(type, INFO_DATATYPE_PTR);
    EXPECT_EQ(value, 0x1236u);
    ASSERT_EQ(event.GetDataInfo(record, 16, EVENT_DATA_VALUE, &type, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(value, 0xBEEFu);
    ASSERT_EQ(event.GetDataInfo(record, 16, EVENT_DATA_NUMID, &type, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(type, INFO_DATATYPE_UINT64);
}

// Descriptors run out: the event cannot get its abort pipe. That is an error with a text,
// not a registration that then never wakes.
TEST_F(StreamAcquisition, MissingPipeRefusesTheRegistration) {
    // Once through the whole path first: a sanitizer runtime looks types up on first use
    // and needs descriptors for that.
    EVENT_HANDLE handle = nullptr;
    ASSERT_EQ(stream->RegisterEvent(EVENT_NEW_BUFFER, &handle), GC_ERR_SUCCESS);
    ASSERT_EQ(stream->UnregisterEvent(EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
    // The saved limit is restored right after the one registration, before any check can end the
    // test.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup returns the lowest free descriptor number. Setting the soft limit to that number leaves
    // no number a new descriptor may take. Example: with 0 to 4 open, dup gives 5, and a limit of
    // 5 allows only 0 to 4.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const GC_ERROR status = stream->RegisterEvent(EVENT_NEW_BUFFER, &handle);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(status, GC_ERR_LAST_ERROR_STORED);
    GC_ERROR code = 0;
    char text[256] = {};
    size_t size = sizeof text;
    // The refusal is stored as a last error with code GC_ERR_RESOURCE_EXHAUSTED and a non-empty
    // text.
    ASSERT_EQ(CopyLastError(&code, text, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(code, GC_ERR_RESOURCE_EXHAUSTED);
    EXPECT_STRNE(text, "");
    // With the limit restored, a new registration succeeds instead of answering
    // GC_ERR_RESOURCE_IN_USE, so the failed attempt left no event behind.
    EXPECT_EQ(stream->RegisterEvent(EVENT_NEW_BUFFER, &handle), GC_ERR_SUCCESS) << "nothing half-registered";
}

}  // namespace
