/*
 * Tests how a stream moves its buffers between queues. Each test opens a fresh TestStream,
 * announces 64-byte buffers and places them in the unqueued, input, to-fill and output queues. It
 * then checks how FlushQueue, QueueBuffer, RevokeBuffer, the announce calls and
 * GetNewBufferEventData move those buffers among the queues and a free pool. A parameter table
 * fixes the queue counts and return code of each flush, including the case where the engine's
 * FlushToFillQueue fails. The other tests cover delivery order, handle reuse, refusals, the
 * one-byte output signal pipe, stopping after a set count, registry lookup, a closed stream, and a
 * random run that checks every buffer stays in exactly one place.
 */
#include "StreamTestSupport.h"

#include "api/HandleRegistry.h"

#include <gtest/gtest.h>

#include <random>

using namespace stream_test;

namespace {

// Buffers in the unqueued, input, to-fill and output queues.
struct QueueCounts {
    // The fields follow the same unqueued, input, to-fill, output order as Arrange and CountsOf,
    // so a table entry {1, 2, 3, 1} reads as U1 I2 T3 O1.
    int64_t unqueued, input, toFill, output;
    // All four counts must match, so one EXPECT_EQ checks a whole layout.
    bool operator==(const QueueCounts& o) const {
        return unqueued == o.unqueued && input == o.input && toFill == o.toFill && output == o.output;
    }
};

// Lets gtest print a failed layout comparison as {U1 I2 T3 O1} instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const QueueCounts& c) {
    return os << "{U" << c.unqueued << " I" << c.input << " T" << c.toFill << " O" << c.output << "}";
}

// Reads only the four consumer-side queues; the free pool is not counted.
QueueCounts CountsOf(const TestStream& s) {
    return {s.unqueuedQueue.Count(), s.inputQueue.Count(), s.toFillQueue.Count(), s.outputQueue.Count()};
}

class StreamQueues : public ::testing::Test {
protected:
    // A default member initialiser, so each test gets its own open stream before its body runs.
    std::shared_ptr<TestStream> stream = OpenStream();

    // Producer-allocated 64-byte buffer; BufferRegisteredAsModuleIsFoundByItsOwnHandle reads this
    // size back. EXPECT rather than ASSERT lets a failed announce return the null handle and the
    // test carry on.
    BUFFER_HANDLE Announce(void* privatePointer = nullptr) {
        BUFFER_HANDLE handle = nullptr;
        EXPECT_EQ(GC_ERR_SUCCESS, stream->AllocAndAnnounceBuffer(64, privatePointer, &handle));
        return handle;
    }

    // Announces buffers and spreads them over the queues as `counts` says.
    std::vector<BUFFER_HANDLE> Arrange(const QueueCounts& counts) {
        // Handles come back in layout order: first all unqueued, then input, to-fill and output.
        // For {0, 1, 1, 1}, handles[0] is in input, [1] in to-fill and [2] in output, which
        // InputToOutputKeepsArrivalOrder relies on.
        std::vector<BUFFER_HANDLE> handles;
        const std::pair<int64_t, uint32_t> layout[] = {{counts.unqueued, CDefaultStream::QUEUE_UNQUEUED},
                                                       {counts.input, CDefaultStream::QUEUE_INPUT},
                                                       {counts.toFill, CDefaultStream::QUEUE_TO_FILL},
                                                       {counts.output, CDefaultStream::QUEUE_OUTPUT}};
        for (const auto& [count, queue] : layout)
            for (int64_t i = 0; i < count; ++i) {
                handles.push_back(Announce());
                // Place puts the new buffer straight into the named queue, so any starting layout
                // can be built from the test side.
                stream->Place(handles.back(), queue);
            }
        return handles;
    }

    // Most tests expect this to be true exactly while the output queue holds at least one buffer.
    bool PipeRaised() const { return stream->outputQueue.GetSignalPipe()->IsRaised(); }
};

// One row of the flush table: the operation, the status the engine answers, the layouts before and
// after, and the expected return code.
struct FlushCase {
    const char* name;
    ACQ_QUEUE_TYPE operation;
    GC_ERROR engineStatus;  // what FlushToFillQueue answers
    QueueCounts before;
    // Expected counts after the flush; a failed engine step leaves its to-fill buffers where they
    // are.
    QueueCounts after;
    GC_ERROR result;
};

