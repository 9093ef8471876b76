#include "NivraCamera.h"

#include <cstring>
#include <map>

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
        {"IntensityScaling_pValue", 1},
        {"DeviceTemperature_pValue", FloatBits(41.5f)},
        {"KvlResultingAcquisitionFrameRate_pValue", FloatBits(30.0f)},
        {"Scan3dPrincipalPointU_pValue", FloatBits(320.0f)}, {"Scan3dPrincipalPointV_pValue", FloatBits(240.0f)},
        {"Scan3dFocalLength_pValue", FloatBits(500.0f)}, {"Scan3dFocalLengthY_pValue", FloatBits(500.0f)},
        {"SensorPixelWidth_pValue", FloatBits(10.0f)}, {"SensorPixelHeight_pValue", FloatBits(10.0f)},
        {"Scan3dCoordinateScale_pValue", FloatBits(0.15259022f)},
    };
    return values;
}

std::vector<std::uint8_t> TextBlock(const std::string& text, std::size_t width) {
    std::vector<std::uint8_t> bytes(width, 0);
    for (std::size_t i = 0; i + 1 < width && i < text.size(); ++i) bytes[i] = static_cast<std::uint8_t>(text[i]);
    return bytes;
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

void InstallNivraRegisters(AddressSpace& space, const NivraSettings& settings) {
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
}

}  // namespace camsim
