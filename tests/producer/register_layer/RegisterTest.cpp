/*
 * Tests Register<T>, which holds one value of T, through byte-level read and write and typed get
 * and set, with trace lines captured by TracedBy. A byte access is accepted only when it ends
 * exactly at the value's last byte. A partial write merges its bytes into the value read from the
 * provider and passes the result to the updater. Subscribers are told only when the new value
 * compares changed, and a whole write or set asks the provider for the old value only while
 * someone is subscribed; exceptions from the provider, updater or subscribers become trace lines
 * and decide the boolean results.
 */
#include "TraceCapture.h"

#include "register_layer/Register.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using register_layer::Register;
using register_layer_test::Texts;
using register_layer_test::TracedBy;
using Bytes = std::vector<uint8_t>;

constexpr uint64_t kAddress = 0x1000;

TEST(Register, ReadsOnlyAccessesThatEndAtTheLastByte) {
    // Accepted only when offset + len == 4 and len > 0, so {0, 2} is refused though it lies
    // inside; SIZE_MAX + 5 wraps to 4 in size_t yet is refused, and its trace address 0x1000 +
    // SIZE_MAX wraps to 0xfff.
    const struct {
        size_t offset, len;
        std::optional<Bytes> bytes;  // empty: refused
        const char* trace;
    } cases[] = {
        {0, 4, Bytes{0x11, 0x22, 0x33, 0x44}, nullptr},
        {1, 3, Bytes{0x22, 0x33, 0x44}, nullptr},
        {2, 2, Bytes{0x33, 0x44}, nullptr},
        {3, 1, Bytes{0x44}, nullptr},
        {0, 2, std::nullopt, "Size mismatch reading 2 bytes from 00001000. Register size is 4."},
        {1, 4, std::nullopt, "Size mismatch reading 4 bytes from 00001001. Register size is 4."},
        {0, 8, std::nullopt, "Size mismatch reading 8 bytes from 00001000. Register size is 4."},
        {4, 0, std::nullopt, "Size mismatch reading 0 bytes from 00001004. Register size is 4."},
        {0, 0, std::nullopt, "Size mismatch reading 0 bytes from 00001000. Register size is 4."},
        {SIZE_MAX, 5, std::nullopt, "Size mismatch reading 5 bytes from 00000fff. Register size is 4."},
    };
    int providerCalls = 0;
    // 0x44332211 reads as 0x11, 0x22, 0x33, 0x44, low byte first, so offset o starts at the byte
    // 0x11 * (o + 1).
    auto reg = std::make_shared<Register<unsigned int>>(
        kAddress, [&] { ++providerCalls; return 0x44332211u; }, [](const unsigned int&) {});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " len " << c.len);
        Bytes out(8, 0xEE);
        bool result = false;
        providerCalls = 0;
        const Texts traced = TracedBy([&] { result = reg->read(out.data(), c.len, c.offset); });
        if (c.bytes) {
            EXPECT_TRUE(result);
            EXPECT_EQ(Bytes(out.begin(), out.begin() + c.len), *c.bytes);
            EXPECT_EQ(out[c.len], 0xEE);
            EXPECT_TRUE(traced.empty());
        } else {
            EXPECT_FALSE(result);
            EXPECT_EQ(out, Bytes(8, 0xEE));
            EXPECT_EQ(traced, Texts{c.trace});
            // Refused reads never reach the provider: the range check comes first.
            EXPECT_EQ(providerCalls, 0);
        }
    }
}

TEST(Register, WritesMergeIntoTheCurrentValue) {
    // The provider gives 0xAABBCCDD, bytes DD CC BB AA; writing 01 02 at offset 2 replaces BB AA,
    // giving 0x0201CCDD. A write must also end at the last byte, so {0, 2 bytes} is refused.
    const struct {
        size_t offset;
        Bytes bytes;
        std::optional<unsigned int> stored;  // empty: refused
        const char* trace;
    } cases[] = {
        {0, {0x01, 0x02, 0x03, 0x04}, 0x04030201u, nullptr},
        {2, {0x01, 0x02}, 0x0201CCDDu, nullptr},
        {3, {0x7F}, 0x7FBBCCDDu, nullptr},
        {0, {0x01, 0x02}, std::nullopt, "Size mismatch when writing 2 bytes to 00001000. Register size is 4."},
        {2, {0x01, 0x02, 0x03}, std::nullopt, "Size mismatch when writing 3 bytes to 00001002. Register size is 4."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " len " << c.bytes.size());
        std::vector<unsigned int> stored;
        auto reg = std::make_shared<Register<unsigned int>>(
            kAddress, [] { return 0xAABBCCDDu; }, [&](const unsigned int& v) { stored.push_back(v); });
        bool result = false;
        const Texts traced = TracedBy([&] { result = reg->write(c.bytes.data(), c.bytes.size(), c.offset); });
        EXPECT_EQ(result, c.stored.has_value());
        // A refused write never calls the updater.
        EXPECT_EQ(stored, c.stored ? std::vector<unsigned int>{*c.stored} : std::vector<unsigned int>{});
        EXPECT_EQ(traced, c.trace ? Texts{c.trace} : Texts{});
    }
}

