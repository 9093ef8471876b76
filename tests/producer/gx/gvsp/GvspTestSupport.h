// Test scaffolding for the reassembly library: a clock the test drives, a resend callback
// that records, GVSP packets built field by field, and a stream with attached buffers.
#pragma once

#include "gx/gvsp/GvspClock.h"
#include "gx/gvsp/GvspStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace gvsptest {

constexpr uint8_t kLeader = 1;
constexpr uint8_t kTrailer = 2;
constexpr uint8_t kPayload = 3;

// Time as the library sees it, moved only by the test.
class FakeClock {
public:
    FakeClock() {
        Now() = 1000;
        GvspSetClock([] { return Now().load(); });
    }
    ~FakeClock() { GvspSetClock(nullptr); }
    void Advance(uint32_t ms) { Now() += ms; }

private:
    static std::atomic<uint32_t>& Now() {
        static std::atomic<uint32_t> now{0};
        return now;
    }
};

struct ResendRequest {
    uint64_t block;
    uint32_t first;
    uint32_t last;
    bool operator==(const ResendRequest& other) const {
        return block == other.block && first == other.first && last == other.last;
    }
};

inline std::ostream& operator<<(std::ostream& out, const ResendRequest& request) {
    return out << request.block << ":" << request.first << "-" << request.last;
}

// A packet as it comes off the wire: header and payload in one datagram.
struct Packet {
    std::vector<uint8_t> bytes;
    size_t headerSize;
    const uint8_t* Header() const { return bytes.data(); }
    const uint8_t* Payload() const { return bytes.data() + headerSize; }
    uint16_t PayloadLength() const { return static_cast<uint16_t>(bytes.size() - headerSize); }
};

inline void PutBigEndian(std::vector<uint8_t>& bytes, size_t offset, uint64_t value, size_t count) {
    for (size_t i = 0; i < count; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * (count - 1 - i)));
}

// The payload byte at `offset` of a block's image: lets a test check placement exactly. A
// camera that began its ids again sends other frames under the same ids: `run` counts its runs.
inline uint8_t ImageByte(uint64_t block, uint64_t offset, uint32_t run = 0) {
    return static_cast<uint8_t>(block * 31 + uint64_t{run} * 97 + offset * 7 + offset / 251);
}

inline Packet MakePacket(bool extendedIds, uint16_t status, uint64_t block, uint8_t format, uint32_t id,
                         std::vector<uint8_t> payload) {
    Packet packet;
    packet.headerSize = extendedIds ? kGvspExtendedHeaderSize : kGvspHeaderSize;
    packet.bytes.assign(packet.headerSize, 0);
    PutBigEndian(packet.bytes, 0, status, 2);
    packet.bytes[4] = static_cast<uint8_t>(format | (extendedIds ? 0x80 : 0));
    if (extendedIds) {
        PutBigEndian(packet.bytes, 8, block, 8);
        PutBigEndian(packet.bytes, 16, id, 4);
    } else {
        PutBigEndian(packet.bytes, 2, block, 2);
        PutBigEndian(packet.bytes, 5, id, 3);
    }
    packet.bytes.insert(packet.bytes.end(), payload.begin(), payload.end());
    return packet;
}

inline void Copy(void* destination, const void* source, size_t length) {
    std::memcpy(destination, source, length);
}

struct Delivered {
    uint64_t block;
    uint32_t status;
    uint64_t leaderBytes;
    uint64_t payloadBytes;
    uint64_t trailerBytes;
    void* userContext;
};

struct Counters {
    uint32_t buffersTotal, buffersFailed, underruns, packetsTotal, packetsFailed, resendRequests, resendPackets;
};

// A stream with `bufferCount` attached buffers of `payloadSize` bytes, each area followed
// by guard bytes that must never change.
class TestStream {
public:
    static constexpr uint64_t kLeaderSize = 64;
    static constexpr uint64_t kTrailerSize = 32;
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kGuardByte = 0xA5;

    struct Options {
        bool extendedIds = false;
        uint32_t bufferCount = 2;
        uint64_t payloadSize = 64;
        uint16_t packetSize = 36 + 16;
        bool withCallback = true;
    };

    explicit TestStream(Options options) : options_(options) {
        EXPECT_EQ(GvspStreamCreate(this, options.withCallback ? &Record : nullptr, &stream_), GX_S_OK);
        EXPECT_EQ(GvspStreamAllocResources(stream_, options.bufferCount, options.payloadSize, options.packetSize,
                                           options.extendedIds),
                  GX_S_OK);
        buffers_.resize(options.bufferCount);
        for (uint32_t i = 0; i < options.bufferCount; ++i) {
            Buffer& buffer = buffers_[i];
            buffer.leader.assign(kLeaderSize + kGuard, kGuardByte);
            buffer.payload.assign(options.payloadSize + kGuard, kGuardByte);
            buffer.trailer.assign(kTrailerSize + kGuard, kGuardByte);
            EXPECT_EQ(GvspStreamAttach(stream_, buffer.leader.data(), kLeaderSize, buffer.payload.data(),
                                       options.payloadSize, buffer.trailer.data(), kTrailerSize, &buffer,
                                       &buffer.handle),
                      GX_S_OK);
        }
    }
    ~TestStream() {
        GvspStreamFreeResources(stream_);
        GvspStreamDestroy(stream_);
    }

