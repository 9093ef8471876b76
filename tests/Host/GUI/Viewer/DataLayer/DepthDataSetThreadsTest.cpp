// Views, the point cloud view and the writers ask for a frame's derived items from
// several threads at once: each item must be built once, shared by all callers, and the
// colour arrays (which take a range-map lock inside their own) must not deadlock.
#include "DepthDataSet.h"
#include "SyntheticFrame.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using synthetic_frames::FrameSpec;
using synthetic_frames::InvalidPattern;
using synthetic_frames::SyntheticFrame;

constexpr size_t kThreads = 8;
// Odd rounds start all threads on one item, head on; even rounds on different items.
constexpr int kRounds = 24;
constexpr auto kDeadline = std::chrono::seconds(60);

// Each item as the address of what its getter hands out, and as bytes for comparison.
struct Item {
    const char* name;
    std::function<const void*(const DepthDataSet&)> address;
    std::function<std::vector<uint8_t>(const DepthDataSet&)> bytes;
};

template <typename Array>
std::vector<uint8_t> arrayBytes(const Array* array) {
    const auto* begin = reinterpret_cast<const uint8_t*>(array->getDataPointer());
    return {begin, begin + array->getTotalDataSize()};
}

std::vector<uint8_t> imageBytes(const Image& image) {
    return {image.getData(), image.getData() + image.byteCount()};
}

std::vector<Item> allItems() {
    std::vector<Item> items = {
        {"radial distances", [](const DepthDataSet& f) -> const void* { return f.getRadialDistances().get(); },
         [](const DepthDataSet& f) {
             const auto d = f.getRadialDistances();
             const auto* begin = reinterpret_cast<const uint8_t*>(d->data());
             return std::vector<uint8_t>(begin, begin + d->size() * sizeof(float));
         }},
        {"intensity colours", [](const DepthDataSet& f) -> const void* { return f.getIntensityColors().get(); },
         [](const DepthDataSet& f) { return arrayBytes(f.getIntensityColors().get()); }},
        {"shaded range colours",
         [](const DepthDataSet& f) -> const void* { return f.getRangeColorsWithIntensity().get(); },
         [](const DepthDataSet& f) { return arrayBytes(f.getRangeColorsWithIntensity().get()); }},
    };
    for (const bool radial : {false, true}) {
        items.push_back({radial ? "range colours (radial)" : "range colours (z)",
                         [radial](const DepthDataSet& f) -> const void* { return f.getRangeColors(radial).get(); },
                         [radial](const DepthDataSet& f) { return arrayBytes(f.getRangeColors(radial).get()); }});
        items.push_back({radial ? "grey8 map (radial)" : "grey8 map (z)",
                         [radial](const DepthDataSet& f) -> const void* { return f.getRangeMapGray8(radial).getData(); },
                         [radial](const DepthDataSet& f) { return imageBytes(f.getRangeMapGray8(radial)); }});
        items.push_back({radial ? "grey16 map (radial)" : "grey16 map (z)",
                         [radial](const DepthDataSet& f) -> const void* { return f.getRangeMapGray16(radial).getData(); },
                         [radial](const DepthDataSet& f) { return imageBytes(f.getRangeMapGray16(radial)); }});
        items.push_back({radial ? "colour map (radial)" : "colour map (z)",
                         [radial](const DepthDataSet& f) -> const void* { return f.getRangeMapColor(radial).getData(); },
                         [radial](const DepthDataSet& f) { return imageBytes(f.getRangeMapColor(radial)); }});
    }
    return items;
}

// Starts every thread at once, and lets the test wait for them with a deadline.
class Gate {
public:
    void arriveAndWait() {
        std::unique_lock<std::mutex> lock(mutex);
        ++arrived;
        changed.notify_all();
        changed.wait(lock, [&] { return arrived >= kThreads; });
    }
    void finish() {
        std::lock_guard<std::mutex> lock(mutex);
        ++finished;
        changed.notify_all();
    }
    bool allFinishedBy(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_until(lock, deadline, [&] { return finished == kThreads; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    size_t arrived = 0;
    size_t finished = 0;
};

TEST(DepthDataSetThreads, EightThreadsShareEveryItemBuiltOnce) {
    const std::vector<Item> items = allItems();
    FrameSpec spec = FrameSpec::boxInFrontOfWall(900, 2500);
    spec.width = 96;
    spec.height = 64;
    spec.box = synthetic_frames::BoxFace{24, 16, 48, 32, 900};
    spec.invalid = {InvalidPattern::Random, 30, 7};
    const SyntheticFrame source(spec);

    // What each item holds when one thread builds it alone.
    const DepthDataSetPtr reference = source.dataSet();
    std::vector<std::vector<uint8_t>> expected;
    for (const Item& item : items)
        expected.push_back(item.bytes(*reference));

    for (int round = 0; round < kRounds; ++round) {
        const DepthDataSetPtr frame = source.dataSet();
        auto gate = std::make_shared<Gate>();
        // Written by each thread into its own row; read after all have finished.
        auto seen = std::make_shared<std::array<std::vector<const void*>, kThreads>>();
        std::vector<std::thread> threads;
        for (size_t t = 0; t < kThreads; ++t) {
            threads.emplace_back([frame, gate, seen, &items, t, round] {
                gate->arriveAndWait();
                std::vector<const void*>& mine = (*seen)[t];
                mine.assign(items.size(), nullptr);
                // Every thread asks for every item, in the order of the round.
                const size_t start = round % 2 ? static_cast<size_t>(round / 2) : t * 3;
                for (size_t k = 0; k < items.size(); ++k) {
                    const size_t i = (start + k) % items.size();
                    mine[i] = items[i].address(*frame);
                }
                gate->finish();
            });
        }
        const bool finished = gate->allFinishedBy(std::chrono::steady_clock::now() + kDeadline);
        if (!finished) {
            for (std::thread& thread : threads)
                thread.detach();
            FAIL() << "round " << round << ": the threads did not finish within the deadline (a deadlock?)";
        }
        for (std::thread& thread : threads)
            thread.join();
        for (size_t i = 0; i < items.size(); ++i) {
            const void* first = (*seen)[0][i];
            ASSERT_NE(first, nullptr) << items[i].name;
            for (size_t t = 1; t < kThreads; ++t)
                EXPECT_EQ((*seen)[t][i], first) << items[i].name << ", thread " << t << ", round " << round;
            EXPECT_EQ(items[i].address(*frame), first) << items[i].name;
            EXPECT_EQ(items[i].bytes(*frame), expected[i]) << items[i].name << ", round " << round;
        }
    }
}

}  // namespace