// The expected results fit announcing only when one value compares less than the other: +0 and -0
// are neither, every ordering with NaN is false, and -inf < inf.
TEST(Register, AnnouncesAFloatOnlyWhenItCompareChanged) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float current, next;
        bool announced;
    } cases[] = {
        {1.5f, 1.5f, false}, {1.5f, 2.5f, true}, {+0.0f, -0.0f, false}, {-0.0f, +0.0f, false},
        {nan, nan, false},   {1.0f, nan, false}, {nan, 1.0f, false},    {inf, -inf, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " -> " << c.next);
        uint32_t storedBits = 0;
        int updates = 0;
        auto reg = std::make_shared<Register<float>>(
            kAddress, [&] { return c.current; },
            [&](const float& v) {
                std::memcpy(&storedBits, &v, sizeof v);
                ++updates;
            });
        std::vector<float> announced;
        reg->subscribe([&](const float& v) { announced.push_back(v); });
        EXPECT_TRUE(reg->set(c.next));
        uint32_t nextBits = 0;
        std::memcpy(&nextBits, &c.next, sizeof nextBits);
        EXPECT_EQ(updates, 1) << "the updater runs whether or not the value changes";
        // The stored bits equal those of next, so -0.0 is stored as given even when nothing is
        // announced.
        EXPECT_EQ(storedBits, nextBits);
        EXPECT_EQ(announced.size(), c.announced ? 1u : 0u);
    }
}

// The provider always returns -1, so set(-1) is silent, while set(7) and the write of 5 are
// announced with the value written, not a value read back.
TEST(Register, AnnouncesTheValueThatWasSetNotOneReadBack) {
    auto reg = std::make_shared<Register<int>>(kAddress, [] { return -1; }, [](const int&) {});
    std::vector<int> announced;
    reg->subscribe([&](const int& v) { announced.push_back(v); });
    EXPECT_TRUE(reg->set(-1));
    EXPECT_TRUE(reg->set(7));
    const uint8_t bytes[] = {0x05, 0x00, 0x00, 0x00};
    EXPECT_TRUE(reg->write(bytes, 4, 0));
    EXPECT_EQ(announced, (std::vector<int>{7, 5}));
}

// The old value is read only for subscribers: a register of a write-only camera register
// (a command) takes a whole write although its provider cannot read.
TEST(Register, AWriteReadsTheOldValueOnlyWhileSomeoneListens) {
    int providerCalls = 0;
    std::vector<unsigned int> written;
    auto reg = std::make_shared<Register<unsigned int>>(
        kAddress,
        [&]() -> unsigned int {
            ++providerCalls;
            throw std::runtime_error("write-only");
        },
        [&](const unsigned int& v) { written.push_back(v); });
    const uint8_t one[] = {0x01, 0x00, 0x00, 0x00};
    // With no subscriber the failing provider is never called, so the write is accepted without a
    // trace.
    EXPECT_EQ(TracedBy([&] { EXPECT_TRUE(reg->write(one, 4, 0)); }), Texts{});
    EXPECT_EQ(providerCalls, 0);
    EXPECT_EQ(written, (std::vector<unsigned int>{1}));

    // A listener does not cost the write: the old value is unknown, so the new one is news.
    std::vector<unsigned int> announced;
    const auto subscription = reg->subscribe([&](const unsigned int& v) { announced.push_back(v); });
    // With a subscriber the provider is called and fails; the failure is traced, yet set returns
    // true and announces 2.
    EXPECT_EQ(TracedBy([&] { EXPECT_TRUE(reg->set(2)); }), Texts{"Failed to read register 00001000: write-only"});
    EXPECT_EQ(providerCalls, 1);
    EXPECT_EQ(announced, std::vector<unsigned int>{2});
    subscription.unsubscribe();
    // After unsubscribing, the provider is no longer called.
    EXPECT_TRUE(reg->set(3));
    EXPECT_EQ(providerCalls, 1);
    EXPECT_EQ(written, (std::vector<unsigned int>{1, 2, 3}));
}

// A thrown type not derived from std::exception: its trace line ends after the address, with no
// message.
struct NotStandard {};

