/*
 * Checks observable::value<Bytes>. When set is given a value that differs from the old one, it
 * stores it and calls change subscribers before value subscribers. A value built with an updater
 * refuses set by throwing readonly_value and keeps its value. A change subscriber that throws
 * still lets the value subscribers see the new value, and its exception leaves set. With eq_
 * cleared, set throws bad_function_call and stores nothing, and destroying a value calls its
 * destruction subscribers once.
 */
#include "observable/Value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using observable::value;

TEST(Value, AnnouncesOnlyADifferentValueChangeFirst) {
    // Equality is by content: {1,2} to {1,2} is silent, while a trailing zero or an emptied vector
    // differs and is announced.
    const struct {
        Bytes before, next;
        bool announced;
    } cases[] = {
        {{}, {}, false},
        {{1, 2}, {1, 2}, false},
        {{1, 2}, {1, 3}, true},
        {{1, 2}, {1, 2, 0}, true},
        {{1}, {}, true},
    };
    for (const auto& c : cases) {
        value<Bytes> v(c.before);
        std::vector<std::string> calls;
        v.subscribe([&](const Bytes& b) { calls.push_back("value " + std::to_string(b.size())); });
        v.subscribe_change([&] { calls.push_back("change"); });
        v.set(c.next);
        EXPECT_EQ(v.get(), c.next);
        if (c.announced)
            EXPECT_EQ(calls, (std::vector<std::string>{"change", "value " + std::to_string(c.next.size())}));
        else
            EXPECT_TRUE(calls.empty());
    }
}

TEST(Value, WithAnUpdaterItIsReadOnly) {
    value<Bytes> v(Bytes{9}, std::make_unique<observable::value_updater>());
    bool called = false;
    v.subscribe_change([&] { called = true; });
    try {
        v.set(Bytes{1});
        ADD_FAILURE() << "a read-only value was set";
    } catch (const observable::readonly_value& e) {
        EXPECT_STREQ(e.what(), "Can't set a value that has an associated updater. These values are readonly.");
    }
    EXPECT_EQ(v.get(), Bytes{9});
    EXPECT_FALSE(called);
}

TEST(Value, FailingChangeSubscriberStillLetsTheValueSubscribersKnow) {
    value<Bytes> v;
    Bytes seen;
    v.subscribe([&](const Bytes& b) { seen = b; });
    v.subscribe_change([] { throw std::runtime_error("change failed"); });
    EXPECT_THROW(v.set(Bytes{4, 5}), std::runtime_error);
    EXPECT_EQ(v.get(), (Bytes{4, 5}));
    EXPECT_EQ(seen, (Bytes{4, 5}));
}

TEST(Value, WithoutEqualityTestNothingIsStored) {
    value<Bytes> v(Bytes{1});
    // eq_ is reachable from outside; once it is empty, set throws before the stored value is
    // replaced.
    v.eq_ = nullptr;
    EXPECT_THROW(v.set(Bytes{2}), std::bad_function_call);
    EXPECT_EQ(v.get(), Bytes{1});
}

TEST(Value, DestructionIsAnnounced) {
    int destroyed = 0;
    {
        value<Bytes> v;
        v.subscribe_destruction([&] { ++destroyed; });
    }
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