    GvspStream* Get() const { return stream_; }
    bool ExtendedIds() const { return options_.extendedIds; }
    uint32_t PayloadBytesPerPacket() const {
        return options_.packetSize - 36 - (options_.extendedIds ? 12 : 0);
    }
    uint32_t PayloadPackets() const {
        return static_cast<uint32_t>((options_.payloadSize + PayloadBytesPerPacket() - 1) / PayloadBytesPerPacket());
    }

    void Queue(uint32_t buffer) { ASSERT_EQ(GvspStreamQueue(stream_, buffers_[buffer].handle), GX_S_OK); }
    void QueueAll() {
        for (uint32_t i = 0; i < buffers_.size(); ++i)
            Queue(i);
    }

    void Feed(const Packet& packet) {
        if (holding_) {
            held_.push_back({packet, GvspImp::Now()});
            return;
        }
        GvspStreamOnNetworkPacket(stream_, packet.Header(), packet.Payload(), packet.PayloadLength(), &Copy);
    }

    // A receive thread that runs late: from Hold() on, packets stay in the socket as they
    // arrive; ReadHeld() reads them all in one batch, each with how long ago it arrived.
    void Hold() { holding_ = true; }
    void ReadHeld() {
        holding_ = false;
        const uint32_t now = GvspImp::Now();
        std::vector<GvspPacketRecord> records;
        for (const HeldPacket& held : held_)
            records.push_back({held.packet.Header(), held.packet.Payload(), held.packet.PayloadLength(), 0,
                               (now - held.arrivedAt) * 1000});
        GvspStreamOnNetworkPacketBatch(stream_, records.data(), static_cast<uint32_t>(records.size()), &Copy);
        held_.clear();
    }
    void Feed(uint16_t status, uint64_t block, uint8_t format, uint32_t id) {
        Feed(MakePacket(options_.extendedIds, status, block, format, id, PayloadOf(block, format, id)));
    }
    // The bytes a packet of a test image carries, in the camera's current run.
    std::vector<uint8_t> PayloadOf(uint64_t block, uint8_t format, uint32_t id) const {
        if (format != kPayload || id == 0)
            return std::vector<uint8_t>(std::min<uint32_t>(8, PayloadBytesPerPacket()),
                                        static_cast<uint8_t>(format + 16 * cameraRun));
        const uint64_t offset = uint64_t{id - 1} * PayloadBytesPerPacket();
        std::vector<uint8_t> bytes;
        for (uint64_t i = offset; i < offset + PayloadBytesPerPacket() && i < options_.payloadSize; ++i)
            bytes.push_back(ImageByte(block, i, cameraRun));
        return bytes;
    }
    // Leader, every payload packet but the skipped ones, trailer.
    void FeedFrame(uint64_t block, std::vector<uint32_t> skipped = {}) {
        Feed(0, block, kLeader, 0);
        for (uint32_t id = 1; id <= PayloadPackets(); ++id)
            if (std::find(skipped.begin(), skipped.end(), id) == skipped.end())
                Feed(0, block, kPayload, id);
        Feed(0, block, kTrailer, PayloadPackets() + 1);
    }

    // A camera's answer to a request: the packets again when it still holds the block, else
    // one PACKET_UNAVAILABLE packet. Resent packets carry PACKET_RESEND, or SUCCESS as many
    // cameras send them.
    static constexpr uint16_t kResent = 0x0100;
    // By value: answering may make new requests, which moves the recorded ones.
    // `lost`: ids of packets lost on the way back.
    void Answer(ResendRequest request, const std::vector<uint64_t>& cameraHolds, uint16_t resentStatus = kResent,
                const std::vector<uint32_t>& lost = {}) {
        constexpr uint16_t kUnavailable = 0x800C;
        if (std::find(cameraHolds.begin(), cameraHolds.end(), request.block) == cameraHolds.end()) {
            Feed(MakePacket(options_.extendedIds, kUnavailable, request.block, request.first == 0 ? kLeader : kPayload,
                            request.first, {}));
            return;
        }
        const uint32_t trailerId = PayloadPackets() + 1;
        for (uint32_t id = request.first; id <= std::min(request.last, trailerId); ++id)
            if (std::find(lost.begin(), lost.end(), id) == lost.end())
                Feed(resentStatus, request.block, id == 0 ? kLeader : id == trailerId ? kTrailer : kPayload, id);
    }

