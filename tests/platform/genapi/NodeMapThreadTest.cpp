// Several threads write, poll and invalidate one node map while callbacks run and write
// other nodes, inside the lock and after it: every callback sees a consistent pair of
// values, and the sanitizer runs find no race.
#include <GenApi/NodeCallback.h>
#include <GenApi/NodeMapBuilder.h>
#include <GenApi/Pointer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace GenApi;

TEST(NodeMapThreads, WritesPollsAndInvalidationsWhileCallbacksRun) {
    CNodeMapBuilder b;
    b.Integer("A").SetLimits(0, 1 << 30);
    b.Integer("Twice").SetLimits(0, 1 << 30);
    b.Float("Gain").SetLimits(0, 100);
    b.Category("Root", {"A", "Twice", "Gain"});
    auto map = b.Build();
    dynamic_cast<CNodeBase*>(map->GetNode("Gain"))->SetPollingTime(10);
    CIntegerPtr a(map->GetNode("A"));
    CIntegerPtr twice(map->GetNode("Twice"));
    // Keeps Twice at 2 * A; runs inside the lock, so readers never see a half update.
    Register(map->GetNode("A"), [&](INode*) { twice->SetValue(2 * a->GetValue()); });
    std::atomic<int> inconsistent{0};
    std::atomic<int> gainCallbacks{0};
    Register(map->GetNode("Twice"), [&](INode*) {
        if (twice->GetValue() != 2 * a->GetValue())
            ++inconsistent;
    });
    Register(map->GetNode("Gain"), [&](INode*) { ++gainCallbacks; });
    // Runs after the writer left the map: it enters the map again, as any other thread may.
    std::atomic<int> outsideCallbacks{0};
    Register(
        map->GetNode("Twice"),
        [&](INode*) {
            twice->GetValue();
            ++outsideCallbacks;
        },
        cbPostOutsideLock);

    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i)
                a->SetValue(t * kRounds + i);
        });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i)
            map->Poll(5);
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds / 10; ++i)
            map->InvalidateNodes();
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i)
            CFloatPtr(map->GetNode("Gain"))->SetValue(i % 100);
    });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(inconsistent.load(), 0);
    EXPECT_EQ(twice->GetValue(), 2 * a->GetValue());
    EXPECT_GE(gainCallbacks.load(), kRounds);
    EXPECT_GE(outsideCallbacks.load(), 3 * kRounds);
}

}  // namespace