// gtest shows only the case name for a parameter, which keeps failure messages readable.
void PrintTo(const FlushCase& c, std::ostream* os) { *os << c.name; }

class StreamFlushQueue : public StreamQueues, public ::testing::WithParamInterface<FlushCase> {};

TEST_P(StreamFlushQueue, MovesBuffersBetweenQueues) {
    const FlushCase& c = GetParam();
    Arrange(c.before);
    // The engine's answer is injected before the flush, so failure rows need no real engine fault.
    stream->flushToFillStatus = c.engineStatus;
    EXPECT_EQ(c.result, stream->FlushQueue(c.operation));
    EXPECT_EQ(c.after, CountsOf(*stream));
    EXPECT_EQ(c.after.output > 0, PipeRaised());
    EXPECT_LE(stream->OutputPipeBytes(), 1);
}

// Seven buffers in total. Every row except AllDiscardEngineFails keeps seven across the four
// queues; in that row three are still held by the engine.
const QueueCounts kSpread{1, 2, 3, 1};

// Traced from kSpread: InputToOutput joins 2 input and 3 to-fill onto 1 output, giving 6.
// AllToInput gathers all 7. UnqueuedToInput gives 1+2=3 input. When the engine fails, its 3
// to-fill buffers stay put: InputToOutput then yields 1+2=3 output, and AllToInput or AllDiscard
// yields 1+2+1=4.
INSTANTIATE_TEST_SUITE_P(
    EveryQueueType, StreamFlushQueue,
    ::testing::Values(
        FlushCase{"InputToOutput", ACQ_QUEUE_INPUT_TO_OUTPUT, 0, kSpread, {1, 0, 0, 6}, 0},
        FlushCase{"OutputDiscard", ACQ_QUEUE_OUTPUT_DISCARD, 0, kSpread, {2, 2, 3, 0}, 0},
        FlushCase{"AllToInput", ACQ_QUEUE_ALL_TO_INPUT, 0, kSpread, {0, 7, 0, 0}, 0},
        FlushCase{"UnqueuedToInput", ACQ_QUEUE_UNQUEUED_TO_INPUT, 0, kSpread, {0, 3, 3, 1}, 0},
        FlushCase{"AllDiscard", ACQ_QUEUE_ALL_DISCARD, 0, kSpread, {7, 0, 0, 0}, 0},
        FlushCase{"UnknownOperation", 5, 0, kSpread, kSpread, GC_ERR_NOT_IMPLEMENTED},
        FlushCase{"InputToOutputEmpty", ACQ_QUEUE_INPUT_TO_OUTPUT, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
        FlushCase{"AllDiscardOutputOnly", ACQ_QUEUE_ALL_DISCARD, 0, {0, 0, 0, 2}, {2, 0, 0, 0}, 0},
        // The engine keeps what it cannot give back; the other queues still move.
        FlushCase{"InputToOutputEngineFails", ACQ_QUEUE_INPUT_TO_OUTPUT, GC_ERR_IO, kSpread, {1, 0, 3, 3},
                  GC_ERR_IO},
        FlushCase{"AllToInputEngineFails", ACQ_QUEUE_ALL_TO_INPUT, GC_ERR_IO, kSpread, {0, 4, 3, 0}, GC_ERR_IO},
        FlushCase{"AllDiscardEngineFails", ACQ_QUEUE_ALL_DISCARD, GC_ERR_IO, kSpread, {4, 0, 3, 0}, GC_ERR_IO}),
    [](const ::testing::TestParamInfo<FlushCase>& info) { return std::string(info.param.name); });

// InputToOutput must deliver in this order: existing output, then to-fill, then input.
TEST_F(StreamQueues, InputToOutputKeepsArrivalOrder) {
    const auto handles = Arrange({0, 1, 1, 1});  // input, to-fill, output
    ASSERT_EQ(GC_ERR_SUCCESS, stream->FlushQueue(ACQ_QUEUE_INPUT_TO_OUTPUT));
    // Output first, then what the engine gave back, then the input queue.
    const BUFFER_HANDLE expected[] = {handles[2], handles[1], handles[0]};
    // Each successful GetNewBufferEventData delivers the oldest output buffer; data[0] is its
    // handle and data[1] its private pointer.
    for (BUFFER_HANDLE handle : expected) {
        uint64_t data[2] = {};
        size_t size = sizeof data;
        ASSERT_EQ(GC_ERR_SUCCESS, stream->GetNewBufferEventData(data, &size));
        EXPECT_EQ(HandleFromPointer(handle), data[0]);
    }
}

// A revoked object goes back to the free pool, and the next announce takes it again with the same
// handle and the same position.
TEST_F(StreamQueues, RevokedObjectIsReusedWithTheSameHandle) {
    const BUFFER_HANDLE first = Announce();
    const BUFFER_HANDLE second = Announce();
    Announce();
    ASSERT_EQ(GC_ERR_SUCCESS, stream->RevokeBuffer(first, nullptr, nullptr));
    EXPECT_EQ(first, Announce());
    // Reuse does not grow the buffer list, so GetBufferID index 0 still yields the first handle.
    EXPECT_EQ(3u, stream->buffers.size());
    BUFFER_HANDLE byPosition = nullptr;
    ASSERT_EQ(GC_ERR_SUCCESS, stream->GetBufferID(0, &byPosition));
    EXPECT_EQ(first, byPosition);
    ASSERT_EQ(GC_ERR_SUCCESS, stream->GetBufferID(1, &byPosition));
    EXPECT_EQ(second, byPosition);
    // Only indices 0 to 2 exist.
    EXPECT_EQ(GC_ERR_INVALID_INDEX, stream->GetBufferID(3, &byPosition));
}

TEST_F(StreamQueues, AnnouncementRefusals) {
    char memory[16];
    BUFFER_HANDLE handle = nullptr;
    ASSERT_EQ(GC_ERR_SUCCESS, stream->AnnounceBuffer(memory, sizeof memory, nullptr, &handle));
    // The handle is set to non-null first, so the check below shows a refusal resets the
    // out-parameter.
    handle = HandleToPointer<BUFFER_HANDLE>(0x99);
    // The same consumer memory may not be announced twice while its first announcement stands.
    EXPECT_EQ(GC_ERR_RESOURCE_IN_USE, stream->AnnounceBuffer(memory, sizeof memory, nullptr, &handle));
    EXPECT_EQ(nullptr, handle);

    // While acquiring, announcing is refused with GC_ERR_BUSY unless announceAnytimeEnable is set.
    stream->acquiring = true;
    EXPECT_EQ(GC_ERR_BUSY, stream->AllocAndAnnounceBuffer(8, nullptr, &handle));
    stream->announceAnytimeEnable = true;
    EXPECT_EQ(GC_ERR_SUCCESS, stream->AllocAndAnnounceBuffer(8, nullptr, &handle));

    // A refused announcement leaves its object in the free pool, without memory.
    stream->announcedStatus = GC_ERR_IO;
    EXPECT_EQ(GC_ERR_IO, stream->AllocAndAnnounceBuffer(8, nullptr, &handle));
    EXPECT_EQ(nullptr, handle);
    // The refused object is the only one in the free pool.
    ASSERT_EQ(1, stream->freePool.Count());
    EXPECT_EQ(nullptr, static_cast<CDefaultStreamBuffer*>(stream->freePool.Oldest())->GetMemory());
}

TEST_F(StreamQueues, RevokeAndQueueDependOnWhereTheBufferIs) {
    int privateValue = 0;
    const BUFFER_HANDLE owned = Announce(&privateValue);
    const BUFFER_HANDLE queued = Announce();
    // QueueBuffer moves the buffer to the input queue. Queuing it again is refused, and a queued
    // buffer cannot be revoked.
    ASSERT_EQ(GC_ERR_SUCCESS, stream->QueueBuffer(queued));
    EXPECT_EQ(GC_ERR_RESOURCE_IN_USE, stream->QueueBuffer(queued));
    EXPECT_EQ(GC_ERR_BUSY, stream->RevokeBuffer(queued, nullptr, nullptr));

    // With the engine refusing the revoke, the buffer keeps its place, so both buffers remain in
    // the unqueued and input queues.
    stream->revokeStatus = GC_ERR_IO;
    EXPECT_EQ(GC_ERR_IO, stream->RevokeBuffer(owned, nullptr, nullptr));
    EXPECT_EQ(2, stream->unqueuedQueue.Count() + stream->inputQueue.Count());
    stream->revokeStatus = GC_ERR_SUCCESS;

    // memory starts non-null to show that the revoke writes null into it.
    void* memory = &privateValue;
    void* privatePointer = nullptr;
    ASSERT_EQ(GC_ERR_SUCCESS, stream->RevokeBuffer(owned, &memory, &privatePointer));
    EXPECT_EQ(nullptr, memory);  // the producer's own memory is not handed out
    EXPECT_EQ(&privateValue, privatePointer);
    // A revoked buffer is no buffer of the stream any more.
    EXPECT_EQ(GC_ERR_BUSY, stream->RevokeBuffer(owned, nullptr, nullptr));
    // A revoked handle is still recognised by QueueBuffer, which refuses it with RESOURCE_IN_USE.
    // GetBufferInfo rejects the same handle as invalid.
    EXPECT_EQ(GC_ERR_RESOURCE_IN_USE, stream->QueueBuffer(owned));
    INFO_DATATYPE type;
    size_t size = 1;
    bool8_t value;
    EXPECT_EQ(GC_ERR_INVALID_HANDLE, stream->GetBufferInfo(owned, BUFFER_INFO_SIZE, &type, &value, &size));
    // Handles that were never announced are rejected as invalid by both calls.
    EXPECT_EQ(GC_ERR_INVALID_HANDLE, stream->QueueBuffer(HandleToPointer<BUFFER_HANDLE>(BufferHandle(50))));
    EXPECT_EQ(GC_ERR_INVALID_HANDLE, stream->RevokeBuffer(HandleToPointer<BUFFER_HANDLE>(0x20), nullptr, nullptr));
}

// Memory the consumer supplied is returned on revoke, unlike the producer-allocated memory in the
// test above.
TEST_F(StreamQueues, ConsumerMemoryIsHandedBackOnRevoke) {
    char memory[32];
    BUFFER_HANDLE handle = nullptr;
    ASSERT_EQ(GC_ERR_SUCCESS, stream->AnnounceBuffer(memory, sizeof memory, nullptr, &handle));
    void* returned = nullptr;
    ASSERT_EQ(GC_ERR_SUCCESS, stream->RevokeBuffer(handle, &returned, nullptr));
    EXPECT_EQ(static_cast<void*>(memory), returned);
    // Once revoked, the memory may be announced again.
    EXPECT_EQ(GC_ERR_SUCCESS, stream->AnnounceBuffer(memory, sizeof memory, nullptr, &handle));
}

// Three buffers enter output one by one, yet the pipe stays at one byte.
TEST_F(StreamQueues, OutputPipeFollowsTheOutputQueue) {
    const auto handles = Arrange({3, 0, 0, 0});
    EXPECT_FALSE(PipeRaised());
    for (BUFFER_HANDLE handle : handles) {
        stream->Place(handle, CDefaultStream::QUEUE_OUTPUT);
        EXPECT_TRUE(PipeRaised());
        EXPECT_EQ(1, stream->OutputPipeBytes());
    }
    uint64_t data[2];
    size_t size = sizeof data;
    // Draining keeps the pipe raised until the last delivery; on an empty queue the call answers
    // NO_DATA and the pipe is empty.
    for (size_t left = handles.size(); left > 0; --left) {
        EXPECT_TRUE(PipeRaised());
        ASSERT_EQ(GC_ERR_SUCCESS, stream->GetNewBufferEventData(data, &size));
    }
    EXPECT_FALSE(PipeRaised());
    EXPECT_EQ(GC_ERR_NO_DATA, stream->GetNewBufferEventData(data, &size));
    EXPECT_EQ(0, stream->OutputPipeBytes());
}

// Rebuilding the pipe while buffers are waiting writes its single byte straight away, so waiters
// still see them.
TEST_F(StreamQueues, PipeMadeAgainIsRaisedForWaitingBuffers) {
    Arrange({0, 0, 0, 2});
    ASSERT_TRUE(stream->outputQueue.CreateSignalPipe());
    EXPECT_EQ(1, stream->OutputPipeBytes());
}

TEST_F(StreamQueues, DeliveryHandsOutHandleAndPrivatePointer) {
    int privateValue = 0;
    const BUFFER_HANDLE handle = Announce(&privateValue);
    stream->Place(handle, CDefaultStream::QUEUE_OUTPUT);
    uint64_t data[2] = {};
    // Two uint64_t need 16 bytes, so 15 is too small. The buffer must stay in output.
    size_t size = 15;
    EXPECT_EQ(GC_ERR_BUFFER_TOO_SMALL, stream->GetNewBufferEventData(data, &size));
    EXPECT_TRUE(stream->outputQueue.Holds(stream->Buffer(handle)));

    // A size query hands nothing out: a buffer delivered without its handle would be lost.
    size = 0;
    EXPECT_EQ(GC_ERR_SUCCESS, stream->GetNewBufferEventData(nullptr, &size));
    // The size query reports the full 16 bytes: handle plus private pointer.
    EXPECT_EQ(16u, size);
    EXPECT_TRUE(stream->outputQueue.Holds(stream->Buffer(handle)));
    EXPECT_EQ(0u, stream->deliveredCount);

    ASSERT_EQ(GC_ERR_SUCCESS, stream->GetNewBufferEventData(data, &size));
    EXPECT_EQ(HandleFromPointer(handle), data[0]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&privateValue), data[1]);
    // After delivery the buffer is unqueued and counted once in deliveredCount.
    EXPECT_TRUE(stream->unqueuedQueue.Holds(stream->Buffer(handle)));
    EXPECT_EQ(1u, stream->deliveredCount);
}

