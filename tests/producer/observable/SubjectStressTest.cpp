// Subscribing, unsubscribing and notifying on one subject from many threads at once.
#include "observable/Subject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(SubjectStress, SubscribersComeAndGoWhileOthersNotify) {
    constexpr int kNotifiers = 4;
    constexpr int kChurners = 4;
    constexpr int kNotifications = 2000;
    constexpr int kChurns = 500;

    observable::subject<void(const int&)> s;
    std::atomic<long> steadyCalls{0};
    std::atomic<long> steadySum{0};
    s.subscribe([&](const int& v) {
        ++steadyCalls;
        steadySum += v;
    });

    // Every churned subscriber holds a token; once all are unsubscribed and a collection
    // ran with no reader inside, every token must have expired.
    std::vector<std::vector<std::weak_ptr<int>>> tokens(kChurners);
    std::atomic<int> churnersDone{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < kChurners; ++c) {
        threads.emplace_back([&, c] {
            for (int i = 0; i < kChurns; ++i) {
                auto token = std::make_shared<int>(i);
                tokens[c].push_back(token);
                auto subscription = s.subscribe([token](const int&) { (void)token; });
                token.reset();
                subscription.unsubscribe();
            }
            ++churnersDone;
        });
    }
    for (int n = 0; n < kNotifiers; ++n) {
        threads.emplace_back([&] {
            for (int i = 1; i <= kNotifications; ++i)
                s.notify(i);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(churnersDone.load(), kChurners);
    EXPECT_EQ(steadyCalls.load(), long{kNotifiers} * kNotifications);
    EXPECT_EQ(steadySum.load(), long{kNotifiers} * kNotifications * (kNotifications + 1) / 2);

    s.subscribers()->collectGarbage();
    for (const auto& perThread : tokens)
        for (const std::weak_ptr<int>& token : perThread)
            ASSERT_TRUE(token.expired());
}

}  // namespace
