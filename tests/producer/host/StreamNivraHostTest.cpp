// The host data stream end to end without a network: the real stream, framework queues,
// payload controller and depth processing, with a camera in process standing in for the
// GVSP grabber behind the internal buffers. Frames go in on the test thread; the stream's
// grab thread turns them into the consumer's buffers as it would on a camera.
#include "FakeControlChannel.h"
#include "FakeNivraCamera.h"

#include "api/GenTLTrace.h"
#include "host/NivraRegisters.h"
#include "host/PayloadController.h"
#include "host/RegAccessForwarder.h"
#include "host/StreamNivraHost.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

using namespace ProducerHost;

namespace {

// Each plane is kWidth by kPlaneHeight; a camera frame stacks both, so it has 2 * kPlaneHeight
// rows.
constexpr uint32_t kWidth = 16;
constexpr uint32_t kPlaneHeight = 8;
constexpr auto kDeadline = std::chrono::seconds(10);

uint64_t hostAddress(const std::string& name) {
    for (const auto& info : kNivraRegisterInfo)
        if (name == info.name)
            return info.address;
    ADD_FAILURE() << "no host register " << name;
    return 0;
}

// A small Nivra that streams both planes stacked.
void addCamera(FakeNivraCamera& camera) {
    // Height and its limits cover both stacked planes while the sensor height is one plane; the
    // principal point lies at the plane's centre, 8 and 4.
    const std::pair<const char*, uint32_t> registers[] = {
        {"ComponentSelector_pValue", 0}, {"ComponentEnable_pValue", 1},
        {"Width_pValue", kWidth},        {"Width_pMin", 16},
        {"Width_pMax", kWidth},          {"Width_pInc", 16},
        {"Height_pValue", 2 * kPlaneHeight}, {"Height_pMin", 4},
        {"Height_pMax", 2 * kPlaneHeight},   {"Height_pInc", 4},
        {"OffsetX_pValue", 0},           {"OffsetY_pValue", 0},
        {"WidthMax_pValue", kWidth},     {"HeightMax_pValue", 2 * kPlaneHeight},
        {"BinningVertical_pValue", 1},   {"BinningHorizontal_pValue", 1},
        {"GammaCorrection_pValue", 0},   {"LegacyIntensityScaling_pValue", 0},
        {"Scan3dCoordinateSystemReference_pValue", 0},
        {"SensorWidth_pValue", kWidth},  {"SensorHeight_pValue", kPlaneHeight},
        {"WorkingRangeMax_pValue", 10000},
    };
    for (const auto& [name, value] : registers)
        camera.add(name, value);
    camera.addFloat("Scan3dPrincipalPointU_pValue", kWidth / 2.0f);
    camera.addFloat("Scan3dPrincipalPointV_pValue", kPlaneHeight / 2.0f);
    camera.addFloat("Scan3dFocalLength_pValue", 20.0f);
}

// The GVSP grabber's part: buffers queued to it, frames completed into them, a pipe raised
// while completed ones wait. Used by the test thread and the stream's grab thread.
class InProcessGrabber {
public:
    // The pipe must exist before the stream asks for its read end.
    InProcessGrabber() { event.Create(); }

