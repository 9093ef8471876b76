// The Nivra time-of-flight camera: its registers (by the host's names, at the camera's own
// addresses) and its GenApi document, both from the generated register table.
#pragma once

#include <string>

#include "AddressSpace.h"
#include "CameraIdentity.h"

namespace camsim {

struct NivraSettings {
    // Version texts the host checks when it opens the camera.
    std::string firmwareVersion = "4.1.0";
    std::string requiredHostVersion = "4.7.0.0";
    std::string recommendedHostVersion = "4.7.3.0";
};

// Adds the Nivra registers that the bootstrap block does not already hold, with their
// power-up values.
void InstallNivraRegisters(AddressSpace& space, const NivraSettings& settings);

std::string BuildNivraGenApiDocument(const CameraIdentity& identity);

// The value a register holds at power-up (little-endian registers as the number, not as
// the stored word).
std::uint32_t NivraDefault(const std::string& name);

}  // namespace camsim
