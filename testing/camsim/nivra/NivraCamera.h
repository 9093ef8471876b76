// The Nivra time-of-flight camera: its registers (by the host's names, at the camera's own
// addresses), its GenApi document, both from the generated register table, and the state
// its registers share with its stream.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "AddressSpace.h"
#include "CameraIdentity.h"

namespace camsim {

// What the camera sees: a flat wall facing it at one distance, or a plane tilted about the
// vertical axis whose distance runs linearly from the first column to the last.
struct NivraScene {
    enum class Kind { Wall, Tilted };
    Kind kind = Kind::Wall;
    double nearMillimetres = 1000.0;  // the wall, or the tilted plane at the first column
    double farMillimetres = 1000.0;   // the tilted plane at the last column
    // Every pixel whose index in line order is a multiple of this has no measurement
    // (range 0); 0 leaves every pixel valid.
    std::uint32_t invalidEvery = 0;
};

// Variants of the camera's document, for hosts that must cope with older cameras or
// refuse broken documents.
struct NivraDocumentVariant {
    // Registers under their older names: the firmware version as DeviceFirmwareVersion_Reg,
    // and the filters only as FilterSpatial_pValue, FilterTemporal_pValue and
    // FilterStrength_pValue (SpatialFilter_pValue, TemporalFilter_pValue and
    // TemporalFilterStrength_pValue are left out).
    bool aliases = false;
    // Width_pValue located through a pAddress node instead of a fixed Address.
    bool pAddress = false;
    // Registers the camera does not have: left out of the document and the address space.
    std::set<std::string> missing;
};

struct NivraSettings {
    // Version texts the host checks when it opens the camera.
    std::string firmwareVersion = "4.1.0";
    std::string requiredHostVersion = "4.7.0.0";
    std::string recommendedHostVersion = "4.7.3.0";
    NivraScene scene;
    // IntensityScaling while the camera's gamma correction is off and on; never 0.
    std::uint32_t intensityScalingGammaOff = 32;
    std::uint32_t intensityScalingGammaOn = 24;
    NivraDocumentVariant document;
};

// Behaviour shared by the registers and the stream.
struct NivraState {
    static constexpr std::uint32_t kIntensity = 0;
    static constexpr std::uint32_t kRange = 1;

    bool planeEnabled[2] = {true, true};  // by component: 0 intensity, 1 range
    std::uint32_t selectedPlane = kIntensity;
    bool acquiring = false;     // between AcquisitionStart and AcquisitionStop
    bool paramsLocked = false;  // TLParamsLocked
    bool gammaCorrection = false;
    std::uint32_t intensityScaling[2] = {32, 24};  // by gamma correction off, on

    std::uint32_t PlaneCount() const { return std::uint32_t{planeEnabled[0]} + std::uint32_t{planeEnabled[1]}; }
};

// Adds the Nivra registers that the bootstrap block does not already hold, with their
// power-up values and behaviours; the state they share is returned. `strict` tells at each
// write whether the camera is in strict mode (none: never).
std::shared_ptr<NivraState> InstallNivraRegisters(AddressSpace& space, const NivraSettings& settings,
                                                  std::function<bool()> strict = {});

std::string BuildNivraGenApiDocument(const CameraIdentity& identity, const NivraDocumentVariant& variant = {});

// The older name a register has in the aliases variant, or nullptr.
const char* NivraRegisterAlias(const std::string& name);

// The value a register holds at power-up (little-endian registers as the number, not as
// the stored word).
std::uint32_t NivraDefault(const std::string& name);

// A little-endian register's number from the word the address space holds.
std::uint32_t NivraRegisterNumber(std::uint32_t stored);

}  // namespace camsim
