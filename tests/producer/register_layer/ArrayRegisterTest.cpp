/*
 * Tests byte access to ArrayRegister and DynamicLengthArrayRegister through read and write with an
 * offset, capturing trace lines with TracedBy. An access is accepted only when offset plus length
 * stays within the array. A refused one returns false, leaves the caller's buffer untouched and
 * traces one line with the absolute address (base plus offset) in hex. An ArrayRegister write
 * reads the whole current array from its provider, patches the written bytes and passes the whole
 * array to its updater, announcing only when some byte changed, while a DynamicLengthArrayRegister
 * starts as zeros and keeps only its last write.
 */
#include "TraceCapture.h"

#include "register_layer/ArrayRegister.h"
#include "register_layer/DynamicLengthArrayRegister.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using register_layer::ArrayRegister;
using register_layer::DynamicLengthArrayRegister;
using register_layer_test::Texts;
using register_layer_test::TracedBy;
using Bytes = std::vector<uint8_t>;
using Array16 = std::array<unsigned char, 16>;

// Provider whose byte i holds i, so a read at offset o must return o, o+1, and so on.
Array16 Counting() {
    Array16 bytes{};
    std::iota(bytes.begin(), bytes.end(), 0);
    return bytes;
}

TEST(ArrayRegister, ReadsAnyRangeInsideTheArray) {
    // Accepted exactly when offset + len <= 16, so {16, 0} is an empty read at the end while {5,
    // 12} ends at 17; the trace address is base plus offset, e.g. 0x2000 + 17 = 00002011, and 8 +
    // SIZE_MAX wraps to 7 in size_t.
    const struct {
        size_t offset, len;
        bool accepted;
        const char* trace;
    } cases[] = {
        {0, 16, true, nullptr},
        {5, 11, true, nullptr},
        {15, 1, true, nullptr},
        {16, 0, true, nullptr},
        {5, 12, false, "Attempt to read 12 bytes from 00002005 exceeds registers size, which is 16."},
        {0, 17, false, "Attempt to read 17 bytes from 00002000 exceeds registers size, which is 16."},
        {17, 0, false, "Attempt to read 0 bytes from 00002011 exceeds registers size, which is 16."},
        {8, SIZE_MAX, false, nullptr},  // wraps around: refused, whatever its trace says
    };
    auto reg = std::make_shared<ArrayRegister<unsigned char, 16>>(0x2000, Counting, [](const Array16&) {});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " len " << c.len);
        // Sentinel 0xEE, one byte longer than the longest accepted read, so the test sees that
        // nothing past len is written and that a refused read writes nothing.
        Bytes out(17, 0xEE);
        bool result = false;
        const Texts traced = TracedBy([&] { result = reg->read(out.data(), c.len, c.offset); });
        EXPECT_EQ(result, c.accepted);
        if (c.accepted) {
            for (size_t i = 0; i < c.len; ++i)
                EXPECT_EQ(out[i], c.offset + i);
            EXPECT_EQ(out[c.len], 0xEE);
            EXPECT_TRUE(traced.empty());
        } else {
            EXPECT_EQ(out, Bytes(17, 0xEE));
            if (c.trace)
                EXPECT_EQ(traced, Texts{c.trace});
            else
                EXPECT_EQ(traced.size(), 1u);
        }
    }
}

TEST(ArrayRegister, PartialWritePatchesTheCurrentValue) {
    // {12, 4 bytes} ends exactly at 16 and is accepted; {13, 4 bytes} would end at 17 and is
    // traced at 0x2000 + 13 = 0000200d.
    const struct {
        size_t offset;
        Bytes bytes;
        bool accepted;
        const char* trace;
    } cases[] = {
        {12, {0xA0, 0xA1, 0xA2, 0xA3}, true, nullptr},
        {0, {0xB0}, true, nullptr},
        {13, {0xA0, 0xA1, 0xA2, 0xA3}, false,
         "Attempt to write 4 bytes to 0000200d exceeds registers size, which is 16."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset);
        std::vector<Array16> stored;
        auto reg = std::make_shared<ArrayRegister<unsigned char, 16>>(
            0x2000, Counting, [&](const Array16& v) { stored.push_back(v); });
        bool result = false;
        const Texts traced = TracedBy([&] { result = reg->write(c.bytes.data(), c.bytes.size(), c.offset); });
        EXPECT_EQ(result, c.accepted);
        if (c.accepted) {
            // Bytes outside the written range keep the provider's counting values, and the updater
            // gets the whole array exactly once.
            Array16 expected = Counting();
            std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + c.offset);
            EXPECT_EQ(stored, std::vector<Array16>{expected});
            EXPECT_TRUE(traced.empty());
        } else {
            EXPECT_TRUE(stored.empty());
            EXPECT_EQ(traced, Texts{c.trace});
        }
    }
}

