// Value holders that a register can be pointed at with `setValueProvider`: the register
// then reads and writes the held value instead of its own provider and updater.
#pragma once

#include <array>
#include <cstddef>

namespace register_layer {

template <class T>
class DefaultValueProvider {
public:
    explicit DefaultValueProvider(T initial = T()) : value_(initial) {}

    T get() const { return value_; }
    void set(const T& value) { value_ = value; }

private:
    T value_;
};

template <size_t N>
class DefaultStringRegValueProvider {
public:
    using bytes = std::array<unsigned char, N>;

    explicit DefaultStringRegValueProvider(const bytes& initial = bytes{}) : value_(initial) {}

    bytes get() const { return value_; }
    void set(const bytes& value) { value_ = value; }

private:
    bytes value_;
};

}  // namespace register_layer
