// Construction, lifetime and the component registers of the payload controller.
#include "host/PayloadController.h"

#include "api/GenTLTrace.h"
#include "api/LastError.h"
#include "framework/RegisterMap.h"
#include "host/PayloadRegionCaches.h"

#include <stdexcept>
#include <utility>

namespace ProducerHost {

namespace {

// The stream channel capability and configuration registers of the GigE Vision bootstrap
// space; bit 0x40 of the register value is "multi-part supported" and "multi-part enabled".
constexpr uint64_t kStreamChannelCapability = 0x0D20;
constexpr uint64_t kStreamChannelConfiguration = 0x0D24;
constexpr uint32_t kCapabilityMultiPart = 0x00000040;
constexpr uint32_t kConfigurationMultiPart = 0x40000000;

// A camera register read as 4 bytes in host order arrives in network order.
uint32_t registerValueOf(uint32_t wireOrder) { return __builtin_bswap32(wireOrder); }

// Fills the "Device %s ..." traces with either "supports" or "doesn't support".
const char* supportsWord(bool supported) { return supported ? "supports" : "doesn't support"; }

// 16 chars hold the at most 8 hex digits of a 32-bit value plus the terminator. For example, 255
// gives "ff", which the caller prefixes with "0x".
std::string hexText(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "%x", value);
    return text;
}

}  // namespace

// Starts with all three components enabled, with intensity Mono16, range Coord3D_ABC32f and
// confidence Confidence16. The allowed tables chain together: a range format picks its output
// modes, and an output mode picks its distance units, coordinates and scale. regions_ follows
// registers_ and the camera flags in declaration order, so it is built after them.
PayloadController::PayloadController(std::shared_ptr<NivraRegisters> registers)
    : registers_(std::move(registers)),
      componentEnable_{{true, true, true}},
      componentIdValues_{{1, 4, 6}},
      pixelFormats_{{PixelFormat::Mono16, PixelFormat::Coord3D_ABC32f, PixelFormat::Confidence16}},
      allowedPixelFormats_{{{PixelFormat::Mono16},
                            {PixelFormat::Mono16, PixelFormat::Coord3D_C16, PixelFormat::Coord3D_ABC32f},
                            {PixelFormat::Mono16, PixelFormat::Confidence16}}},
      allowedOutputModes_{{PixelFormat::Mono16, {Scan3dOutputMode::CalibratedC}},
                          {PixelFormat::Coord3D_C16, {Scan3dOutputMode::CalibratedC}},
                          {PixelFormat::Coord3D_ABC32f, {Scan3dOutputMode::CalibratedABC_Grid}}},
      allowedDistanceUnits_{{Scan3dOutputMode::CalibratedC, {Scan3dDistanceUnit::DeviceSpecific}},
                            {Scan3dOutputMode::CalibratedABC_Grid, {Scan3dDistanceUnit::Millimeter}}},
      allowedCoordinateSelectors_{
          {Scan3dOutputMode::CalibratedC, {Scan3dCoordinate::C}},
          {Scan3dOutputMode::CalibratedABC_Grid, {Scan3dCoordinate::A, Scan3dCoordinate::B, Scan3dCoordinate::C}}},
      coordinateScales_{{Scan3dOutputMode::CalibratedC, kRange16Scale}, {Scan3dOutputMode::CalibratedABC_Grid, 1.0f}},
      invalidDataValues_{{0.0f, 0.0f, 0.0f}},
      transformValues_{{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
      regions_(std::make_unique<Internal::RegionCaches>(registers_, this)),
      payloadBuilder_(std::make_shared<PayloadBuilder>()),
      intensityScaling_{{kDefaultIntensityScaling, kDefaultIntensityScaling}} {
    // A null map is refused here before any register is read or taken over by the body.
    if (!registers_)
        throw std::invalid_argument("PayloadController needs a register map.");

    // Without this register, updateCameraComponents does nothing and both camera plane flags keep
    // their initial true.
    supportsComponentEnable_ = registers_->hasDeviceRegister("ComponentEnable_pValue");
    GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_DEVICE, "Device %s ComponentEnable feature.",
                supportsWord(supportsComponentEnable_));
    GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_DEVICE, "Device %s adjustable ROI.",
                supportsWord(registers_->hasDeviceRegister("Width_pInc")));

    // Diagnostics only: the payload format follows the GenDC settings alone.
    uint32_t capability = 0;
    registers_->readDeviceRegister(kStreamChannelCapability, capability);
    // The bytes are swapped to host order before the capability bit is tested.
    const bool multiPart = (registerValueOf(capability) & kCapabilityMultiPart) != 0;
    GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_DEVICE, "Device %s multi-part.", supportsWord(multiPart));
    if (multiPart) {
        uint32_t configuration = 0;
        registers_->readDeviceRegister(kStreamChannelConfiguration, configuration);
        if ((registerValueOf(configuration) & kConfigurationMultiPart) != 0)
            GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_DEVICE,
                        "Multi-Part streaming format not supported. Disabling mult-part.");
    }

    // From here on registers of the map point into this object: a failure must take them
    // back before the half-built controller is freed.
    try {
        // Handlers come first so the host registers answer from this object.
        // updateCameraComponents(true) writes both camera planes whatever the cached flags say,
        // and the ROI caches are invalidated afterwards because the camera's height depends on its
        // plane set.
        installRegisterHandlers();
        supportsIntensityScaling_ = checkIntensityScalingSupport();
        updateIntensityScaling();
        subscribeObservers();
        updateCameraComponents(true);
        invalidateRoiCaches();
        updateIntensityScaling();
        readCoordinateTransformFromCamera();
        // The first part list, handed over now rather than by the grab thread's first query;
        // the GenDC registers keep their initial values until the first change.
        std::lock_guard<std::mutex> lock(payloadMutex_);
        // The header requires the update steps to run with payloadMutex_ held.
        updatePayloadDescription();
    } catch (...) {
        // Undoes whatever handlers and subscriptions were installed before the throw, then
        // rethrows the original exception.
        detachFromRegisters();
        throw;
    }
}