TEST(ArrayRegister, AnnouncesOnlyWhenSomeByteChanged) {
    using Array24 = std::array<unsigned char, 24>;
    // Provider and updater share current, so each write patches what the previous one stored;
    // bytes 2 to 4 start as 7, 0, 0.
    Array24 current{};
    current[2] = 7;
    auto reg = std::make_shared<ArrayRegister<unsigned char, 24>>(
        0x3000, [&] { return current; }, [&](const Array24& v) { current = v; });
    std::vector<Array24> announced;
    reg->subscribe([&](const Array24& v) { announced.push_back(v); });

    // Equal to bytes 2 to 4 already held, so the write succeeds without an announcement.
    const uint8_t same[] = {7, 0, 0};
    EXPECT_TRUE(reg->write(same, 3, 2));
    EXPECT_TRUE(announced.empty());

    // Changes bytes 3 and 4, giving one announcement that carries the stored array.
    const uint8_t different[] = {7, 8, 9};
    EXPECT_TRUE(reg->write(different, 3, 2));
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], current);
    EXPECT_EQ(Bytes(current.begin(), current.begin() + 6), (Bytes{0, 0, 7, 8, 9, 0}));
}

// The provider throws before anything can be patched: the write is false, the updater never runs,
// and the trace names the register's base address 00002000 rather than 0x2000 + 3.
TEST(ArrayRegister, WriteIsRefusedWhenTheCurrentValueCannotBeRead) {
    int updates = 0;
    auto reg = std::make_shared<ArrayRegister<unsigned char, 16>>(
        0x2000, []() -> Array16 { throw std::runtime_error("unreadable"); }, [&](const Array16&) { ++updates; });
    const Array16 whole{};
    bool result = true;
    EXPECT_EQ(TracedBy([&] { result = reg->write(whole.data(), 1, 3); }),
              Texts{"Failed to read register 00002000: unreadable"});
    EXPECT_FALSE(result);
    EXPECT_EQ(updates, 0);
}

TEST(DynamicLengthArrayRegister, WriteStoresTheBytesWithZerosAround) {
    DynamicLengthArrayRegister<unsigned char> reg(0xC00C0000, 4);
    EXPECT_EQ(reg.size(), 4u);
    EXPECT_EQ(reg.address(), 0xC00C0000u);
    Bytes out(4, 0xEE);
    EXPECT_TRUE(reg.read(out.data(), 4, 0));
    EXPECT_EQ(out, Bytes(4, 0)) << "zeros before the first write";

    int announced = 0;
    reg.subscribe([&](const Bytes&) { ++announced; });
    const uint8_t bytes[] = {0xB0, 0xB1};
    EXPECT_TRUE(reg.write(bytes, 2, 1));
    EXPECT_EQ(reg.get(), (Bytes{0, 0xB0, 0xB1, 0}));
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(reg.write(bytes, 2, 1));
    EXPECT_EQ(announced, 1) << "an equal value notifies nobody";

    EXPECT_TRUE(reg.write(bytes, 1, 3));
    EXPECT_EQ(reg.get(), (Bytes{0, 0, 0, 0xB0})) << "bytes outside the written range become zero";
    EXPECT_TRUE(reg.read(out.data(), 2, 2));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 2), (Bytes{0, 0xB0}));
}

TEST(DynamicLengthArrayRegister, RefusesRangesPastTheEnd) {
    DynamicLengthArrayRegister<unsigned char> reg(0xC00C0000, 4);
    uint8_t buffer[8] = {};
    // 1 + 4 = 5 exceeds the 4 bytes, and so does reading 5 from offset 0; neither refused call
    // changes the stored zeros.
    EXPECT_EQ(TracedBy([&] { EXPECT_FALSE(reg.write(buffer, 4, 1)); }),
              Texts{"Attempt to write 4 bytes to c00c0001 exceeds registers size, which is 4."});
    EXPECT_EQ(TracedBy([&] { EXPECT_FALSE(reg.read(buffer, 5, 0)); }),
              Texts{"Attempt to read 5 bytes from c00c0000 exceeds registers size, which is 4."});
    EXPECT_EQ(reg.get(), Bytes(4, 0));
}

// The change subscriber is registered first and throws, yet the write returns true, the bytes stay
// stored, the value subscriber still receives them, and the exception becomes one trace line.
TEST(DynamicLengthArrayRegister, ThrowingSubscriberLeavesTheBytesStoredAndTheWriteTrue) {
    DynamicLengthArrayRegister<unsigned char> reg(0x100, 2);
    Bytes seen;
    reg.subscribe_change([] { throw std::runtime_error("listener broke"); });
    reg.subscribe([&](const Bytes& b) { seen = b; });
    const uint8_t bytes[] = {1, 2};
    bool result = false;
    EXPECT_EQ(TracedBy([&] { result = reg.write(bytes, 2, 0); }),
              Texts{"Failed to write register 00000100: listener broke"});
    EXPECT_TRUE(result);
    EXPECT_EQ(reg.get(), (Bytes{1, 2}));
    EXPECT_EQ(seen, (Bytes{1, 2}));
}

}  // namespace
