/*
 * Checks that one CDecompressor stays usable while four worker threads decompress the same payload
 * and a changer thread keeps swapping its descriptor. The payload comes from case a, so each call
 * either reproduces a's image or is refused with the different-descriptor message. Each worker
 * tallies its results into shared atomic counters. The changer alternates between b's and a's
 * descriptor and copies the decompressor each round until all workers have been joined. It then
 * reinstalls a, so a last decompression on the main thread must reproduce a's image.
 */
#include "CompressionTestImages.h"

#include "compression/CompressionExceptions.h"
#include "compression/Decompressor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace compression_test;
using Compression::CDecompressor;

// Decompressions run side by side on one decompressor while another thread swaps its
// descriptor back and forth: each one finishes whole with the descriptor it started
// with, or refuses the payload as compressed with another one, never anything between.
TEST(DecompressorConcurrency, DecompressionsOverlapAndDescriptorChangesWaitForThem) {
    // The two cases are built with different shapes and arguments, so their descriptor bytes
    // differ; that difference is what makes a's payload refusable under b.
    const EncodedImageCase a = EncodeCase({8, 10, 2, 2, 4}, 0x01080001, 64, 24, 4, 1);
    const EncodedImageCase b = EncodeCase({8, 10, 6, 1, 4}, 0x01080001, 64, 24, 6, 2);
    // Only a's chunk is used, so under b's descriptor every call has to be refused rather than
    // decoded.
    const std::vector<uint8_t> payload = PayloadOf(a.chunk);
    CDecompressor decompressor(a.descriptorBytes.data(), a.descriptorBytes.size());

    constexpr int kWorkers = 4;
    constexpr int kRounds = 200;
    // wrong counts both a finished decode whose bytes differ from a's image and a RuntimeException
    // with any other message.
    std::atomic<int> decoded{0}, refused{0}, wrong{0};
    std::atomic<bool> workersDone{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&] {
            // Each worker owns its output buffer, so comparing against the image never races with
            // another worker's writes.
            std::vector<uint8_t> out(a.image.bytes.size());
            for (int round = 0; round < kRounds; ++round) {
                // The size is passed by pointer and may be rewritten by the call, so it is reset
                // to the full buffer each round.
                size_t size = out.size();
                try {
                    decompressor.DecompressImage(out.data(), &size, payload.data(), payload.size());
                    ++(out == a.image.bytes ? decoded : wrong);
                } catch (const Compression::RuntimeException& e) {
                    // An exception type that is not a RuntimeException would leave the thread
                    // function and call std::terminate, failing the whole run.
                    ++(std::strcmp(e.what(), "Image was compressed with a different compression descriptor.") == 0
                           ? refused
                           : wrong);
                }
            }
        });
    }
    std::thread changer([&] {
        // Even rounds install b and odd rounds install a, so the descriptor keeps flipping for as
        // long as any worker runs.
        for (int round = 0; !workersDone; ++round) {
            const std::vector<uint8_t>& next = round % 2 == 0 ? b.descriptorBytes : a.descriptorBytes;
            decompressor.SetCompressionDescriptor(next.data(), next.size());
            // A copy taken while decompressions are in flight must still see a descriptor, never
            // an empty one from a half-finished swap.
            const CDecompressor copy(decompressor);
            EXPECT_TRUE(copy.HasCompressionDescriptor());
        }
        // Reinstalling a here is what lets the final decompression below succeed.
        decompressor.SetCompressionDescriptor(a.descriptorBytes.data(), a.descriptorBytes.size());
    });
    for (std::thread& worker : workers)
        worker.join();
    // Set only after every worker has joined, so the changer keeps swapping for the whole of the
    // decompression traffic.
    workersDone = true;
    changer.join();

    EXPECT_EQ(0, wrong.load());
    // 4 workers × 200 rounds = 800 calls, each of which must end as a decode or a refusal.
    EXPECT_EQ(kWorkers * kRounds, decoded + refused);
    std::vector<uint8_t> out(a.image.bytes.size());
    size_t size = out.size();
    decompressor.DecompressImage(out.data(), &size, payload.data(), payload.size());
    EXPECT_EQ(a.image.bytes, out);
}

}  // namespace
