// What a camera says about itself in its discovery answer and bootstrap registers.
#pragma once

#include "gev/MakerIdentity.h"

#include <array>
#include <cstdint>
#include <string>

namespace camsim {

struct CameraIdentity {
    // The maker's name and address block, which the producer's GigE Vision modules look for.
    std::string manufacturer{MakerIdentity::kVendorName};
    std::string model = "Nivra Simulator";
    std::string deviceVersion = "camsim 1.0";
    std::string manufacturerInfo = "GigE Vision camera simulator";
    std::string serialNumber = "SIM00001";
    std::string userName;
    std::array<std::uint8_t, 6> mac{MakerIdentity::kMacPrefix[0], MakerIdentity::kMacPrefix[1],
                                    MakerIdentity::kMacPrefix[2], 0x00, 0x00, 0x01};
    std::uint32_t ipAddress = 0;   // host order
    std::uint32_t subnetMask = 0;  // host order
    std::uint32_t gateway = 0;     // host order
    std::uint32_t ipConfigOptions = 0x7;
    std::uint32_t ipConfigCurrent = 0x4;
    std::uint16_t versionMajor = 2;
    std::uint16_t versionMinor = 0;
};

}  // namespace camsim
