// The geometry and the 3D meaning of the output: region caches, the raw camera buffer size,
// the Scan3d settings and the mirror of the camera's coordinate transform.
#include "host/PayloadController.h"

#include "api/GenTLTrace.h"
#include "api/LastError.h"
#include "host/PayloadRegionCaches.h"

#include <cstdio>
#include <limits>
#include <string>

namespace ProducerHost {

namespace {

std::string hexText(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "%x", value);
    return text;
}

// A host register read with its default kept, and an ERROR line, when the read fails.
template <class Reg, class T>
void readOrKeep(const std::shared_ptr<Reg>& reg, T& value, const char* failure) {
    if (!reg->get(value))
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE, "%s", failure);
}

}  // namespace

void PayloadController::invalidateRoiCaches() { regions_->markAllStale(); }

uint32_t PayloadController::getCameraPayloadSize() {
    const uint64_t width = regions_->width.lastKnown();
    // Already halved while both planes share the camera's height.
    const uint64_t height = regions_->height.lastKnown();
    const uint64_t planes = cameraIntensityEnabled_.load() && cameraRangeEnabled_.load() ? 2 : 1;
    // Camera registers are 32-bit each; their product is not. A size that does not fit is
    // capped, so that no check against it can pass by a wrapped-around value.
    const uint64_t size = width * 2 * height * planes;
    if (size > std::numeric_limits<uint32_t>::max()) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE,
                    "PayloadController: camera region %llu x %llu exceeds the largest payload size.",
                    static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
        return std::numeric_limits<uint32_t>::max();
    }
    return static_cast<uint32_t>(size);
}

// ---------------------------------------------------------------------------------------
// Output mode, distance unit, coordinate selector

const std::set<uint32_t>& PayloadController::allowedOutputModesOfRange() const {
    const uint32_t rangeFormat = pixelFormats_[Component::Range].load();
    const auto found = allowedOutputModes_.find(rangeFormat);
    if (found == allowedOutputModes_.end())
        rejectInvalidState("PixelFormat", rangeFormat);
    return found->second;
}

uint32_t PayloadController::outputModeAvailable(uint32_t mode) const {
    return allowedOutputModesOfRange().count(mode) != 0 ? 1 : 0;
}

uint32_t PayloadController::distanceUnitAvailable(uint32_t unit) const {
    const auto found = allowedDistanceUnits_.find(scan3dOutputMode_);
    if (found == allowedDistanceUnits_.end())
        rejectInvalidState("Scan3dOutputMode", scan3dOutputMode_);
    return found->second.count(unit) != 0 ? 1 : 0;
}

uint32_t PayloadController::coordinateSelectorAvailable(uint32_t coordinate) const {
    const auto found = allowedCoordinateSelectors_.find(scan3dOutputMode_);
    if (found == allowedCoordinateSelectors_.end())
        rejectInvalidState("Scan3dOutputMode", scan3dOutputMode_);
    return found->second.count(coordinate) != 0 ? 1 : 0;
}

float PayloadController::coordinateScale() const {
    const auto found = coordinateScales_.find(scan3dOutputMode_);
    if (found == coordinateScales_.end())
        rejectInvalidState("Scan3dOutputMode", scan3dOutputMode_);
    return found->second;
}

void PayloadController::rejectInvalidCoordinate(uint32_t coordinate) const {
    rejectInvalidValue("Invalid state of Scan3dCoordinateSelector. Scan3dCoordinateSelector set to invalid value '" +
                       std::to_string(coordinate) + "'.");
}

void PayloadController::setScan3dOutputMode(uint32_t mode) {
    if (!outputModeAvailable(mode))
        rejectInvalidValue("Rejected invalid value '0x" + hexText(mode) + "' for Scan3dOutputMode");
    scan3dOutputMode_ = mode;
    ensureValidScan3dDistanceUnit();
    ensureValidScan3dCoordinateSelector();
}

void PayloadController::setScan3dDistanceUnit(uint32_t unit) {
    if (!distanceUnitAvailable(unit))
        rejectInvalidValue("Rejected invalid value '0x" + hexText(unit) + "' for Scan3dDistance");
    scan3dDistanceUnit_ = unit;
}

void PayloadController::setScan3dCoordinateSelector(uint32_t coordinate) {
    if (!coordinateSelectorAvailable(coordinate))
        rejectInvalidValue("Rejected invalid value '0x" + hexText(coordinate) + "' for Scan3dCoordinateSelector");
    scan3dCoordinateSelector_ = coordinate;
}

// Each keeps its setting valid for what it depends on, falling back to the smallest
// allowed value (the tables never hold an empty set).
void PayloadController::ensureValidScan3dOutputMode() {
    const auto& allowed = allowedOutputModesOfRange();
    if (allowed.count(scan3dOutputMode_) == 0)
        setScan3dOutputMode(*allowed.begin());
}

void PayloadController::ensureValidScan3dDistanceUnit() {
    const auto found = allowedDistanceUnits_.find(scan3dOutputMode_);
    if (found == allowedDistanceUnits_.end())
        rejectInvalidState("Scan3dOutputMode", scan3dOutputMode_);
    if (found->second.count(scan3dDistanceUnit_) == 0)
        setScan3dDistanceUnit(*found->second.begin());
}

