// Little-endian fields at byte offsets of a byte range. Every access is checked against
// the range and throws std::out_of_range instead of touching a byte outside it.
#pragma once

#include <gsl/span>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <type_traits>

namespace ProducerHost {

namespace Detail {
inline void checkField(size_t rangeSize, size_t offset, size_t fieldSize) {
    if (offset > rangeSize || rangeSize - offset < fieldSize)
        throw std::out_of_range("Field lies outside its byte range.");
}
}  // namespace Detail

template <typename T>
void storeLittleEndian(gsl::span<uint8_t> bytes, size_t offset, T value) {
    static_assert(std::is_unsigned<T>::value, "fields are unsigned");
    Detail::checkField(bytes.size(), offset, sizeof(T));
    uint8_t* field = bytes.data() + offset;
    for (size_t i = 0; i < sizeof(T); ++i)
        field[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
}

template <typename T>
T loadLittleEndian(gsl::span<const uint8_t> bytes, size_t offset) {
    static_assert(std::is_unsigned<T>::value, "fields are unsigned");
    Detail::checkField(bytes.size(), offset, sizeof(T));
    const uint8_t* field = bytes.data() + offset;
    uint64_t value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value |= uint64_t{field[i]} << (8 * i);
    return static_cast<T>(value);
}

}  // namespace ProducerHost