    // Keeps what the stream opened with, for the tests to check, and answers with openStatus.
    GC_ERROR open(uint32_t count, uint64_t size) {
        std::lock_guard<std::mutex> guard(mutex);
        openedCount = count;
        openedSize = size;
        return openStatus;
    }
    // With failQueueAfter n, the first n calls succeed and every later one fails: for 1, call 0
    // passes and call 1 returns GC_ERR_RESOURCE_EXHAUSTED, while -1 never fails. Each success
    // wakes the waiters in frame and waitAllBack.
    GC_ERROR queue(CStreamBufferGEV& buffer) {
        std::lock_guard<std::mutex> guard(mutex);
        if (failQueueAfter >= 0 && queueCalls++ >= failQueueAfter)
            return GC_ERR_RESOURCE_EXHAUSTED;
        queued.push_back(&buffer);
        changed.notify_all();
        return GC_ERR_SUCCESS;
    }
    // Hands out the oldest completed buffer. The pipe is lowered once nothing completed is left,
    // and also when asked with nothing waiting, so the grab thread's poll stops waking for it.
    GC_ERROR retrieve(CStreamBufferGEV** buffer) {
        std::lock_guard<std::mutex> guard(mutex);
        *buffer = nullptr;
        if (completed.empty()) {
            event.Lower();
            return GC_ERR_NO_DATA;
        }
        *buffer = completed.front();
        completed.pop_front();
        if (completed.empty())
            event.Lower();
        return GC_ERR_SUCCESS;
    }
    // Every queued buffer becomes completed, unfilled, and the pipe is raised, so the grab thread
    // retrieves them and hands them on.
    GC_ERROR flush() {
        std::lock_guard<std::mutex> guard(mutex);
        completed.insert(completed.end(), queued.begin(), queued.end());
        queued.clear();
        if (!completed.empty())
            event.Raise();
        return GC_ERR_SUCCESS;
    }
    // Only counts revocations; the buffers themselves are not touched.
    GC_ERROR revoke(CStreamBufferGEV&) {
        std::lock_guard<std::mutex> guard(mutex);
        ++revoked;
        return GC_ERR_SUCCESS;
    }

    // Completes the oldest queued buffer with a frame of `width` x `height` pixels: range
    // 1000 over the upper half, intensity 500 over the lower one.
    void frame(uint64_t frameId, uint32_t width = kWidth, uint32_t height = 2 * kPlaneHeight) {
        std::unique_lock<std::mutex> guard(mutex);
        // Waits for the stream to have queued a buffer; a failed ASSERT here returns from this
        // function only.
        ASSERT_TRUE(changed.wait_for(guard, kDeadline, [&] { return !queued.empty(); })) << "no camera buffer queued";
        CStreamBufferGEV* buffer = queued.front();
        queued.pop_front();
        const uint64_t pixels = uint64_t{width} * height;
        // Pixels are 16 bits, so the frame needs two bytes each.
        ASSERT_LE(pixels * 2, buffer->GetSize());
        auto* data = static_cast<uint16_t*>(buffer->GetMemory());
        // For 16 × 16 pixels, indices 0 to 127 get 1000 and 128 to 255 get 500.
        for (uint64_t i = 0; i < pixels; ++i)
            data[i] = i < pixels / 2 ? 1000 : 500;
        buffer->WriteFill([&](BufferFillState& fill) {
            fill.frameId = frameId;
            fill.width = width;
            fill.height = height;
            fill.filledSize = pixels * 2;
            fill.incomplete = false;
            fill.newData = true;
        });
        // The buffer is completed, and the pipe raised, only after its fill state is written.
        completed.push_back(buffer);
        event.Raise();
    }

    // True once the grab thread has taken every completed frame and handed its buffer back.
    bool waitAllBack(size_t total = CStreamNivraHost::kInternalBufferCount) {
        // retrieve does not notify; the wait ends when the grab thread queues the last buffer
        // back, since queue does.
        std::unique_lock<std::mutex> guard(mutex);
        return changed.wait_for(guard, kDeadline, [&] { return completed.empty() && queued.size() == total; });
    }
    // Buffers the grabber holds in either list.
    size_t queuedCount() {
        std::lock_guard<std::mutex> guard(mutex);
        return queued.size() + completed.size();
    }

    SignalPipe event;
    GC_ERROR openStatus = GC_ERR_SUCCESS;
    int failQueueAfter = -1;
    int queueCalls = 0;
    uint32_t openedCount = 0;
    uint64_t openedSize = 0;
    int revoked = 0;

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<CStreamBufferGEV*> queued;
    std::deque<CStreamBufferGEV*> completed;
};

class TestStream : public CStreamNivraHost {
public:
    TestStream(gevtest::FakeControlChannel& channel, InProcessGrabber& grabber,
               std::shared_ptr<NivraRegisters> registers, std::shared_ptr<PayloadController> controller)
        : CStreamNivraHost(nullptr, 0, endpoints(), 0, &channel, nullptr, DEVICE_ACCESS_STATUS_OPEN_READWRITE,
                           std::move(registers), std::move(controller)),
          camera(grabber) {}