TEST_F(StreamQueues, EngineStopsAfterTheRequestedCount) {
    const auto handles = Arrange({0, 0, 0, 3});
    // A count of 2 means the stop comes with the second delivery, not the first. After that,
    // acquiring stays true and a third delivery does not stop again.
    stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, 2);
    uint64_t data[2];
    size_t size = sizeof data;
    ASSERT_EQ(GC_ERR_SUCCESS, stream->GetNewBufferEventData(data, &size));
    EXPECT_EQ(0, stream->stops);
    ASSERT_EQ(GC_ERR_SUCCESS, stream->GetNewBufferEventData(data, &size));
    EXPECT_EQ(1, stream->stops);
    EXPECT_TRUE(stream->acquiring);
    ASSERT_EQ(GC_ERR_SUCCESS, stream->GetNewBufferEventData(data, &size));
    EXPECT_EQ(1, stream->stops);
}

TEST_F(StreamQueues, BufferRegisteredAsModuleIsFoundByItsOwnHandle) {
    Announce();
    auto& registry = HandleRegistry::Instance();
    // The buffer is registered as a module and given that handle, so the stream must find it
    // through the registry.
    const GenTLHandle own = registry.AddModule(stream->buffers[0]);
    stream->buffers[0]->SetHandle(own);
    auto stranger = std::make_shared<TestBuffer>(0, 0x1230);  // same index, other stream
    const GenTLHandle foreign = registry.AddModule(stranger);

    INFO_DATATYPE type;
    size_t size = 8;
    uint64_t value = 0;
    EXPECT_EQ(GC_ERR_SUCCESS,
              stream->GetBufferInfo(HandleToPointer<BUFFER_HANDLE>(own), BUFFER_INFO_SIZE, &type, &value, &size));
    // 64 is the size Announce allocates.
    EXPECT_EQ(64u, value);
    // The stranger was not announced to this stream, so its handle is refused.
    EXPECT_EQ(GC_ERR_INVALID_HANDLE,
              stream->GetBufferInfo(HandleToPointer<BUFFER_HANDLE>(foreign), BUFFER_INFO_SIZE, &type, &value, &size));
    // Revoking drops the registration the buffer made for itself.
    ASSERT_EQ(GC_ERR_SUCCESS, stream->RevokeBuffer(HandleToPointer<BUFFER_HANDLE>(own), nullptr, nullptr));
    EXPECT_EQ(nullptr, registry.FindModule(own));
    // The registry is a process-wide instance, so the stranger is removed here to keep it out of
    // later tests.
    registry.Remove(foreign);
}

