/*
 * Checks that a register given a value provider (a bool, a DefaultValueProvider, an object with
 * virtual get and set, or a string holder behind an array register) reads and writes through it
 * rather than through the provider and updater it was built with. It also checks that only value
 * changes reach subscribers, and that GenTLException keeps both its message and its code.
 */
#include "register_layer/ArrayRegister.h"
#include "register_layer/GenTLException.h"
#include "register_layer/Register.h"
#include "register_layer/ValueProviders.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace {

using namespace register_layer;

// A host component that serves a register through virtual get and set.
class Component {
public:
    virtual ~Component() = default;
    // Set doubles and get adds one, so results show that the calls went through the component:
    // set(10) stores 20, and the next get reads 21.
    virtual void set(uint32_t value) { last = value * 2; }
    virtual uint32_t get() { return last + 1; }
    uint32_t last = 0;
};

// Both lambdas count into `forwarded`, which is captured by reference and so must outlive the
// register; any nonzero count means the built-in provider or updater was still used.
std::shared_ptr<Register<unsigned int>> ForwardingRegister(int& forwarded) {
    return std::make_shared<Register<unsigned int>>(
        0x10, [&forwarded] { ++forwarded; return 0u; }, [&forwarded](const unsigned int&) { ++forwarded; });
}

TEST(ValueProvider, HoldersTakeTheRegisterOverWithoutAnnouncing) {
    int forwarded = 0;
    int announced = 0;

    auto flagRegister = ForwardingRegister(forwarded);
    flagRegister->subscribe([&](const unsigned int&) { ++announced; });
    bool flag = true;
    // A bool reads as 1 or 0, and any nonzero set stores true, as set(42) shows.
    flagRegister->setValueProvider(flag);
    unsigned int value = 7;
    EXPECT_TRUE(flagRegister->get(value));
    EXPECT_EQ(value, 1u);
    EXPECT_TRUE(flagRegister->set(0));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(flagRegister->set(42));
    EXPECT_TRUE(flag);

    auto heldRegister = ForwardingRegister(forwarded);
    DefaultValueProvider<unsigned int> held(5);
    heldRegister->setValueProvider(held);
    EXPECT_TRUE(heldRegister->get(value));
    EXPECT_EQ(value, 5u);
    // The bytes are taken low byte first, so 0x34 then 0x12 make 0x1234 in the holder.
    const uint8_t bytes[] = {0x34, 0x12, 0, 0};
    EXPECT_TRUE(heldRegister->write(bytes, 4, 0));
    EXPECT_EQ(held.get(), 0x1234u);

    auto componentRegister = ForwardingRegister(forwarded);
    Component component;
    componentRegister->setValueProvider(component);
    EXPECT_TRUE(componentRegister->set(10));
    EXPECT_EQ(component.last, 20u);
    EXPECT_TRUE(componentRegister->get(value));
    EXPECT_EQ(value, 21u);

    EXPECT_EQ(forwarded, 0) << "nothing reaches the replaced provider or updater";
    EXPECT_EQ(announced, 2) << "only the two changing sets of the flag were announced";
}

TEST(ValueProvider, StringHolderServesAnArrayRegister) {
    using Text = std::array<unsigned char, 24>;
    auto reg = std::make_shared<ArrayRegister<unsigned char, 24>>(
        0x20, []() -> Text { throw std::runtime_error("not forwarded"); }, [](const Text&) {});
    DefaultStringRegValueProvider<24> text(Text{'n', 'i', 'v', 'r', 'a'});
    reg->setValueProvider(text);
    uint8_t out[24] = {};
    EXPECT_TRUE(reg->read(out, 5, 0));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), "nivra");
    const uint8_t patch[] = {'V', 'R'};
    // Two bytes at offset 2 overwrite only indices 2 and 3, so the text becomes niVRa while index
    // 0 keeps 'n'.
    EXPECT_TRUE(reg->write(patch, 2, 2));
    EXPECT_EQ(text.get()[2], 'V');
    EXPECT_EQ(text.get()[0], 'n');
}

TEST(GenTLException, CarriesMessageAndCode) {
    try {
        throw ProducerHost::GenTLException("Register mapper is not initialized.", -1002);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Register mapper is not initialized.");
        const auto* gentl = dynamic_cast<const ProducerHost::GenTLException*>(&e);
        ASSERT_NE(gentl, nullptr);
        EXPECT_EQ(gentl->errorCode(), -1002);
    }
}

}  // namespace