    using CStreamNivraHost::queues;

protected:
    // Every camera hook of the stream goes to the in-process grabber.
    GC_ERROR CameraOpen(uint32_t count, uint64_t size) override { return camera.open(count, size); }
    int CameraGrabEventDescriptor() override { return camera.event.ReadEnd(); }
    GC_ERROR CameraRetrieve(CStreamBufferGEV** buffer) override { return camera.retrieve(buffer); }
    GC_ERROR CameraQueue(CStreamBufferGEV& buffer) override { return camera.queue(buffer); }
    GC_ERROR CameraRevoke(CStreamBufferGEV& buffer) override { return camera.revoke(buffer); }
    GC_ERROR CameraFlush() override { return camera.flush(); }
    // No packets are sent to find a packet size: there is no network here.
    GxStatus ProbePacketSizes(const uint16_t*, uint32_t, uint16_t* best) override {
        *best = 0;
        return GX_S_FALSE;
    }

private:
    // Only the device side gets an address; the adapter side stays zero apart from its family.
    static StreamEndpoints endpoints() {
        StreamEndpoints result;
        result.adapterAddress.sin_family = AF_INET;
        result.deviceAddress.sin_family = AF_INET;
        result.deviceAddress.sin_addr.s_addr = inet_addr("169.254.40.2");
        result.subnetMask = 0xFFFF0000;
        return result;
    }

    InProcessGrabber& camera;
};

// The consumer's memory and the handle AnnounceBuffer gave it; the struct's own address is
// announced as the user pointer, which the new-buffer event hands back.
struct ConsumerBuffer {
    std::vector<uint8_t> memory;
    BUFFER_HANDLE handle = nullptr;
};

// True once a thread of this process sits in poll or ppoll, as the kernel reports it.
bool someThreadWaitsInPoll() {
    constexpr long kPoll = 7;
    constexpr long kPpoll = 271;
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    // Looks again after a yield until a thread is found or the deadline passes; without /proc it
    // gives false at once.
    while (std::chrono::steady_clock::now() < deadline) {
        DIR* tasks = opendir("/proc/self/task");
        if (!tasks)
            return false;
        bool found = false;
        while (dirent* entry = readdir(tasks)) {
            // Skips the . and .. entries.
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream syscall(std::string("/proc/self/task/") + entry->d_name + "/syscall");
            long number = -1;
            if (syscall >> number && (number == kPoll || number == kPpoll))
                found = true;
        }
        closedir(tasks);
        if (found)
            return true;
        std::this_thread::yield();
    }
    return false;
}

class StreamNivraHostTest : public ::testing::Test {
protected:
    void SetUp() override { open(); }
    void TearDown() override { close(); }

    // A fresh camera, device state and stream.
    void open() {
        // close() comes first: the old stream refers to the old channel and grabber and must be
        // gone before they are replaced.
        close();
        camera = std::make_unique<FakeNivraCamera>();
        channel = std::make_unique<gevtest::FakeControlChannel>();
        grabber = std::make_unique<InProcessGrabber>();
        addCamera(*camera);
        auto forwarder = std::make_shared<RegAccessForwarder>(camera->readFunction(), camera->writeFunction());
        registers = std::make_shared<NivraRegisters>(forwarder);
        controller = std::make_shared<PayloadController>(registers);
        // The stream holds the fake channel and the grabber by reference and shares the registers
        // and controller.
        stream = std::make_shared<TestStream>(*channel, *grabber, registers, controller);
        ASSERT_EQ(stream->Initialize(), GC_ERR_SUCCESS);
        // Read once after Initialize, to size announced buffers and to compare with later queries.
        payloadSize = stream->GetDecompressedPayloadSize();
        ASSERT_GT(payloadSize, 0u);
    }
    void close() {
        if (stream)
            stream->Close();
        stream.reset();
        controller.reset();
        registers.reset();
        buffers.clear();
    }

