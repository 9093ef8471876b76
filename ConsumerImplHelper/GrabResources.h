// What one prepared acquisition of a camera holds: the image buffers from a replaceable
// allocator, their GenTL handles, the new-buffer event and how far the set-up got, so
// that finishing undoes exactly the steps that were reached. Also the records that
// describe a delivered buffer to a grab callback.
#pragma once

#include <gentl/GenTL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace GenTLConsumerImplHelper {

class BufferAllocator {
public:
    virtual void* Allocate(size_t size) = 0;
    virtual void Free(void* buffer) = 0;
    // Disposes of the allocator itself.
    virtual void Release() = 0;
    virtual ~BufferAllocator() = default;
};

class HeapAllocator : public BufferAllocator {
public:
    void* Allocate(size_t size) override { return new uint8_t[size]; }
    void Free(void* buffer) override { delete[] static_cast<uint8_t*>(buffer); }
    void Release() override { delete this; }
};

// How far a prepared acquisition got; each step is undone when finishing.
enum GrabProgress : int32_t {
    ProgressCreated = 0,          // nothing to undo
    ProgressAllocating = 1,       // free the allocated memory
    ProgressAnnouncing = 2,       // revoke the announced buffers
    ProgressEventRegistered = 3,  // unregister the new-buffer event
    ProgressQueued = 4,           // flush the queues
    ProgressStreamStarted = 5,    // stop the stream
    ProgressCameraAcquiring = 6,  // execute AcquisitionStop
};

template <class Camera>
struct GrabResources {
    struct Buffer {
        void* memory = nullptr;
        BUFFER_HANDLE handle = nullptr;
        bool queued = false;
    };

    GrabResources(Camera* owner, BufferAllocator* bufferAllocator, size_t bufferCount)
        : buffers(bufferCount), camera(owner), allocator(bufferAllocator) {}

    int32_t progress = ProgressCreated;
    // Set when the undo starts; from then on nothing moves the progress.
    bool finishing = false;
    std::vector<Buffer> buffers;
    Camera* camera = nullptr;
    BufferAllocator* allocator = nullptr;  // not owned
    EVENT_HANDLE newBufferEvent = nullptr;
};

enum GrabStatus : int32_t { Ok = 0, Failed = 1, Timeout = 2 };

struct GrabResult {
    void* base = nullptr;
    size_t sizeFilled = 0;
    size_t payloadType = 0;
    uint64_t pixelFormat = 0;
    BUFFER_HANDLE bufferHandle = nullptr;
    uint64_t frameId = 0;
    uint64_t timestamp = 0;
    int32_t status = Ok;
};

enum PartType : int32_t { Range = 0, Intensity = 1, Confidence = 2, Other = 3 };

struct PartInfo {
    void* base = nullptr;
    size_t dataSize = 0;
    size_t width = 0;
    size_t height = 0;
    size_t offsetX = 0;
    size_t offsetY = 0;
    int32_t partType = Other;
    uint64_t dataFormat = 0;
    uint64_t dataPurposeId = 0;
};

}  // namespace GenTLConsumerImplHelper
