/*
 * Tests how RegisterMap routes absolute addresses over a fixture of four registers. A read or
 * write goes to the register holding its first byte, at offset address minus start, and never
 * spans into the next register. An address that no register holds is refused silently, while a
 * range the chosen register refuses gives one trace line. find looks up an exact start and then
 * any register containing the address, and add keeps the first register given for a start and
 * ignores null.
 */
#include "TraceCapture.h"

#include "register_layer/ArrayRegister.h"
#include "register_layer/DynamicLengthArrayRegister.h"
#include "register_layer/Register.h"
#include "register_layer/RegisterMap.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

namespace {

using namespace register_layer;
using register_layer_test::Texts;
using register_layer_test::TracedBy;
using Bytes = std::vector<uint8_t>;

// Bytes first, first + 1, and so on: table32 starts at 0x20, so the byte at 0x208 reads 0x28.
template <size_t N>
std::array<unsigned char, N> Counting(unsigned char first) {
    std::array<unsigned char, N> bytes{};
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// 0x100: 4-byte register; 0x200: 32 bytes; 0x300: 16 bytes; 0x400: 8 bytes, dynamic.
class RegisterMapTest : public testing::Test {
protected:
    RegisterMapTest() {
        map.add(word);
        map.add(table32);
        map.add(table16);
        map.add(dynamic);
    }

    std::array<unsigned char, 32> table32Value = Counting<32>(0x20);
    // The read case expects this value as bytes 1, 2, 3, 4, low byte first.
    std::shared_ptr<Register<unsigned int>> word = std::make_shared<Register<unsigned int>>(
        0x100, [] { return 0x04030201u; }, [](const unsigned int&) {});
    // The updater stores into table32Value, so writes through the map are visible to the test and
    // to later reads.
    std::shared_ptr<ArrayRegister<unsigned char, 32>> table32 = std::make_shared<ArrayRegister<unsigned char, 32>>(
        0x200, [this] { return table32Value; }, [this](const std::array<unsigned char, 32>& v) { table32Value = v; });
    std::shared_ptr<ArrayRegister<unsigned char, 16>> table16 = std::make_shared<ArrayRegister<unsigned char, 16>>(
        0x300, [] { return Counting<16>(0x30); }, [](const std::array<unsigned char, 16>&) {});
    std::shared_ptr<DynamicLengthArrayRegister<unsigned char>> dynamic =
        std::make_shared<DynamicLengthArrayRegister<unsigned char>>(0x400, 8);
    RegisterMap map;
};

TEST_F(RegisterMapTest, ReadIsServedByTheRegisterHoldingTheFirstByte) {
    // A range ending inside the register it starts in is served, e.g. 0x21F with 1 byte; 0x21F
    // with 2 bytes ends one past table32 and is traced, while 0x0FF, 0x104 and 0x408 fall in gaps
    // and are refused silently.
    const struct {
        uint64_t address;
        size_t len;
        std::optional<Bytes> bytes;  // empty: refused
        bool traced;                 // refused by a register (traced) or by the map (silent)
    } cases[] = {
        {0x100, 4, Bytes{1, 2, 3, 4}, false},
        {0x102, 2, Bytes{3, 4}, false},
        {0x100, 8, std::nullopt, true},  // never continued into the next register
        {0x0FF, 4, std::nullopt, false},
        {0x000, 1, std::nullopt, false},
        {0x104, 4, std::nullopt, false},
        {0x208, 8, Bytes{0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F}, false},
        {0x21F, 1, Bytes{0x3F}, false},
        {0x21F, 2, std::nullopt, true},
        {0x305, 11, Bytes{0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F}, false},
        {0x305, 12, std::nullopt, true},
        {0x407, 1, Bytes{0}, false},
        {0x408, 1, std::nullopt, false},
        {UINT64_MAX, 1, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "address 0x" << c.address << std::dec << " len " << c.len);
        Bytes out(16, 0xEE);
        bool result = false;
        const Texts traced = TracedBy([&] { result = map.read(c.address, out.data(), c.len); });
        EXPECT_EQ(result, c.bytes.has_value());
        if (c.bytes) {
            EXPECT_EQ(Bytes(out.begin(), out.begin() + c.len), *c.bytes);
        }
        EXPECT_EQ(traced.size(), c.traced ? 1u : 0u);
    }
}

// 0x20C is offset 12 of table32; 0x402 is offset 2 of the dynamic register, whose other bytes
// become zero; 0x500 is unmapped and refused without a trace.
TEST_F(RegisterMapTest, WriteInsideARegisterUsesTheOffset) {
    const uint8_t bytes[] = {0xF0, 0xF1};
    EXPECT_TRUE(map.write(0x20C, bytes, 2));
    auto expected = Counting<32>(0x20);
    expected[12] = 0xF0;
    expected[13] = 0xF1;
    EXPECT_EQ(table32Value, expected);

    EXPECT_TRUE(map.write(0x402, bytes, 2));
    EXPECT_EQ(dynamic->get(), (Bytes{0, 0, 0xF0, 0xF1, 0, 0, 0, 0}));

    EXPECT_EQ(TracedBy([&] { EXPECT_FALSE(map.write(0x500, bytes, 2)); }), Texts{});
}

// 0x220 is 0x200 + 32, one past table32, so no register holds it.
TEST_F(RegisterMapTest, FindsExactStartThenAnyRegisterHoldingTheAddress) {
    EXPECT_EQ(map.find(0x100), word);
    EXPECT_EQ(map.find(0x103), word);
    EXPECT_EQ(map.find(0x21F), table32);
    EXPECT_EQ(map.find(0x220), nullptr);
    EXPECT_EQ(map.find(0x407), dynamic);
}

TEST_F(RegisterMapTest, AddKeepsTheFirstRegisterOfAnAddress) {
    auto second = std::make_shared<Register<unsigned int>>(0x100, [] { return 9u; }, [](const unsigned int&) {});
    map.add(second);
    map.add(nullptr);
    // The duplicate start and the null pointer were both ignored.
    EXPECT_EQ(map.size(), 4u);
    EXPECT_EQ(map.at(0x100), word);
}

// A zero-length register is found only by its exact start, never by containment.
TEST(RegisterMap, EmptyRegisterServesNothing) {
    RegisterMap map;
    map.add(std::make_shared<DynamicLengthArrayRegister<unsigned char>>(0x10, 0));
    EXPECT_EQ(map.find(0x0F), nullptr);
    EXPECT_NE(map.find(0x10), nullptr) << "its start address is still its key";
    EXPECT_EQ(map.find(0x11), nullptr);
}

}  // namespace
