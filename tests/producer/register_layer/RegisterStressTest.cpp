// One register written, read and watched from many threads at once, with subscribers
// coming and going and a provider that fails now and then (its trace lines are written
// concurrently).
#include "register_layer/Register.h"
#include "register_layer/RegisterMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(RegisterStress, ConcurrentWritesReachEverySteadySubscriber) {
    constexpr int kWriters = 4;
    constexpr int kChurners = 2;
    constexpr int kReaders = 2;
    constexpr unsigned kWrites = 1500;
    constexpr int kChurns = 300;
    constexpr int kReads = 2000;

    std::atomic<unsigned> stored{0};
    std::atomic<unsigned> providerCalls{0};
    auto reg = std::make_shared<register_layer::Register<unsigned int>>(
        0x1000,
        [&]() -> unsigned int {
            // Every 64th call fails: the write or read it belongs to is refused and traced.
            if (++providerCalls % 64 == 0)
                throw std::runtime_error("provider hiccup");
            return stored.load();
        },
        [&](const unsigned int& v) { stored = v; });
    register_layer::RegisterMap map;
    map.add(reg);

    std::atomic<long> announced{0};
    reg->subscribe([&](const unsigned int&) { ++announced; });

    testing::internal::CaptureStderr();  // the hiccups' trace lines
    std::atomic<long> accepted{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            for (unsigned i = 0; i < kWrites; ++i) {
                // Each writer its own values, never 0, so that most writes change the value.
                const unsigned value = (i << 3) | static_cast<unsigned>(w + 1);
                const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
                if (map.write(0x1000, bytes, 4))
                    ++accepted;
            }
        });
    for (int c = 0; c < kChurners; ++c)
        threads.emplace_back([&] {
            // Removed nodes wait for a moment without readers to be freed, so churning
            // without end while others notify would only grow the list: a fixed amount.
            for (int i = 0; i < kChurns; ++i)
                reg->subscribe([](const unsigned int&) {}).unsubscribe();
        });
    for (int r = 0; r < kReaders; ++r)
        threads.emplace_back([&] {
            uint8_t bytes[4];
            for (int i = 0; i < kReads; ++i)
                map.read(0x1002, bytes, 2);
        });
    for (std::thread& thread : threads)
        thread.join();
    testing::internal::GetCapturedStderr();

    EXPECT_GT(accepted.load(), 0);
    EXPECT_LE(accepted.load(), long{kWriters} * kWrites);
    // Every accepted write announced at most once; concurrent writers may see their own
    // value as unchanged, so fewer is possible.
    EXPECT_LE(announced.load(), accepted.load());
    EXPECT_GT(announced.load(), 0);
}

}  // namespace
