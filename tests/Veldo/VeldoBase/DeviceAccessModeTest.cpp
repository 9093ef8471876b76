/*
 * Tests a 64-bit set of access-mode flags. It covers setting and testing single bits, rejecting
 * positions of 64 or more with an out-of-range exception that leaves the set unchanged, and
 * building sets from modes with the constructors and operator|.
 */
#include "DeviceAccessMode.h"

#include <GenICam/GCException.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using Veldo::DeviceAccessMode;
using Veldo::EDeviceAccessMode;

TEST(DeviceAccessMode, SetsSingleBitsAcrossTheWholeMask) {
    const struct {
        size_t position;
        uint64_t mask;
    } cases[] = {{0, 1}, {31, uint64_t{1} << 31}, {32, uint64_t{1} << 32}, {63, 9223372036854775808ull}};
    for (const auto& c : cases) {
        DeviceAccessMode modes;
        EXPECT_EQ(c.mask, modes.set(c.position).to_ulong()) << c.position;
        // Every other position must read clear, so set changes only one bit.
        for (size_t other = 0; other < DeviceAccessMode::kMaxSize; ++other) {
            EXPECT_EQ(other == c.position, modes.test(other)) << c.position << " " << other;
        }
    }
}

TEST(DeviceAccessMode, PositionsOutOfRangeThrowAndChangeNothing) {
    // The set starts at 5, bits 0 and 2, so that its value can be checked after all the failed
    // calls.
    DeviceAccessMode modes(uint64_t{5});
    auto expectOutOfRange = [](auto operation) {
        try {
            operation();
            ADD_FAILURE() << "no exception";
        } catch (const GenICam::OutOfRangeException& e) {
            EXPECT_STREQ("Parameter pos exceeds maximum size. Max size is 64", e.GetDescription());
        }
    };
    expectOutOfRange([&] { modes.set(64); });
    expectOutOfRange([&] { modes.test(64); });
    // size_t(-1) wraps to the largest position and is rejected just as 64 is. Enum values 64, -1
    // and 100 are rejected whether given to a constructor or to operator|.
    expectOutOfRange([&] { modes.set(static_cast<size_t>(-1)); });
    expectOutOfRange([] { DeviceAccessMode{static_cast<EDeviceAccessMode>(64)}; });
    expectOutOfRange([] { DeviceAccessMode(Veldo::Control, static_cast<EDeviceAccessMode>(-1)); });
    expectOutOfRange([&] { (void)(modes | static_cast<EDeviceAccessMode>(100)); });
    EXPECT_EQ(5u, modes.to_ulong());
    // 63 is the last valid position.
    EXPECT_NO_THROW(modes.set(63));
}

TEST(DeviceAccessMode, CombiningBuildsNewSets) {
    // Naming the same mode twice sets one bit. Stream is position 2, so the value is 4.
    EXPECT_EQ(4u, DeviceAccessMode(Veldo::Stream, Veldo::Stream).to_ulong());
    const DeviceAccessMode control(Veldo::Control);
    // operator| returns a new set, here with Control at bit 1 and Exclusive at bit 4. The order of
    // its operands does not matter.
    const DeviceAccessMode combined = control | Veldo::Exclusive;
    EXPECT_EQ(DeviceAccessMode(uint64_t{2}), control);  // operand unchanged
    EXPECT_TRUE(combined.test(1) && combined.test(4));
    EXPECT_EQ(combined, Veldo::Exclusive | control);
    EXPECT_EQ(combined, Veldo::Control | Veldo::Exclusive);
    EXPECT_EQ(combined, DeviceAccessMode().set(4).set(1));
    EXPECT_NE(combined, control);

    DeviceAccessMode modes = combined;
    EXPECT_TRUE(modes.any());
    modes.reset();
    EXPECT_TRUE(modes.none());
    EXPECT_FALSE(modes.any());
}

}  // namespace