// Takes back every handler, restorer and subscription, so the register map can outlive the
// controller.
PayloadController::~PayloadController() { detachFromRegisters(); }

// ---------------------------------------------------------------------------------------
// Reports

void PayloadController::rejectInvalidValue(const std::string& text) const {
    GENTL_TRACE(TRACE_LEVEL_WARNING, TRACE_CAT_DEVICE, "%s", text.c_str());
    // The failure is traced, recorded as GenTL's last error (GC_ERR_INVALID_VALUE) and then
    // thrown, so the caller's port write fails.
    SetLastErrorText(GC_ERR_INVALID_VALUE, text.c_str());
    throw std::runtime_error(text);
}

void PayloadController::rejectInvalidState(const std::string& what, uint32_t value) const {
    // Example: selector 7 gives "Invalid state of PayloadController. ComponentSelector set to
    // invalid value '7'.".
    rejectInvalidValue("Invalid state of PayloadController. " + what + " set to invalid value '" +
                       std::to_string(value) + "'.");
}

void PayloadController::rejectReadOnlyWrite(const std::string& name) const {
    const std::string text = "Rejected write access to read-only " + name + " register";
    GENTL_TRACE(TRACE_LEVEL_WARNING, TRACE_CAT_DEVICE, "%s", text.c_str());
    // This differs from rejectInvalidValue: it records GC_ERR_ERROR and throws the register map's
    // access_error.
    SetLastErrorText(GC_ERR_ERROR, text.c_str());
    throw CRegisterMap::access_error(text);
}

// ---------------------------------------------------------------------------------------
// Components

bool PayloadController::isComponentEnabled(uint32_t component) const {
    if (!componentKnown(component)) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE,
                    "PayloadController::isComponentEnabled() called with unsupported component enum value");
        return false;
    }
    // Each flag is a separate atomic, so the grab thread reads it without taking the controller's
    // lock.
    return componentEnable_[component].load();
}

uint32_t PayloadController::getPixelFormat(uint32_t component) const {
    if (!componentKnown(component)) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE,
                    "PayloadController::getPixelFormat()() called with unsupported component enum value");
        return PixelFormat::Mono16;
    }
    return pixelFormats_[component].load();
}

