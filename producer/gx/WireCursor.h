// Big-endian fields of a datagram, written and read one by one with bounds checks.
//
// A writer or reader that runs past its end stops moving and remembers it; the caller asks
// Ok() once after a run of fields instead of checking each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace GxImp {

class WireWriter {
public:
    WireWriter(uint8_t* data, size_t size) : data_(data), size_(size) {}

    void U16(uint16_t value) {
        uint8_t* at = Take(2);
        if (at) {
            at[0] = static_cast<uint8_t>(value >> 8);
            at[1] = static_cast<uint8_t>(value);
        }
    }
    void U32(uint32_t value) {
        uint8_t* at = Take(4);
        if (at) {
            for (int i = 0; i < 4; ++i)
                at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
        }
    }
    void Bytes(const void* source, size_t count) {
        uint8_t* at = Take(count);
        if (at && count)
            std::memcpy(at, source, count);
    }

    bool Ok() const { return ok_; }
    size_t Offset() const { return offset_; }

private:
    uint8_t* Take(size_t count) {
        if (!ok_ || count > size_ - offset_) {
            ok_ = false;
            return nullptr;
        }
        uint8_t* at = data_ + offset_;
        offset_ += count;
        return at;
    }

    uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
    bool ok_ = true;
};

class WireReader {
public:
    WireReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint16_t U16() {
        const uint8_t* at = Take(2);
        return at ? static_cast<uint16_t>((at[0] << 8) | at[1]) : 0;
    }
    uint32_t U32() {
        const uint8_t* at = Take(4);
        if (!at)
            return 0;
        return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
    }
    void Bytes(void* destination, size_t count) {
        const uint8_t* at = Take(count);
        if (at && count)
            std::memcpy(destination, at, count);
    }

    bool Ok() const { return ok_; }
    size_t Remaining() const { return size_ - offset_; }

private:
    const uint8_t* Take(size_t count) {
        if (!ok_ || count > size_ - offset_) {
            ok_ = false;
            return nullptr;
        }
        const uint8_t* at = data_ + offset_;
        offset_ += count;
        return at;
    }

    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
    bool ok_ = true;
};

// Values in device memory that the device may store in either byte order.
inline uint32_t LoadLittle32(const uint8_t* at) {
    return uint32_t{at[0]} | (uint32_t{at[1]} << 8) | (uint32_t{at[2]} << 16) | (uint32_t{at[3]} << 24);
}
inline uint64_t LoadLittle64(const uint8_t* at) {
    return uint64_t{LoadLittle32(at)} | (uint64_t{LoadLittle32(at + 4)} << 32);
}
inline uint32_t LoadBig32(const uint8_t* at) {
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}
inline uint64_t LoadBig64(const uint8_t* at) {
    return (uint64_t{LoadBig32(at)} << 32) | LoadBig32(at + 4);
}

}  // namespace GxImp