    // Announces `count` buffers of `size` bytes (the payload size by default); queues them.
    void announce(size_t count, bool queue = true, uint64_t size = 0) {
        // A size of 0 means the payload size.
        for (size_t i = 0; i < count; ++i) {
            buffers.emplace_back();
            ConsumerBuffer& buffer = buffers.back();
            buffer.memory.resize(size ? size : payloadSize);
            ASSERT_EQ(stream->AnnounceBuffer(buffer.memory.data(), buffer.memory.size(), &buffer, &buffer.handle),
                      GC_ERR_SUCCESS);
            if (queue) {
                ASSERT_EQ(stream->QueueBuffer(buffer.handle), GC_ERR_SUCCESS);
            }
        }
    }
    void start() { ASSERT_EQ(stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS); }
    void setMode(BufferHandlingMode mode) {
        uint32_t value = static_cast<uint32_t>(mode);
        size_t size = sizeof value;
        // Written to the stream's own port, as a consumer writes the buffer handling mode.
        ASSERT_EQ(stream->WritePort(CDefaultStream::REG_BUFFER_HANDLING_MODE, &value, &size), GC_ERR_SUCCESS);
    }

    // The next delivered buffer, as the new-buffer event hands it out; null at the deadline.
    ConsumerBuffer* nextDelivered() {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < deadline) {
            uint64_t data[2] = {};
            size_t size = sizeof data;
            if (stream->GetNewBufferEventData(data, &size) == GC_ERR_SUCCESS)
                return reinterpret_cast<ConsumerBuffer*>(static_cast<uintptr_t>(data[1]));
            pollfd ready{stream->GetGrabEventHandle()->ReadEnd(), POLLIN, 0};
            poll(&ready, 1, 100);
        }
        return nullptr;
    }
    // Processed buffers the grab thread has put out, by their frame IDs, once `count` wait.
    std::vector<uint64_t> waitingFrames(size_t count) {
        // Rereads the output queue until count buffers wait or the deadline passes; with count 0
        // one read is enough. IDs come oldest first.
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        std::deque<CStreamBufferGEV*> output;
        do {
            output = stream->queues->waitingForCollection();
        } while (output.size() < count && std::chrono::steady_clock::now() < deadline);
        std::vector<uint64_t> ids;
        for (CStreamBufferGEV* buffer : output)
            ids.push_back(buffer->ReadFill([](const BufferFillState& fill) { return fill.frameId; }));
        return ids;
    }
    template <class T>
    T info(ConsumerBuffer& buffer, BUFFER_INFO_CMD command) {
        // size is sizeof T, so T must be the type the command returns.
        T value{};
        size_t size = sizeof value;
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        EXPECT_EQ(stream->GetBufferInfo(buffer.handle, command, &type, &value, &size), GC_ERR_SUCCESS) << command;
        return value;
    }
    // A stream information value of 8 bytes or fewer, read as the consumer reads it.
    uint64_t streamInfo(STREAM_INFO_CMD command) {
        uint64_t value = 0;
        size_t size = sizeof value;
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        EXPECT_EQ(stream->GetInfo(command, &type, &value, &size), GC_ERR_SUCCESS) << command;
        return value;
    }
    std::string errorText(ConsumerBuffer& buffer) {
        // Read into 512 zeroed bytes; the string ends at the first NUL.
        char text[512] = {};
        size_t size = sizeof text;
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        EXPECT_EQ(stream->GetBufferInfo(buffer.handle, BUFFER_INFO_KORVEL_XAPI_ERROR_MSG, &type, text, &size),
                  GC_ERR_SUCCESS);
        return text;
    }

    std::unique_ptr<FakeNivraCamera> camera;
    std::unique_ptr<gevtest::FakeControlChannel> channel;
    std::unique_ptr<InProcessGrabber> grabber;
    std::shared_ptr<NivraRegisters> registers;
    std::shared_ptr<PayloadController> controller;
    std::shared_ptr<TestStream> stream;
    uint64_t payloadSize = 0;
    std::deque<ConsumerBuffer> buffers;  // a deque: announced addresses never move
};

