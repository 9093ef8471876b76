// Packets per second through the GVSP reassembly library on one core: whole 1,228,800-byte
// frames fed in batches of 32 packets, copied into their buffers, delivered and requeued.
// With loss, the requested packets come back as resent packets after the trailer, as a
// camera answers a resend request.
//   build/benchmarks/gvsp_benchmark
// Arguments: payload bytes per packet, loss in per mille.
#include "gx/gvsp/GvspStream.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Frame size, which sets the packet count per frame. With 1464-byte payloads that is 840 payload
// packets, the last one partly filled; with 8964-byte payloads it is 138.
constexpr uint64_t kFrameBytes = 1228800;
// Largest number of records handed to one GvspStreamOnNetworkPacketBatch call.
constexpr uint32_t kBatch = 32;
constexpr uint32_t kBuffers = 3;
// Format codes written into header byte 4: leader, trailer and payload packets.
constexpr uint8_t kLeader = 1;
constexpr uint8_t kTrailer = 2;
constexpr uint8_t kPayload = 3;

// One resend request captured from the stream: the block and the packet ids first to last,
// inclusive.
struct Request {
    uint64_t block;
    uint32_t first;
    uint32_t last;
};

// Resend callback, given &requests as its user pointer. It only records the request, ignores the
// third argument and answers GX_S_OK; the main loop then replays the packets.
GxStatus RecordRequest(uint64_t block, uint32_t, uint32_t first, uint32_t last, void* user) {
    static_cast<std::vector<Request>*>(user)->push_back({block, first, last});
    return GX_S_OK;
}

void Copy(void* destination, const void* source, size_t length) {
    std::memcpy(destination, source, length);
}

// Big-endian 8-byte header: 2 bytes of status, the low 16 bits of the block, the format, and a
// 24-bit packet id. For example, id 839 is written as 00 03 47.
void WriteHeader(uint8_t* header, uint16_t status, uint64_t block, uint8_t format, uint32_t id) {
    header[0] = static_cast<uint8_t>(status >> 8);
    header[1] = static_cast<uint8_t>(status);
    header[2] = static_cast<uint8_t>(block >> 8);
    header[3] = static_cast<uint8_t>(block);
    header[4] = format;
    header[5] = static_cast<uint8_t>(id >> 16);
    header[6] = static_cast<uint8_t>(id >> 8);
    header[7] = static_cast<uint8_t>(id);
}

