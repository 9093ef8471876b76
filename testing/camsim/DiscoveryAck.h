// The DISCOVERY_ACK: a 248-byte identity record behind the acknowledge header.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "CameraIdentity.h"

namespace camsim {

std::vector<std::uint8_t> EncodeDiscoveryPayload(const CameraIdentity& identity, std::uint32_t deviceMode);
std::vector<std::uint8_t> EncodeDiscoveryAck(const CameraIdentity& identity, std::uint32_t deviceMode,
                                             std::uint16_t ackId);

// Reads the record back (the test client's side); nullopt when it is shorter than 248 bytes.
struct DiscoveredCamera {
    CameraIdentity identity;
    std::uint32_t deviceMode = 0;
};
std::optional<DiscoveredCamera> DecodeDiscoveryPayload(const std::vector<std::uint8_t>& payload);

}  // namespace camsim