TEST_F(StreamNivraHostTest, FramesBecomeProcessedConsumerBuffersInOrder) {
    // Two consumer buffers; the internal buffers are opened at 16 × 2 bytes × 16 rows = 512 bytes,
    // a frame of both planes at two bytes per pixel.
    announce(2);
    start();
    EXPECT_EQ(grabber->openedCount, CStreamNivraHost::kInternalBufferCount);
    EXPECT_EQ(grabber->openedSize, uint64_t{kWidth} * 2 * 2 * kPlaneHeight);
    // Each delivered buffer is queued again, so they alternate: frames 1 and 3 go into buffers[0],
    // 2 and 4 into buffers[1]. Each holds three parts.
    for (uint64_t id = 1; id <= 4; ++id) {
        grabber->frame(id);
        ConsumerBuffer* delivered = nextDelivered();
        ASSERT_NE(delivered, nullptr) << id;
        EXPECT_EQ(delivered, &buffers[(id - 1) % 2]);
        EXPECT_EQ(info<uint64_t>(*delivered, BUFFER_INFO_FRAMEID), id);
        EXPECT_FALSE(info<bool8_t>(*delivered, BUFFER_INFO_IS_INCOMPLETE));
        uint32_t parts = 0;
        EXPECT_EQ(stream->GetNumBufferParts(delivered->handle, &parts), GC_ERR_SUCCESS);
        EXPECT_EQ(parts, 3u);
        ASSERT_EQ(stream->QueueBuffer(delivered->handle), GC_ERR_SUCCESS);
    }
    ASSERT_EQ(stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    // Stopping revokes every internal buffer.
    EXPECT_EQ(grabber->revoked, static_cast<int>(CStreamNivraHost::kInternalBufferCount));
    EXPECT_FALSE(stream->IsStarted());
}

// A buffer the frame cannot go into is handed out incomplete with the reason, and the next
// buffer takes the next frame: it is never kept back for ever.
TEST_F(StreamNivraHostTest, ABufferTheFrameCannotGoIntoIsDeliveredIncompleteWithTheReason) {
    // 64 bytes is far below the 512-byte frame; 2 * kWidth by kPlaneHeight is 32 × 8 = 256 pixels,
    // the same count as 16 × 16.
    const struct {
        const char* what;
        uint64_t bufferSize;  // 0: the payload size
        uint32_t frameWidth;
        uint32_t frameHeight;
        GC_ERROR code;
        const char* text;
    } cases[] = {
        {"too small", 64, kWidth, 2 * kPlaneHeight, GC_ERR_BUFFER_TOO_SMALL, "insufficient size of output buffer"},
        // The camera's region changed behind the acquisition: as many pixels, other sides.
        {"changed dimensions", 0, 2 * kWidth, kPlaneHeight, GC_ERR_ERROR, "Unexpected input image dimension"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        // The first buffer has the case's size, the second the payload size; both are queued.
        announce(1, true, c.bufferSize);
        announce(1);
        start();
        grabber->frame(7, c.frameWidth, c.frameHeight);
        ConsumerBuffer* failed = nextDelivered();
        // open() cleared the deque, so this is the first of the two buffers.
        ASSERT_EQ(failed, &buffers[buffers.size() - 2]);
        EXPECT_TRUE(info<bool8_t>(*failed, BUFFER_INFO_IS_INCOMPLETE));
        EXPECT_EQ(static_cast<int32_t>(info<uint32_t>(*failed, BUFFER_INFO_KORVEL_XAPI_ERROR_CODE)), c.code);
        EXPECT_NE(errorText(*failed).find(c.text), std::string::npos) << errorText(*failed);

        // The next frame goes into the second buffer and arrives complete.
        grabber->frame(8);
        ConsumerBuffer* next = nextDelivered();
        ASSERT_EQ(next, &buffers.back());
        EXPECT_FALSE(info<bool8_t>(*next, BUFFER_INFO_IS_INCOMPLETE));
    }
}

TEST_F(StreamNivraHostTest, HandlingModesThroughTheGrabLoop) {
    // The two announce calls queue c.queued buffers out of max(1, c.queued) announced. OldestFirst
    // with none queued drops all three frames; with two it keeps 1 and 2 and drops 3.
    // OldestFirstOverwrite takes the oldest waiting buffer for a new frame: with two, frame 3
    // replaces frame 1, leaving 2 and 3. NewestOnly leaves only frame 3 waiting and returns the
    // other two buffers to the input queue.
    const struct {
        const char* what;
        BufferHandlingMode mode;
        size_t queued;
        std::vector<uint64_t> frames;
        std::vector<uint64_t> output;   // frame IDs waiting for collection, oldest first
        size_t inputAfter;              // buffers back in the input queue
    } cases[] = {
        {"OldestFirst without a buffer drops", BufferHandlingMode::OldestFirst, 0, {1, 2, 3}, {}, 0},
        {"OldestFirst keeps every frame it has room for", BufferHandlingMode::OldestFirst, 2, {1, 2, 3}, {1, 2}, 0},
        {"OldestFirstOverwrite reuses the oldest", BufferHandlingMode::OldestFirstOverwrite, 1, {1, 2}, {2}, 0},
        {"OldestFirstOverwrite with two", BufferHandlingMode::OldestFirstOverwrite, 2, {1, 2, 3}, {2, 3}, 0},
        {"NewestOnly keeps the newest", BufferHandlingMode::NewestOnly, 3, {1, 2, 3}, {3}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        setMode(c.mode);
        announce(1, c.queued > 0);
        announce(c.queued > 1 ? c.queued - 1 : 0);
        start();
        for (uint64_t id : c.frames) {
            grabber->frame(id);
            // One frame at a time, so that each one meets the queues its predecessor left.
            ASSERT_TRUE(grabber->waitAllBack());
        }
        EXPECT_EQ(waitingFrames(c.output.size()), c.output);
        EXPECT_EQ(stream->queues->waitingForFill().size(), c.inputAfter);
    }
}

// Called before any StartAcquisition, OnAcquisitionStart returns success yet starts nothing and
// queues nothing to the grabber; called again after a start, it queues no second set.
TEST_F(StreamNivraHostTest, StartWithoutAnOpenChannelOrASecondTimeStartsNothing) {
    EXPECT_EQ(stream->OnAcquisitionStart(), GC_ERR_SUCCESS);
    EXPECT_FALSE(stream->IsStarted());
    EXPECT_EQ(grabber->queuedCount(), 0u);

    announce(1);
    start();
    EXPECT_TRUE(stream->IsStarted());
    EXPECT_EQ(stream->OnAcquisitionStart(), GC_ERR_SUCCESS);
    EXPECT_EQ(grabber->queuedCount(), CStreamNivraHost::kInternalBufferCount);
}

TEST_F(StreamNivraHostTest, AFailingQueueAtStartReleasesTheInternalBuffersAndStartsNoThread) {
    announce(1);
    // Queue call 0 succeeds and call 1 is refused with GC_ERR_RESOURCE_EXHAUSTED, which
    // StartAcquisition returns.
    grabber->failQueueAfter = 1;
    EXPECT_EQ(stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_RESOURCE_EXHAUSTED);
    EXPECT_FALSE(stream->IsStarted());
    EXPECT_EQ(grabber->revoked, 2);  // the one queued and the one refused
}

TEST_F(StreamNivraHostTest, StopWhileTheLoopWaitsEndsTheThreadAndTakesTheBuffersBack) {
    const int32_t flags = g_traceFlags;
    const int32_t level = g_traceLevel;
    // Grab-category info lines show why the loop woke; the settings are put back after the stop.
    g_traceFlags = TRACE_CAT_GRAB;
    g_traceLevel = TRACE_LEVEL_INFO;
    announce(2);
    start();
    // The stop is asked only once some thread of the process is blocked in poll, so the loop is
    // seen waking from its wait.
    ASSERT_TRUE(someThreadWaitsInPoll()) << "the grab thread never reached its poll";
    testing::internal::CaptureStderr();
    ASSERT_EQ(stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    const std::string trace = testing::internal::GetCapturedStderr();
    g_traceFlags = flags;
    g_traceLevel = level;
    EXPECT_NE(trace.find("grab loop: woke up because of termination request."), std::string::npos) << trace;
    EXPECT_NE(trace.find("grab loop: exiting loop."), std::string::npos) << trace;
    // Every internal buffer is revoked on stop.
    EXPECT_EQ(grabber->revoked, static_cast<int>(CStreamNivraHost::kInternalBufferCount));
    // The consumer's buffers were flushed back to the framework, unfilled.
    EXPECT_EQ(stream->queues->waitingForFill().size(), 0u);

    // A new acquisition runs again after the stop.
    start();
    // Frame 11 after the restart reaches a consumer buffer with its ID.
    grabber->frame(11);
    ConsumerBuffer* delivered = nextDelivered();
    ASSERT_NE(delivered, nullptr);
    EXPECT_EQ(info<uint64_t>(*delivered, BUFFER_INFO_FRAMEID), 11u);
}

TEST_F(StreamNivraHostTest, FlowQueriesAndFlowTableNeedGenDCStreaming) {
    // Without GenDC streaming neither the flow count nor the flow table is available.
    uint32_t flows = 0;
    EXPECT_EQ(stream->GetNumFlows(&flows), GC_ERR_NO_DATA);
    // One byte more than the table, so the full-size read below stays inside the array.
    uint8_t table[CStreamNivraHost::kFlowTableBytes + 1] = {};
    size_t size = CStreamNivraHost::kFlowTableBytes;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    EXPECT_EQ(stream->GetInfo(STREAM_INFO_FLOW_TABLE, &type, table, &size), GC_ERR_NO_DATA);

    const uint32_t genDC = 2;
    // The value the test names genDC, written to the host payload-mode register, switches the
    // controller to GenDC, which changes the payload size read next.
    ASSERT_TRUE(registers->write(hostAddress("TestPayloadFormatMode_pValue"), reinterpret_cast<const uint8_t*>(&genDC),
                                 sizeof genDC));
    ASSERT_TRUE(controller->isGenDCActive());
    const uint64_t genDCPayload = stream->GetDecompressedPayloadSize();

    EXPECT_EQ(stream->GetNumFlows(&flows), GC_ERR_SUCCESS);
    EXPECT_EQ(flows, 1u);
    ASSERT_EQ(stream->GetInfo(STREAM_INFO_FLOW_TABLE, &type, table, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(type, INFO_DATATYPE_BUFFER);
    EXPECT_EQ(size, CStreamNivraHost::kFlowTableBytes);
    // The table starts with these 16 fixed bytes; the 8 that follow hold the flow's size in host
    // byte order.
    const uint8_t head[16] = {0x00, 0x70, 0, 0, 24, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(table, head, sizeof head), 0);
    uint64_t flowSize = 0;
    std::memcpy(&flowSize, table + 16, sizeof flowSize);
    EXPECT_EQ(flowSize, genDCPayload);
    // A size one byte short of the table is refused.
    size = CStreamNivraHost::kFlowTableBytes - 1;
    EXPECT_EQ(stream->GetInfo(STREAM_INFO_FLOW_TABLE, &type, table, &size), GC_ERR_BUFFER_TOO_SMALL);

    // Only flow 0 exists; any command but FLOW_INFO_SIZE is not implemented, and the answer needs
    // room for a whole size_t.
    const struct {
        uint32_t index;
        FLOW_INFO_CMD command;
        size_t size;
        GC_ERROR status;
    } cases[] = {
        {0, FLOW_INFO_SIZE, sizeof(size_t), GC_ERR_SUCCESS},
        {1, FLOW_INFO_SIZE, sizeof(size_t), GC_ERR_INVALID_INDEX},
        {0, static_cast<FLOW_INFO_CMD>(1), sizeof(size_t), GC_ERR_NOT_IMPLEMENTED},
        {0, FLOW_INFO_SIZE, sizeof(size_t) - 1, GC_ERR_BUFFER_TOO_SMALL},
    };
    for (const auto& c : cases) {
        size_t value = 0;
        size_t valueSize = c.size;
        EXPECT_EQ(stream->GetFlowInfo(c.index, c.command, &type, &value, &valueSize), c.status) << c.index;
        if (c.status == GC_ERR_SUCCESS) {
            EXPECT_EQ(type, INFO_DATATYPE_SIZET);
            EXPECT_EQ(value, genDCPayload);
        }
    }

    stream->Close();
    // After Close the flow queries report the stream as not initialized.
    EXPECT_EQ(stream->GetNumFlows(&flows), GC_ERR_NOT_INITIALIZED);
    size_t value = 0;
    size_t valueSize = sizeof value;
    EXPECT_EQ(stream->GetFlowInfo(0, FLOW_INFO_SIZE, &type, &value, &valueSize), GC_ERR_NOT_INITIALIZED);
}

// A frame the grab thread drops because the consumer queued no buffer is a lost frame:
// it counts where the consumer reads underruns and in the lost-frame register.
TEST_F(StreamNivraHostTest, FramesWithoutAConsumerBufferCountAsUnderruns) {
    constexpr uint64_t kDropped = 100;
    // One buffer announced but not queued, so every frame finds no consumer buffer.
    announce(1, false);
    start();
    // Read first, so the count need not start at zero.
    const uint64_t before = streamInfo(STREAM_INFO_NUM_UNDERRUN);
    for (uint64_t id = 1; id <= kDropped; ++id)
        grabber->frame(id);
    ASSERT_TRUE(grabber->waitAllBack());
    EXPECT_EQ(streamInfo(STREAM_INFO_NUM_UNDERRUN), before + kDropped);
    uint64_t lost = 0;
    size_t size = sizeof lost;
    // The same count through the stream's own port, 8 bytes wide.
    ASSERT_EQ(stream->ReadPort(CStreamGEV::REG_STATISTIC_BUFFER_UNDERRUN_COUNT, &lost, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(lost, before + kDropped);

    // A buffer queued takes the next frame, and no more is counted.
    ASSERT_EQ(stream->QueueBuffer(buffers.front().handle), GC_ERR_SUCCESS);
    // Frame 101 goes into the buffer queued just before, and the count stays 100 above where it
    // began.
    grabber->frame(kDropped + 1);
    ASSERT_EQ(nextDelivered(), &buffers.front());
    EXPECT_EQ(streamInfo(STREAM_INFO_NUM_UNDERRUN), before + kDropped);
}

// The consumer may ask for the payload size at any time, while the grab thread lays out
// frames with the payload builder that the answer comes from.
TEST_F(StreamNivraHostTest, PayloadSizeQueriesRunBesideTheGrabThread) {
    announce(2);
    start();
    std::atomic<bool> done{false};
    // Reads the payload size as fast as it can until told to stop; every answer must match the
    // size read at open.
    std::thread asking([&] {
        while (!done.load())
            EXPECT_EQ(streamInfo(STREAM_INFO_PAYLOAD_SIZE), payloadSize);
    });
    // A lambda, so that a failed assertion still ends the asking thread.
    const auto grab = [&] {
        for (uint64_t id = 1; id <= 50; ++id) {
            grabber->frame(id);
            ConsumerBuffer* delivered = nextDelivered();
            ASSERT_NE(delivered, nullptr) << id;
            ASSERT_EQ(stream->QueueBuffer(delivered->handle), GC_ERR_SUCCESS);
        }
    };
    grab();
    done = true;
    asking.join();
}

TEST_F(StreamNivraHostTest, OffersAllThreeBufferHandlingModes) {
    // Each of these two capability registers reads 1 through the stream port.
    for (uint64_t address : {CDefaultStream::REG_OLDEST_FIRST_OVERWRITE_IMPLEMENTED,
                             CDefaultStream::REG_NEWEST_ONLY_IMPLEMENTED}) {
        uint32_t value = 0;
        size_t size = sizeof value;
        ASSERT_EQ(stream->ReadPort(address, &value, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(value, 1u) << std::hex << address;
    }
}

}  // namespace