TEST(Register, FailingProvidersAndUpdatersAreTracedAndReportedFalse) {
    const std::function<unsigned int()> goodProvider = [] { return 1u; };
    const std::function<void(const unsigned int&)> goodUpdater = [](const unsigned int&) {};
    // A failing provider fails reads but not writes, which reach the updater all the same
    // (and are announced); a failing updater fails writes.
    const struct {
        const char* name;
        std::function<unsigned int()> provider;
        std::function<void(const unsigned int&)> updater;
        Texts getTrace;  // empty: get succeeds
        Texts setTrace;
        // The provider cases stay true because a failed read of the old value does not stop the
        // write; "both fail" traces the read before the write.
        bool written;
    } cases[] = {
        {"provider throws a standard exception", [] () -> unsigned int { throw std::runtime_error("camera gone"); },
         goodUpdater, {"Failed to read register 00001000: camera gone"},
         {"Failed to read register 00001000: camera gone"}, true},
        {"provider throws something else", [] () -> unsigned int { throw NotStandard(); }, goodUpdater,
         {"Failed to read register 00001000"}, {"Failed to read register 00001000"}, true},
        {"empty provider", nullptr, goodUpdater, {"Failed to read register 00001000: bad_function_call"},
         {"Failed to read register 00001000: bad_function_call"}, true},
        {"updater throws a standard exception", goodProvider,
         [](const unsigned int&) { throw std::invalid_argument("refused"); }, {},
         {"Failed to write register 00001000: refused"}, false},
        {"updater throws something else", goodProvider, [](const unsigned int&) { throw 5; }, {},
         {"Failed to write register 00001000"}, false},
        {"empty updater", goodProvider, nullptr, {}, {"Failed to write register 00001000: bad_function_call"}, false},
        {"both fail", [] () -> unsigned int { throw std::runtime_error("camera gone"); },
         [](const unsigned int&) { throw std::invalid_argument("refused"); },
         {"Failed to read register 00001000: camera gone"},
         {"Failed to read register 00001000: camera gone", "Failed to write register 00001000: refused"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int updaterCalls = 0;
        auto reg = std::make_shared<Register<unsigned int>>(
            kAddress, c.provider,
            c.updater ? std::function<void(const unsigned int&)>([&](const unsigned int& v) {
                ++updaterCalls;
                c.updater(v);
            })
                      : nullptr);
        int announced = 0;
        reg->subscribe([&](const unsigned int&) { ++announced; });

        // 0xDEAD marks the output, so the test sees that a failed get does not write it.
        unsigned int out = 0xDEAD;
        bool got = false;
        EXPECT_EQ(TracedBy([&] { got = reg->get(out); }), c.getTrace);
        EXPECT_EQ(got, c.getTrace.empty());
        EXPECT_EQ(out, got ? 1u : 0xDEADu);

        // Starts opposite to the expected result, so the check cannot pass unless set assigned it.
        bool set = !c.written;
        EXPECT_EQ(TracedBy([&] { set = reg->set(2); }), c.setTrace);
        EXPECT_EQ(set, c.written);
        // One announcement whenever set returned true, none otherwise.
        EXPECT_EQ(announced, c.written ? 1 : 0);
        EXPECT_EQ(updaterCalls, c.updater ? 1 : 0) << "the updater is called whatever the provider gives";
    }
}

TEST(Register, ThrowingSubscriberNeitherFailsTheWriteNorSilencesTheOthers) {
    const struct {
        const char* name;
        std::function<void(const unsigned int&)> failing;
        const char* trace;
    } cases[] = {
        {"standard exception", [](const unsigned int&) { throw std::runtime_error("listener broke"); },
         "Failed to write register 00001000: listener broke"},
        {"something else", [](const unsigned int&) { throw NotStandard(); }, "Failed to write register 00001000"},
        {"empty function", nullptr, "Failed to write register 00001000: bad_function_call"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned int stored = 0;
        auto reg = std::make_shared<Register<unsigned int>>(
            kAddress, [&] { return stored; }, [&](const unsigned int& v) { stored = v; });
        std::vector<unsigned int> before, after;
        reg->subscribe([&](const unsigned int& v) { before.push_back(v); });
        // Placed between two working subscribers; whatever it throws, or being an empty function,
        // gives one trace line while the subscribers on both sides still receive 9.
        reg->subscribe(c.failing);
        reg->subscribe([&](const unsigned int& v) { after.push_back(v); });

        bool result = false;
        EXPECT_EQ(TracedBy([&] { result = reg->set(9); }), Texts{c.trace});
        EXPECT_TRUE(result) << "the value was written";
        EXPECT_EQ(stored, 9u);
        EXPECT_EQ(before, std::vector<unsigned int>{9});
        EXPECT_EQ(after, std::vector<unsigned int>{9});

        // The subscriber list is usable afterwards: the next change reaches everyone again.
        TracedBy([&] { EXPECT_TRUE(reg->set(10)); });
        EXPECT_EQ(before.size(), 2u);
        EXPECT_EQ(after.size(), 2u);
    }
}

// 0x1C0000004 needs nine hex digits and the trace shows all of them, so eight digits, as in
// 00001000, is only the minimum; the size-mismatch trace shows base plus offset, 0x1C0000005.
TEST(Register, FailuresAboveThirtyTwoBitAddressesShowTheWholeAddress) {
    auto reg = std::make_shared<Register<unsigned int>>(
        0x1C0000004ull, []() -> unsigned int { throw std::runtime_error("x"); }, [](const unsigned int&) {});
    uint8_t out[4];
    EXPECT_EQ(TracedBy([&] { EXPECT_FALSE(reg->read(out, 4, 0)); }), Texts{"Failed to read register 1c0000004: x"});
    EXPECT_EQ(TracedBy([&] { EXPECT_FALSE(reg->read(out, 2, 1)); }),
              Texts{"Size mismatch reading 2 bytes from 1c0000005. Register size is 4."});
}

}  // namespace