void PayloadController::ensureValidScan3dCoordinateSelector() {
    const auto found = allowedCoordinateSelectors_.find(scan3dOutputMode_);
    if (found == allowedCoordinateSelectors_.end())
        rejectInvalidState("Scan3dOutputMode", scan3dOutputMode_);
    if (found->second.count(scan3dCoordinateSelector_) == 0)
        setScan3dCoordinateSelector(*found->second.begin());
}

// ---------------------------------------------------------------------------------------
// Invalid-data value and axis limits

float PayloadController::getScan3dInvalidDataValue(uint32_t coordinate) const {
    if (coordinate >= Scan3dCoordinate::Count) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE,
                    "PayloadController::getScan3dInvalidDataValue()() called with unsupported coordinate enum value");
        return 0.0f;
    }
    return invalidDataValues_[coordinate].load();
}

std::pair<float, float> PayloadController::computeScan3dAxisLimits(uint32_t coordinate) const {
    NivraRegisters& r = *registers_;
    float u = 320.0f;
    float v = 240.0f;
    float f = 610.0f;
    unsigned int sensorWidth = 640;
    unsigned int sensorHeight = 480;
    float scale = 1.0f;
    unsigned int range = 10000;
    readOrKeep(r.Scan3dPrincipalPointU_pValue, u, "Failed to read Scan3dPrincipalPointU_pValue");
    readOrKeep(r.Scan3dPrincipalPointV_pValue, v, "Failed to read Scan3dPrincipalPointV_pValue");
    readOrKeep(r.Scan3dFocalLength_pValue, f, "Failed to read Scan3dFocalLength_pValue");
    readOrKeep(r.SensorWidth_pValue, sensorWidth, "Failed to read SensorWidth_pValue");
    readOrKeep(r.SensorHeight_pValue, sensorHeight, "Failed to read SensorHeigt_pValue");
    readOrKeep(r.Scan3dCoordinateScale_pValue, scale, "Failed to read Scan3dCoordinateScale_pValue");
    readOrKeep(r.WorkingRangeMax_pValue, range, "Failed to read WorkingRangeMax_pValue");

    const float r32 = static_cast<float>(range);
    switch (coordinate) {
    case Scan3dCoordinate::A:
        return {((-u / f) * r32) / scale, (((static_cast<float>(sensorWidth) - u) / f) * r32) / scale};
    case Scan3dCoordinate::B:
        return {((-v / f) * r32) / scale, (((static_cast<float>(sensorHeight) - v) / f) * r32) / scale};
    case Scan3dCoordinate::C:
        return {0.0f, r32 / scale};
    default:
        rejectInvalidCoordinate(coordinate);
    }
}

// ---------------------------------------------------------------------------------------
// Coordinate transform mirror

float PayloadController::getScan3dTransformValue(uint32_t transform) const {
    if (transform >= Scan3dTransform::Count) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE,
                    "PayloadController::getScan3dTransformValue() called with unsupported coordinate enum value");
        return 0.0f;
    }
    return transformValues_[transform].load();
}

void PayloadController::onTransformSelectorChanged(uint32_t selector) { transformSelector_.store(selector); }

// Runs after the camera has taken the value, so the consumer's write has succeeded
// whatever the mirror makes of it: a selector the mirror does not know is traced and
// leaves the mirror as it is, but does not report the write as failed.
void PayloadController::onTransformValueChanged(float value) {
    const uint32_t selector = transformSelector_.load();
    if (selector >= Scan3dTransform::Count) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE,
                    "Invalid state of Scan3dCoordinateTransformSelector. Scan3dCoordinateTransformSelector set to "
                    "invalid value '%u'.",
                    selector);
        return;
    }
    transformValues_[selector].store(value);
}

void PayloadController::readCoordinateTransformFromCamera() {
    NivraRegisters& r = *registers_;
    unsigned int implemented = 0;
    if (!r.Scan3dCoordinateTransformSelector_pIsImplemented->get(implemented) || implemented == 0) {
        GENTL_TRACE(TRACE_LEVEL_WARNING, TRACE_CAT_DEVICE,
                    "Scan3dCoordinateTransformSelector not available, updating the camera firmware is recommended.");
        return;
    }
    unsigned int saved = 0;
    if (!r.Scan3dCoordinateTransformSelector_pValue->get(saved)) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE, "Failed to read Scan3dCoordinateTransformSelector from camera");
        SetLastErrorText(GC_ERR_IO, "Failed to read Scan3dCoordinateTransformSelector from camera.");
        return;
    }
    transformSelector_.store(saved);
    for (uint32_t i = 0; i < Scan3dTransform::Count; ++i) {
        // An entry is taken only when the camera's selector is known to be on it: a value
        // read under another selector would put the wrong transform into the mirror.
        if (!r.Scan3dCoordinateTransformSelector_pValue->set(i))
            continue;
        transformSelector_.store(i);
        float value = 0.0f;
        if (r.Scan3dTransformValue_pValue->get(value))
            transformValues_[i].store(value);
    }
    if (r.Scan3dCoordinateTransformSelector_pValue->set(saved))
        transformSelector_.store(saved);

    unsigned int reference = 0;
    if (r.Scan3dCoordinateSystemReference_pValue->get(reference))
        coordinateSystemTransformed_.store(reference == 1);
    else
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE,
                    "Failed to read Scan3dCoordinateSystemReference from camera");
}

}  // namespace ProducerHost
