// Who made a camera, as the GigE Vision modules test it before they list or open one:
// the maker's name as the camera reports it and the first three bytes of its MAC address
// (the maker's address block). Only hashes are compared, so the test reads the same in
// the interface's discovery filter and the device's open.
//
// The camera simulator takes its default identity from here, so it always passes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace MakerIdentity {

inline constexpr std::string_view kVendorName = "Korvel";
inline constexpr std::array<uint8_t, 3> kMacPrefix{0x02, 0x4B, 0x56};

// 32-bit FNV-1a.
constexpr uint32_t Hash(const uint8_t* bytes, size_t count) {
    uint32_t hash = 0x811C9DC5u;
    for (size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= 0x01000193u;
    }
    return hash;
}

constexpr uint32_t Hash(std::string_view text) {
    uint32_t hash = 0x811C9DC5u;
    for (const char c : text) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x01000193u;
    }
    return hash;
}

// The three high bytes of a MAC address held in the low 48 bits of `mac`.
constexpr uint32_t MacPrefixHash(uint64_t mac) {
    const uint8_t prefix[3] = {static_cast<uint8_t>(mac >> 40), static_cast<uint8_t>(mac >> 32),
                               static_cast<uint8_t>(mac >> 24)};
    return Hash(prefix, 3);
}

inline constexpr uint32_t kVendorNameHash = 0x5360406Au;
inline constexpr uint32_t kMacPrefixHash = 0xEFF692D4u;

constexpr bool IsMakerCamera(std::string_view vendorName, uint64_t mac) {
    return Hash(vendorName) == kVendorNameHash && MacPrefixHash(mac) == kMacPrefixHash;
}

}  // namespace MakerIdentity

static_assert(MakerIdentity::Hash(MakerIdentity::kVendorName) == MakerIdentity::kVendorNameHash,
              "the vendor name and its hash belong together");
static_assert(MakerIdentity::Hash(MakerIdentity::kMacPrefix.data(), MakerIdentity::kMacPrefix.size()) ==
                  MakerIdentity::kMacPrefixHash,
              "the MAC prefix and its hash belong together");
