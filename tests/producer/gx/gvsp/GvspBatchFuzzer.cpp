// Feeds arbitrary datagrams in batches into a stream, interleaved with the caller's other
// operations (time passing, retrieving and requeueing, time-outs, flushes). Buffers are
// exactly their sizes on the heap, so any write outside them is caught.
//
// Input: a configuration byte and a buffer size byte, then operations. Operation byte
// low 3 bits: 0-3 a batch (next byte: record count), 4 time passes, 5 retrieve and
// requeue, 6 packet time-out and give-up delivery, 7 flush and requeue. A record is a
// length byte and that many datagram bytes.
#include "gx/gvsp/GvspClock.h"
#include "gx/gvsp/GvspStream.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

std::atomic<uint32_t> g_now{0};

uint32_t FuzzNow() {
    return g_now.load();
}

GxStatus AcceptRequest(uint64_t, uint32_t, uint32_t, uint32_t, void*) {
    return GX_S_OK;
}

void Copy(void* destination, const void* source, size_t length) {
    std::memcpy(destination, source, length);
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return offset_ >= size_; }
    uint8_t Byte() { return Empty() ? 0 : data_[offset_++]; }
    const uint8_t* Take(size_t* length) {
        *length = std::min(*length, size_ - offset_);
        const uint8_t* taken = data_ + offset_;
        offset_ += *length;
        return taken;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};

struct Buffer {
    std::unique_ptr<uint8_t[]> leader, payload, trailer;
    uint32_t handle = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GvspSetClock(&FuzzNow);
    Input input(data, size);
    const uint8_t config = input.Byte();
    const bool extendedIds = config & 1;
    const size_t headerSize = extendedIds ? kGvspExtendedHeaderSize : kGvspHeaderSize;
    const uint16_t packetSize = static_cast<uint16_t>(28 + headerSize + 1 + ((config >> 1) & 0x1F));
    const uint32_t bufferCount = 1 + ((config >> 6) & 3);
    const uint64_t payloadSize = 1 + input.Byte();
    const uint64_t leaderSize = 1 + (config & 0x3F);
    const uint64_t trailerSize = 1 + (config >> 4);

    GvspStream* stream = nullptr;
    if (GvspStreamCreate(nullptr, &AcceptRequest, &stream) != GX_S_OK)
        return 0;
    GvspStreamSetMaximumNumberResendRequests(stream, 3);
    if (GvspStreamAllocResources(stream, bufferCount, payloadSize, packetSize, extendedIds) != GX_S_OK) {
        GvspStreamDestroy(stream);
        return 0;
    }
    std::vector<Buffer> buffers(bufferCount);
    for (uint32_t i = 0; i < bufferCount; ++i) {
        Buffer& b = buffers[i];
        b.leader = std::make_unique<uint8_t[]>(leaderSize);
        b.payload = std::make_unique<uint8_t[]>(payloadSize);
        b.trailer = std::make_unique<uint8_t[]>(trailerSize);
        GvspStreamAttach(stream, b.leader.get(), leaderSize, b.payload.get(), payloadSize, b.trailer.get(), trailerSize,
                         &b, &b.handle);
        GvspStreamQueue(stream, b.handle);
    }

    std::vector<GvspPacketRecord> records;
    while (!input.Empty()) {
        const uint8_t operation = input.Byte();
        switch (operation & 7) {
        case 4:
            g_now += input.Byte() * 4u;
            break;
        case 5: {
            void* user = nullptr;
            while (GvspStreamGetBuffer(stream, &user, nullptr, nullptr, nullptr, nullptr, nullptr) == GX_S_OK)
                GvspStreamQueue(stream, static_cast<Buffer*>(user)->handle);
            break;
        }
        case 6:
            GvspStreamHandlePacketTimeout(stream);
            GvspStreamDeliverAllBuffers(stream);
            break;
        case 7:
            GvspStreamFlush(stream);
            for (Buffer& b : buffers) {
                void* user = nullptr;
                while (GvspStreamGetBuffer(stream, &user, nullptr, nullptr, nullptr, nullptr, nullptr) == GX_S_OK) {
                }
                GvspStreamQueue(stream, b.handle);
            }
            break;
        default: {
            const uint32_t count = 1 + input.Byte() % 32;
            records.clear();
            for (uint32_t i = 0; i < count && !input.Empty(); ++i) {
                size_t length = input.Byte();
                const uint8_t* datagram = input.Take(&length);
                // The receiver drops datagrams shorter than a header.
                if (length < headerSize)
                    continue;
                records.push_back({datagram, datagram + headerSize, static_cast<uint16_t>(length - headerSize),
                                   static_cast<uint16_t>(i), 0});
            }
            GvspStreamOnNetworkPacketBatch(stream, records.data(), static_cast<uint32_t>(records.size()), &Copy);
            break;
        }
        }
    }
    GvspStreamFlush(stream);
    GvspStreamFreeResources(stream);
    GvspStreamDestroy(stream);
    return 0;
}
