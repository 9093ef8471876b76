/*
 * Tests observable::subject and its underlying detail::collection: notification order,
 * subscription ids, removal and addition during a notification, exceptions thrown by subscribers,
 * and subscriptions that outlive their subject. A shared_ptr token captured by a subscriber,
 * watched through a weak_ptr, shows when the list has destroyed the stored callable. A removal
 * made inside a notification is expected to leave the node alive until collectGarbage runs.
 */
#include "observable/Subject.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using observable::infinite_subscription;
using observable::subject;

// A subscriber that holds a token: the token expires when the list frees the node.
std::function<void(int)> holding(const std::shared_ptr<int>& token) {
    // Capturing the token by value keeps it alive exactly as long as the stored function.
    return [token](int) {};
}

TEST(Subject, CallsSubscribersNewestFirst) {
    subject<void(const std::string&)> s;
    std::string calls;
    for (char name : {'A', 'B', 'C'})
        s.subscribe([&calls, name](const std::string& v) { calls += std::string(1, name) + v; });
    s.notify("1");
    // C subscribed last, so it runs first.
    EXPECT_EQ(calls, "C1B1A1");
}

TEST(Subject, IdsCountFromOneAndRemovalReportsOnce) {
    observable::detail::collection<std::function<void()>> list;
    EXPECT_EQ(list.add([] {}), 1u);
    EXPECT_EQ(list.add([] {}), 2u);
    // Removing id 1 succeeds once; a second removal and an id never issued both report false.
    EXPECT_TRUE(list.remove(1));
    EXPECT_FALSE(list.remove(1));
    EXPECT_FALSE(list.remove(42));
    EXPECT_EQ(list.add([] {}), 3u) << "ids are never reused";
}

TEST(Subject, SubscriberThatLeavesDuringNotifyIsFreedByTheNextCollection) {
    subject<void(int)> s;
    auto stays = std::make_shared<int>();
    auto leaves = std::make_shared<int>();
    const std::weak_ptr<int> staysSeen = stays, leavesSeen = leaves;
    s.subscribe(holding(stays));
    int calls = 0;
    infinite_subscription self;
    // self is captured by reference so the subscriber can unsubscribe itself. It is assigned
    // before the first notify runs.
    self = s.subscribe([&calls, &self, token = std::move(leaves)](int) {
        ++calls;
        self.unsubscribe();
    });
    stays.reset();
    s.notify(1);
    s.notify(2);
    // The self-removing subscriber ran only on the first notification.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(leavesSeen.expired()) << "a removal inside a notification cannot free the node";

    s.subscribers()->collectGarbage();
    EXPECT_TRUE(leavesSeen.expired());
    EXPECT_FALSE(staysSeen.expired());
}

TEST(Subject, SubscriberAddedDuringNotifyWaitsForTheNextOne) {
    subject<void(int)> s;
    std::vector<int> late;
    bool added = false;
    s.subscribe([&](int) {
        if (!added) {
            added = true;
            // Added while notify(1) is running, this subscriber is first called by notify(2).
            s.subscribe([&](int v) { late.push_back(v); });
        }
    });
    s.notify(1);
    s.notify(2);
    EXPECT_EQ(late, std::vector<int>{2});
}

TEST(Subject, ThrowingSubscribersDoNotSilenceTheOthers) {
    const struct {
        const char* name;
        std::function<void(int)> failing;
        const char* what;
    } cases[] = {
        {"standard exception", [](int) { throw std::runtime_error("broken"); }, "broken"},
        {"empty function", std::function<void(int)>(), "bad_function_call"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        subject<void(int)> s;
        std::vector<std::string> calls;
        s.subscribe([&](int) { calls.push_back("first"); });
        s.subscribe(c.failing);
        // Newest first, the order is last, this thrower, the failing case, then first. The
        // logic_error is met before the failing subscriber's exception, and the calls show that
        // the subscribers after each throw still run.
        s.subscribe([&](int) { throw std::logic_error("second failure"); });
        s.subscribe([&](int) { calls.push_back("last"); });
        try {
            s.notify(7);
            ADD_FAILURE() << "the failure must reach the caller";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "second failure") << "the first exception met (newest first) is reported";
        }
        EXPECT_EQ(calls, (std::vector<std::string>{"last", "first"}));

        // The reader section was left: a removal can free its node at once.
        auto token = std::make_shared<int>();
        const std::weak_ptr<int> seen = token;
        // Unsubscribing outside any notification frees the node at once, so the token expires
        // without a collection.
        s.subscribe(holding(token)).unsubscribe();
        token.reset();
        EXPECT_TRUE(seen.expired());
    }
}

TEST(Subject, UnsubscribingAfterTheSubjectIsGoneDoesNothing) {
    infinite_subscription subscription;
    {
        subject<void(int)> s;
        subscription = s.subscribe([](int) {});
    }
    // The subject is already destroyed; the call must not touch it. A default-constructed
    // subscription is also allowed to unsubscribe.
    subscription.unsubscribe();
    infinite_subscription().unsubscribe();
}

TEST(Subject, DestroyingTheSubjectFreesEveryNode) {
    auto token = std::make_shared<int>();
    const std::weak_ptr<int> seen = token;
    {
        subject<void(int)> s;
        s.subscribe(holding(token));
        s.subscribe(holding(token));
        token.reset();
        EXPECT_FALSE(seen.expired());
    }
    // Both nodes held the token; it expires only after the subject's destructor freed them.
    EXPECT_TRUE(seen.expired());
}

}  // namespace