// After Close every call answers GC_ERR_NOT_INITIALIZED, even for a handle that was valid before.
TEST_F(StreamQueues, ClosedStreamRefusesEveryOperation) {
    const BUFFER_HANDLE handle = Announce();
    stream->Close();
    BUFFER_HANDLE out = nullptr;
    INFO_DATATYPE type;
    size_t size = 8;
    uint64_t value;
    uint32_t count;
    DS_BUFFER_INFO_STACKED record{};
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, stream->AllocAndAnnounceBuffer(8, nullptr, &out));
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, stream->RevokeBuffer(handle, nullptr, nullptr));
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, stream->GetBufferID(0, &out));
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, stream->QueueBuffer(handle));
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, stream->FlushQueue(ACQ_QUEUE_ALL_DISCARD));
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, stream->GetInfo(STREAM_INFO_NUM_DELIVERED, &type, &value, &size));
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, stream->GetBufferInfo(handle, BUFFER_INFO_SIZE, &type, &value, &size));
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, stream->GetBufferInfoStacked(handle, &record, 1));
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, stream->GetNumBufferParts(handle, &count));
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, stream->GetNewBufferEventData(&value, &size));
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, stream->GetNumFlows(&count));
    // Close also drops every buffer object and clears the stream ID.
    EXPECT_TRUE(stream->buffers.empty());
    EXPECT_EQ("", stream->GetID());
}