bool PayloadController::isIntensityRequired() const {
    // Confidence is computed from the intensity plane, so enabling either host component needs the
    // camera's intensity.
    return isComponentEnabled(Component::Confidence) || isComponentEnabled(Component::Intensity);
}

bool PayloadController::isRangeRequired() const { return isComponentEnabled(Component::Range); }

void PayloadController::selectComponent(uint32_t value) {
    // componentAvailable_ is const and all true, so in effect only values 0 to 2 pass.
    if (!componentKnown(value) || !componentAvailable_[value])
        rejectInvalidValue("Rejected invalid value '" + std::to_string(value) + "' for ComponentSelector");
    componentSelector_ = value;
}

void PayloadController::enableComponent(uint32_t value) {
    if (!componentKnown(componentSelector_))
        rejectInvalidState("ComponentSelector", componentSelector_);
    // Any nonzero value enables the component. The camera planes are updated before the ROI caches
    // are dropped, because the cached height depends on those planes.
    componentEnable_[componentSelector_].store(value != 0);
    updateCameraComponents(false);
    // The camera's height reads differently once its plane set changes.
    invalidateRoiCaches();
    refreshPayload();
}

uint32_t PayloadController::pixelFormatAvailable(uint32_t pixelFormat) const {
    if (!componentKnown(componentSelector_))
        rejectInvalidState("ComponentSelector", componentSelector_);
    // Example: with Range selected, Coord3D_C16 gives 1; with Intensity selected, it gives 0.
    return allowedPixelFormats_[componentSelector_].count(pixelFormat) != 0 ? 1 : 0;
}

void PayloadController::choosePixelFormat(uint32_t value) {
    // pixelFormatAvailable also rejects an unknown selector, so the store below always indexes in
    // range.
    if (!pixelFormatAvailable(value))
        rejectInvalidValue("Rejected invalid value '0x" + hexText(value) + "' for PixelFormat");
    pixelFormats_[componentSelector_].store(value);
    refreshPayload();
    // The output mode follows the range format, whichever component was selected.
    ensureValidScan3dOutputMode();
}

bool PayloadController::configureCameraComponent(uint32_t cameraComponent, bool enable) {
    GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_DEVICE, "Going to %s %s component", enable ? "enable" : "disable",
                cameraComponent == CameraComponent::Range ? "Range" : "Intensity");
    // The selector is written first, and a failure there skips the enable write. Any
    // cameraComponent other than Range is traced as "Intensity".
    if (!registers_->writeDeviceRegisterByName("ComponentSelector_pValue", cameraComponent))
        return false;
    return registers_->writeDeviceRegisterByName("ComponentEnable_pValue", enable ? 1 : 0);
}

void PayloadController::updateCameraComponents(bool force) {
    if (!supportsComponentEnable_)
        return;
    // Confidence is computed from the intensity plane; and the camera always streams at
    // least one plane, so range stays on when nothing needs intensity.
    const bool intensity = isIntensityRequired();
    // Examples: with only confidence enabled, intensity is true and range false; with only range
    // enabled, intensity is false and range true; with nothing enabled, intensity is false and
    // range true.
    const bool range = isRangeRequired() || !intensity;

    // Without force, the camera is written only when the wanted plane differs from the cached
    // flag.
    if (force || intensity != cameraIntensityEnabled_.load()) {
        if (configureCameraComponent(CameraComponent::Intensity, intensity)) {
            cameraIntensityEnabled_.store(intensity);
        } else {
            GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE,
                        "Failed to configure components. Assuming intensity component is enabled.");
            // On failure the flag is set to true, so the next call compares against an enabled
            // plane and writes again only to disable it.
            cameraIntensityEnabled_.store(true);
        }
    }
    if (force || range != cameraRangeEnabled_.load()) {
        if (configureCameraComponent(CameraComponent::Range, range)) {
            cameraRangeEnabled_.store(range);
        } else {
            GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE,
                        "Failed to configure components. Assuming range component is enabled.");
            cameraRangeEnabled_.store(true);
        }
    }
}

}  // namespace ProducerHost
