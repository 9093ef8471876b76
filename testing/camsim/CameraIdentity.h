// What a camera says about itself in its discovery answer and bootstrap registers.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace camsim {

struct CameraIdentity {
    std::string manufacturer = "Korvel";
    std::string model = "Nivra Simulator";
    std::string deviceVersion = "camsim 1.0";
    std::string manufacturerInfo = "GigE Vision camera simulator";
    std::string serialNumber = "SIM00001";
    std::string userName;
    std::array<std::uint8_t, 6> mac{0x02, 0x4B, 0x56, 0x00, 0x00, 0x01};
    std::uint32_t ipAddress = 0;   // host order
    std::uint32_t subnetMask = 0;  // host order
    std::uint32_t gateway = 0;     // host order
    std::uint32_t ipConfigOptions = 0x7;
    std::uint32_t ipConfigCurrent = 0x4;
    std::uint16_t versionMajor = 2;
    std::uint16_t versionMinor = 0;
};

}  // namespace camsim