    // What the receiver does when the socket stayed silent for its time-out.
    void ReceiverTimeout() {
        GvspStreamHandlePacketTimeout(stream_);
        GvspStreamDeliverBuffers(stream_);
    }

    std::vector<Delivered> TakeAll() {
        std::vector<Delivered> all;
        Delivered d{};
        while (GvspStreamGetBuffer(stream_, &d.userContext, &d.leaderBytes, &d.payloadBytes, &d.trailerBytes,
                                   &d.block, &d.status) == GX_S_OK)
            all.push_back(d);
        return all;
    }

    // Whether the buffer's first `bytes` payload bytes are the block's image of the camera's
    // `run` and its guards are untouched.
    // `otherFrame`: the bytes of another frame under the same id, each image byte inverted.
    bool HoldsImage(uint32_t buffer, uint64_t block, uint64_t bytes, bool otherFrame = false, uint32_t run = 0) const {
        const Buffer& b = buffers_[buffer];
        for (uint64_t i = 0; i < bytes && i < options_.payloadSize; ++i) {
            const uint8_t image = ImageByte(block, i, run);
            if (b.payload[i] != (otherFrame ? static_cast<uint8_t>(~image) : image))
                return false;
        }
        return GuardsIntact(buffer);
    }
    // Whether the buffer's leader is the one the camera's `run` sends (inverted: another frame's).
    bool HoldsLeaderOf(uint32_t buffer, uint32_t run, bool otherFrame = false) const {
        const Buffer& b = buffers_[buffer];
        const uint8_t sent = static_cast<uint8_t>(kLeader + 16 * run);
        const uint32_t length = std::min<uint32_t>(8, PayloadBytesPerPacket());
        for (uint32_t i = 0; i < length; ++i)
            if (b.leader[i] != (otherFrame ? static_cast<uint8_t>(~sent) : sent))
                return false;
        return true;
    }
    bool GuardsIntact(uint32_t buffer) const {
        const Buffer& b = buffers_[buffer];
        auto intact = [](const std::vector<uint8_t>& area, uint64_t size) {
            for (uint64_t i = size; i < area.size(); ++i)
                if (area[i] != kGuardByte)
                    return false;
            return true;
        };
        return intact(b.leader, kLeaderSize) && intact(b.payload, options_.payloadSize) &&
               intact(b.trailer, kTrailerSize);
    }
    void* UserContext(uint32_t buffer) { return &buffers_[buffer]; }
    uint32_t IndexOf(void* userContext) const {
        return static_cast<uint32_t>(static_cast<const Buffer*>(userContext) - buffers_.data());
    }
    const void* PayloadArea(uint32_t buffer) const { return buffers_[buffer].payload.data(); }
    uint32_t Handle(uint32_t buffer) const { return buffers_[buffer].handle; }

    Counters ReadCounters() const {
        Counters c{};
        EXPECT_EQ(GvspStreamGetCounterBufferTotal(stream_, &c.buffersTotal), GX_S_OK);
        EXPECT_EQ(GvspStreamGetCounterBufferFailed(stream_, &c.buffersFailed), GX_S_OK);
        EXPECT_EQ(GvspStreamGetCounterBufferUnderruns(stream_, &c.underruns), GX_S_OK);
        EXPECT_EQ(GvspStreamGetCounterPacketsTotal(stream_, &c.packetsTotal), GX_S_OK);
        EXPECT_EQ(GvspStreamGetCounterPacketsFailed(stream_, &c.packetsFailed), GX_S_OK);
        EXPECT_EQ(GvspStreamGetCounterResendRequests(stream_, &c.resendRequests), GX_S_OK);
        EXPECT_EQ(GvspStreamGetCounterResendPackets(stream_, &c.resendPackets), GX_S_OK);
        return c;
    }

    std::vector<ResendRequest> requests;
    GxStatus callbackAnswer = GX_S_OK;
    // The camera's run: each time it begins its ids again, its frames are other ones.
    uint32_t cameraRun = 0;

private:
    struct Buffer {
        std::vector<uint8_t> leader, payload, trailer;
        uint32_t handle = 0;
    };

    static GxStatus Record(uint64_t block, uint32_t, uint32_t first, uint32_t last, void* user) {
        auto* self = static_cast<TestStream*>(user);
        self->requests.push_back({block, first, last});
        return self->callbackAnswer;
    }

    struct HeldPacket {
        Packet packet;
        uint32_t arrivedAt;
    };

    Options options_;
    GvspStream* stream_ = nullptr;
    std::vector<Buffer> buffers_;
    bool holding_ = false;
    std::vector<HeldPacket> held_;
};

}  // namespace gvsptest
