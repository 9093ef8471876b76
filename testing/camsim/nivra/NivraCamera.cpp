#include "NivraCamera.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "GvcpConstants.h"

#include "NivraRegisterTable.h"

namespace camsim {
namespace {

std::uint32_t FloatBits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::uint32_t ByteSwap(std::uint32_t value) {
    return value >> 24 | (value >> 8 & 0xFF00) | (value << 8 & 0xFF0000) | value << 24;
}

bool EndsWith(const std::string& text, const char* suffix) {
    const std::size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// A 640 x 480 sensor sending two planes (range, then intensity) stacked in one image, so
// the camera's height counts both.
const std::map<std::string, std::uint32_t>& Defaults() {
    static const std::map<std::string, std::uint32_t> values{
        {"Width_pValue", 640}, {"Width_pMin", 64}, {"Width_pMax", 640}, {"Width_pInc", 8},
        {"Height_pValue", 960}, {"Height_pMin", 64}, {"Height_pMax", 960}, {"Height_pInc", 2},
        {"OffsetX_pMax", 0}, {"OffsetY_pMax", 0},
        {"WidthMax_pValue", 640}, {"HeightMax_pValue", 960},
        {"SensorWidth_pValue", 640}, {"SensorHeight_pValue", 480},
        {"BinningHorizontal_pValue", 1}, {"BinningHorizontal_pMin", 1}, {"BinningHorizontal_pMax", 2},
        {"BinningVertical_pValue", 1}, {"BinningVertical_pMin", 1}, {"BinningVertical_pMax", 2},
        {"ComponentEnable_pValue", 1},
        {"WorkingRangeMin_pValue", 100}, {"WorkingRangeMax_pValue", 10000},
        {"DepthMin_pValue", 100}, {"DepthMax_pValue", 10000},
        {"AcquisitionFramePeriod_pValue", 33333}, {"AcquisitionFramePeriod_pMin", 10000},
        {"AcquisitionFramePeriod_pMax", 1000000},
        {"ExposureTimeRaw_pValue", 1000}, {"ExposureTimeRaw_pMin", 100}, {"ExposureTimeRaw_pMax", 10000},
        {"DeviceTemperature_pValue", FloatBits(41.5f)},
        {"KvlResultingAcquisitionFrameRate_pValue", FloatBits(30.0f)},
        {"Scan3dPrincipalPointU_pValue", FloatBits(320.0f)}, {"Scan3dPrincipalPointV_pValue", FloatBits(240.0f)},
        {"Scan3dFocalLength_pValue", FloatBits(500.0f)}, {"Scan3dFocalLengthY_pValue", FloatBits(500.0f)},
        {"SensorPixelWidth_pValue", FloatBits(10.0f)}, {"SensorPixelHeight_pValue", FloatBits(10.0f)},
        {"Scan3dCoordinateScale_pValue", FloatBits(0.15259022f)},
        // Points without a measurement carry the invalid-data value, as the camera's do.
        {"Scan3dInvalidDataFlag_pValue", 1},
    };
    return values;
}

std::vector<std::uint8_t> TextBlock(const std::string& text, std::size_t width) {
    std::vector<std::uint8_t> bytes(width, 0);
    for (std::size_t i = 0; i + 1 < width && i < text.size(); ++i) bytes[i] = static_cast<std::uint8_t>(text[i]);
    return bytes;
}

constexpr std::uint32_t kPlaneHeight = 480;
constexpr std::uint32_t kComponentCount = 2;  // 0 intensity, 1 range

std::uint32_t AddressOf(const char* name) { return FindNivraRegister(name)->address; }

std::uint32_t StoredAt(const AddressSpace& space, const char* name) { return ByteSwap(space.Stored(AddressOf(name))); }

void StoreAt(AddressSpace& space, const char* name, std::uint32_t value) { space.Store(AddressOf(name), ByteSwap(value)); }

// ComponentSelector picks the plane that ComponentEnable switches; the last enabled plane
// cannot be switched off. Height and its limits follow the number of planes.
void InstallPlaneBehaviour(AddressSpace& space, const std::shared_ptr<NivraState>& state) {
    space.AddRegister(AddressOf("ComponentSelector_pValue"),
                      Register{Access::ReadWrite, 0, nullptr,
                               [state](std::uint32_t written, std::uint32_t& stored) -> std::uint16_t {
                                   const std::uint32_t component = ByteSwap(written);
                                   if (component >= kComponentCount) return gvcp::status::kInvalidParameter;
                                   state->selectedPlane = component;
                                   stored = written;
                                   return gvcp::status::kSuccess;
                               }});
    space.AddRegister(
        AddressOf("ComponentEnable_pValue"),
        Register{Access::ReadWrite, 0,
                 [state](std::uint32_t) { return ByteSwap(state->planeEnabled[state->selectedPlane] ? 1 : 0); },
                 [state, &space](std::uint32_t written, std::uint32_t&) -> std::uint16_t {
                     const std::uint32_t value = ByteSwap(written);
                     if (value > 1) return gvcp::status::kInvalidParameter;
                     const std::uint32_t before = state->PlaneCount();
                     state->planeEnabled[state->selectedPlane] = value == 1;
                     if (state->PlaneCount() == 0) {
                         state->planeEnabled[state->selectedPlane] = true;
                         return gvcp::status::kInvalidParameter;
                     }
                     const std::uint32_t after = state->PlaneCount();
                     const std::uint32_t planeHeight = StoredAt(space, "Height_pValue") / before;
                     StoreAt(space, "Height_pValue", planeHeight * after);
                     StoreAt(space, "Height_pMax", kPlaneHeight * after);
                     StoreAt(space, "HeightMax_pValue", kPlaneHeight * after);
                     StoreAt(space, "Height_pInc", after);
                     return gvcp::status::kSuccess;
                 }});
}

// PayloadSize follows the frame: Width x Height 16-bit pixels, the height counting every
// enabled plane.
void InstallPayloadSize(AddressSpace& space) {
    space.AddRegister(AddressOf("PayloadSize_pValue"), Register{Access::ReadOnly, 0, [&space](std::uint32_t) {
                                                               return ByteSwap(StoredAt(space, "Width_pValue") *
                                                                               StoredAt(space, "Height_pValue") * 2);
                                                           }, nullptr});
}

// AcquisitionStart and AcquisitionStop start and stop the stream; AcquisitionStatus reads
// 1 while the camera acquires.
void InstallAcquisitionBehaviour(AddressSpace& space, const std::shared_ptr<NivraState>& state) {
    auto command = [state](bool acquiring) {
        return [state, acquiring](std::uint32_t, std::uint32_t&) -> std::uint16_t {
            state->acquiring = acquiring;
            return gvcp::status::kSuccess;
        };
    };
    space.AddRegister(AddressOf("AcquisitionStart_pValue"), Register{Access::WriteOnly, 0, nullptr, command(true)});
    space.AddRegister(AddressOf("AcquisitionStop_pValue"), Register{Access::WriteOnly, 0, nullptr, command(false)});
    space.AddRegister(AddressOf("AcquisitionStatus_pValue"),
                      Register{Access::ReadOnly, 0, [state](std::uint32_t) { return ByteSwap(state->acquiring ? 1 : 0); },
                               nullptr});
}

// The intensity scaling depends on the camera's gamma correction: each setting has its
// own factor. A factor of 0 is refused, since hosts divide by it.
void InstallIntensityBehaviour(AddressSpace& space, const std::shared_ptr<NivraState>& state) {
    space.AddRegister(AddressOf("GammaCorrection_pValue"),
                      Register{Access::ReadWrite, 0, nullptr,
                               [state](std::uint32_t written, std::uint32_t& stored) -> std::uint16_t {
                                   const std::uint32_t value = ByteSwap(written);
                                   if (value > 1) return gvcp::status::kInvalidParameter;
                                   state->gammaCorrection = value == 1;
                                   stored = written;
                                   return gvcp::status::kSuccess;
                               }});
    space.AddRegister(AddressOf("IntensityScaling_pValue"),
                      Register{Access::ReadWrite, 0,
                               [state](std::uint32_t) { return ByteSwap(state->intensityScaling[state->gammaCorrection]); },
                               [state](std::uint32_t written, std::uint32_t&) -> std::uint16_t {
                                   const std::uint32_t value = ByteSwap(written);
                                   if (value == 0) return gvcp::status::kInvalidParameter;
                                   state->intensityScaling[state->gammaCorrection] = value;
                                   return gvcp::status::kSuccess;
                               }});
}

// Whether a region value keeps to the limits its registers hold now: a missing limit
// register sets no limit; the increment counts from the minimum, as GenApi counts it.
bool WithinRegionLimits(const AddressSpace& space, const std::string& feature, std::uint32_t value) {
    auto limit = [&](const char* suffix, std::uint32_t& number) {
        const NivraRegisterRow* row = FindNivraRegister((feature + suffix).c_str());
        std::uint32_t stored = 0;
        if (!row || space.ReadWord(row->address, stored) != gvcp::status::kSuccess) return false;
        number = ByteSwap(stored);
        return true;
    };
    std::uint32_t minimum = 0;
    std::uint32_t maximum = 0;
    std::uint32_t increment = 0;
    const bool hasMinimum = limit("_pMin", minimum);
    if (hasMinimum && value < minimum) return false;
    if (limit("_pMax", maximum) && value > maximum) return false;
    return !limit("_pInc", increment) || increment == 0 || (value - (hasMinimum ? minimum : 0)) % increment == 0;
}

// A strict camera refuses a Width, Height or offset below its minimum, above its maximum or
// off its increment with INVALID_PARAMETER, as a camera does; a lenient one takes any
// value, so that only strict mode shows a host that writes such values.
void InstallRegionLimits(AddressSpace& space, const std::function<bool()>& strict) {
    if (!strict) return;
    for (const char* feature : {"Width", "Height", "OffsetX", "OffsetY"}) {
        const std::string name = feature;
        const NivraRegisterRow* row = FindNivraRegister((name + "_pValue").c_str());
        Register* value = row ? space.FindRegister(row->address) : nullptr;
        if (!value) continue;
        auto write = value->onWrite;
        value->onWrite = [&space, name, strict, write](std::uint32_t written, std::uint32_t& stored) -> std::uint16_t {
            if (strict() && !WithinRegionLimits(space, name, ByteSwap(written))) return gvcp::status::kInvalidParameter;
            if (write) return write(written, stored);
            stored = written;
            return gvcp::status::kSuccess;
        };
    }
}

// While TLParamsLocked is 1 the features that change the frame layout cannot be written
// (WRITE_PROTECT) and their lock registers read 1.
void InstallParameterLock(AddressSpace& space, const std::shared_ptr<NivraState>& state) {
    space.AddRegister(AddressOf("TLParamsLocked_pValue"),
                      Register{Access::ReadWrite, 0, nullptr,
                               [state](std::uint32_t written, std::uint32_t& stored) -> std::uint16_t {
                                   const std::uint32_t value = ByteSwap(written);
                                   if (value > 1) return gvcp::status::kInvalidParameter;
                                   state->paramsLocked = value == 1;
                                   stored = written;
                                   return gvcp::status::kSuccess;
                               }});
    static const char* const kLocked[] = {"Width", "Height", "OffsetX", "OffsetY", "BinningHorizontal",
                                          "BinningVertical", "ComponentEnable"};
    for (const char* feature : kLocked) {
        const std::string name = feature;
        if (Register* value = space.FindRegister(AddressOf((name + "_pValue").c_str()))) {
            auto write = value->onWrite;
            value->onWrite = [state, write](std::uint32_t written, std::uint32_t& stored) -> std::uint16_t {
                if (state->paramsLocked) return gvcp::status::kWriteProtect;
                if (write) return write(written, stored);
                stored = written;
                return gvcp::status::kSuccess;
            };
        }
        if (const NivraRegisterRow* lock = FindNivraRegister((name + "_pIsLocked").c_str())) {
            space.AddRegister(lock->address, Register{Access::ReadOnly, 0, [state](std::uint32_t) {
                                                          return ByteSwap(state->paramsLocked ? 1 : 0);
                                                      }, nullptr});
        }
    }
}

}  // namespace

std::uint32_t NivraDefault(const std::string& name) {
    const auto known = Defaults().find(name);
    if (known != Defaults().end()) return known->second;
    // Every optional part is there and free to change; limits leave room.
    if (EndsWith(name, "_pIsImplemented") || EndsWith(name, "_pIsAvailable")) return 1;
    if (EndsWith(name, "_pMax")) return 0xFFFF;
    if (EndsWith(name, "_pInc")) return 1;
    return 0;
}

std::uint32_t NivraRegisterNumber(std::uint32_t stored) { return ByteSwap(stored); }

std::shared_ptr<NivraState> InstallNivraRegisters(AddressSpace& space, const NivraSettings& settings,
                                                  std::function<bool()> strict) {
    const std::map<std::string, std::string> texts{
        {"DeviceFirmwareVersion_pValue", settings.firmwareVersion},
        {"RequiredHostSoftwareVersion_pValue", settings.requiredHostVersion},
        {"RecommendedHostSoftwareVersion_pValue", settings.recommendedHostVersion},
    };
    for (const NivraRegisterRow& row : NivraRegisterRows()) {
        // Bootstrap registers keep the behaviour the model gives them.
        if (space.Contains(row.address)) continue;
        if (row.node == NivraNode::StringReg) {
            const auto text = texts.find(row.name);
            space.AddMemory(row.address, TextBlock(text == texts.end() ? std::string() : text->second, row.length),
                            row.access);
            continue;
        }
        // Registers hold big-endian words; a little-endian register keeps its bytes
        // swapped so that a memory read shows them in its order.
        const std::uint32_t value = NivraDefault(row.name);
        space.AddRegister(row.address, Register{row.access, row.littleEndian ? ByteSwap(value) : value, nullptr, nullptr});
    }
    auto state = std::make_shared<NivraState>();
    state->intensityScaling[0] = settings.intensityScalingGammaOff;
    state->intensityScaling[1] = settings.intensityScalingGammaOn;
    InstallPlaneBehaviour(space, state);
    InstallAcquisitionBehaviour(space, state);
    InstallPayloadSize(space);
    InstallIntensityBehaviour(space, state);
    // Within the lock: a locked layout answers WRITE_PROTECT whatever the value.
    InstallRegionLimits(space, strict);
    InstallParameterLock(space, state);
    // A camera without some registers answers their addresses as any address it lacks.
    for (const std::string& name : settings.document.missing) {
        if (const NivraRegisterRow* row = FindNivraRegister(name.c_str())) {
            space.RemoveRegister(row->address);
            space.RemoveMemory(row->address);
        }
    }
    return state;
}

}  // namespace camsim