// A small deterministic generator: the same packets are lost in every run.
uint32_t NextRandom(uint32_t& state) {
    // 32-bit xorshift; a state of zero would stay zero forever, so the seed must be non-zero.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Splits the records into batches of kBatch; 842 records, for example, go in as 26 batches of 32
// and a last one of 10.
void Feed(GvspStream* stream, std::vector<GvspPacketRecord>& records) {
    for (size_t first = 0; first < records.size(); first += kBatch) {
        const uint32_t count = static_cast<uint32_t>(std::min<size_t>(kBatch, records.size() - first));
        GvspStreamOnNetworkPacketBatch(stream, records.data() + first, count, &Copy);
    }
}

void BM_GvspFrames(benchmark::State& state) {
    const uint32_t payloadBytes = static_cast<uint32_t>(state.range(0));
    const uint32_t lossPerMille = static_cast<uint32_t>(state.range(1));
    // Rounded-up division, so that a partly filled last packet still counts: 1228800 / 1464 is
    // 839.3, which gives 840.
    const uint32_t payloadPackets = static_cast<uint32_t>((kFrameBytes + payloadBytes - 1) / payloadBytes);
    // Plus one leader packet (id 0) and one trailer packet (the last id).
    const uint32_t packetsPerFrame = payloadPackets + 2;

    std::vector<Request> requests;
    GvspStream* stream = nullptr;
    GvspStreamCreate(&requests, &RecordRequest, &stream);
    GvspStreamAllocResources(stream, kBuffers, kFrameBytes, static_cast<uint16_t>(payloadBytes + 36), 0);
    // Each buffer gets three allocations: the frame data at areas[3i] and two 256-byte areas.
    // handles is sized up front, so the addresses of its elements stay valid; they are given as
    // the user pointers that later lead back to each handle.
    std::vector<std::unique_ptr<uint8_t[]>> areas;
    std::vector<uint32_t> handles(kBuffers);
    for (uint32_t i = 0; i < kBuffers; ++i) {
        areas.push_back(std::make_unique<uint8_t[]>(kFrameBytes));
        areas.push_back(std::make_unique<uint8_t[]>(256));
        areas.push_back(std::make_unique<uint8_t[]>(256));
        GvspStreamAttach(stream, areas[3 * i + 1].get(), 256, areas[3 * i].get(), kFrameBytes,
                         areas[3 * i + 2].get(), 256, &handles[i], &handles[i]);
        GvspStreamQueue(stream, handles[i]);
    }

    // One payload for every packet (the content does not matter), one header per packet id.
    std::vector<uint8_t> payload(payloadBytes, 0x5A);
    // One header slot per packet id, rewritten for every frame.
    std::vector<uint8_t> headers(size_t{packetsPerFrame} * kGvspHeaderSize);
    std::vector<uint8_t> resentHeaders(size_t{packetsPerFrame} * kGvspHeaderSize);
    std::vector<GvspPacketRecord> records;
    std::vector<GvspPacketRecord> resent;
    uint32_t random = 0x12345678;
    uint64_t block = 0;
    uint64_t packets = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        // Keeps the block number in 1..65535, so it fits the 16-bit header field and is never 0:
        // after 65535 the next value is 0 % 65535 + 1 = 1.
        block = block % 0xFFFF + 1;
        records.clear();
        for (uint32_t id = 0; id < packetsPerFrame; ++id) {
            // Only payload packets can be dropped, each with a chance of lossPerMille in 1000;
            // with 10, about one packet in 100 is dropped.
            const uint8_t format = id == 0 ? kLeader : id == packetsPerFrame - 1 ? kTrailer : kPayload;
            if (format == kPayload && lossPerMille && NextRandom(random) % 1000 < lossPerMille)
                continue;
            uint8_t* header = &headers[size_t{id} * kGvspHeaderSize];
            WriteHeader(header, 0, block, format, id);
            const uint16_t length = format == kPayload ? static_cast<uint16_t>(payloadBytes) : 48;
            records.push_back({header, payload.data(), length, 0, 0});
        }
        Feed(stream, records);
        packets += records.size();
        if (!requests.empty()) {
            resent.clear();
            for (const Request& request : requests)
                for (uint32_t id = request.first; id <= request.last && id <= payloadPackets; ++id) {
                    uint8_t* header = &resentHeaders[size_t{id} * kGvspHeaderSize];
                    WriteHeader(header, 0x0100, request.block, kPayload, id);
                    resent.push_back({header, payload.data(), static_cast<uint16_t>(payloadBytes), 0, 0});
                }
            // Cleared before the resent packets are fed, so any request raised while they are
            // processed is kept and answered in the next iteration.
            requests.clear();
            Feed(stream, resent);
            packets += resent.size();
        }
        void* user = nullptr;
        uint32_t status = 0;
        // Drains every buffer that is ready. A status of 0 counts as a whole frame, and each
        // buffer is requeued through the handle its user pointer leads to, so the three buffers
        // keep cycling.
        while (GvspStreamGetBuffer(stream, &user, nullptr, nullptr, nullptr, nullptr, &status) == GX_S_OK) {
            frames += status == 0;
            GvspStreamQueue(stream, *static_cast<uint32_t*>(user));
        }
    }
    // The packet count includes resent packets, so the items rate rises with loss.
    state.SetItemsProcessed(static_cast<int64_t>(packets));
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    // Seconds per (packets x 1e-9): nanoseconds per packet (the report appends an "s").
    state.counters["ns_per_packet"] = benchmark::Counter(static_cast<double>(packets) * 1e-9,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    uint32_t failed = 0;
    GvspStreamGetCounterBufferFailed(stream, &failed);
    state.counters["failed buffers"] = failed;
    // Resources are freed before the stream itself is destroyed.
    GvspStreamFreeResources(stream);
    GvspStreamDestroy(stream);
}

BENCHMARK(BM_GvspFrames)
    ->ArgNames({"payload", "loss_permille"})
    ->Args({1464, 0})
    ->Args({1464, 10})
    ->Args({8964, 0})
    ->Args({8964, 10})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