// Every buffer object sits in exactly one of the five places, whatever the consumer and
// the engine do, and the output pipe holds one byte exactly while the output queue has
// buffers.
TEST_F(StreamQueues, RandomOperationsKeepEveryBufferInOnePlace) {
    // A fixed seed makes a failing step number reproducible.
    std::mt19937 random(20240607u);
    std::vector<BUFFER_HANDLE> known;
    const auto pick = [&]() -> BUFFER_HANDLE {
        // Before anything is announced, pick still returns a handle, so the early operations run
        // against an empty stream.
        if (known.empty())
            return HandleToPointer<BUFFER_HANDLE>(BufferHandle(0));
        // known keeps revoked handles too, so later picks also hit revoked buffers.
        return known[std::uniform_int_distribution<size_t>(0, known.size() - 1)(random)];
    };
    for (int step = 0; step < 4000; ++step) {
        uint64_t data[2];
        size_t size = sizeof data;
        // Seven outcomes; cases 2 and 3 both queue, so queuing is twice as likely as the others.
        switch (std::uniform_int_distribution<int>(0, 6)(random)) {
        case 0:
            // Past 12 handles, new announcements go unrecorded, so known never grows beyond 12.
            if (known.size() < 12) {
                known.push_back(Announce());
            } else {
                BUFFER_HANDLE reused = nullptr;
                stream->AllocAndAnnounceBuffer(16, nullptr, &reused);
            }
            break;
        case 1:
            stream->RevokeBuffer(pick(), nullptr, nullptr);
            break;
        case 2:
        case 3:
            stream->QueueBuffer(pick());
            break;
        case 4:
            // The range includes 5, which the flush table shows is refused as unknown.
            stream->FlushQueue(std::uniform_int_distribution<int>(0, 5)(random));
            break;
        case 5:
            stream->Step();
            break;
        case 6:
            stream->GetNewBufferEventData(data, &size);
            break;
        }

        // The free pool and the four queues are checked together; together they are the five
        // places.
        const BufferQueue* places[] = {&stream->freePool, &stream->unqueuedQueue, &stream->inputQueue,
                                       &stream->toFillQueue, &stream->outputQueue};
        int64_t found[5] = {};
        for (const auto& buffer : stream->buffers) {
            int holders = 0;
            for (int i = 0; i < 5; ++i)
                if (places[i]->Holds(*buffer)) {
                    ++holders;
                    ++found[i];
                }
            // A buffer in no place, or in two, fails at the step that caused it.
            ASSERT_EQ(1, holders) << "step " << step;
        }
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(places[i]->Count(), found[i]) << "step " << step << " queue " << i;
        // Checks the one-byte pipe rule after every random step, not only after flushes.
        ASSERT_EQ(stream->outputQueue.Empty() ? 0 : 1, stream->OutputPipeBytes()) << "step " << step;
    }
}

}  // namespace
