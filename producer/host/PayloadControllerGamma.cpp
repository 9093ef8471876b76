// Host gamma correction and the camera's intensity scaling, measured for both camera
// gamma settings so that the confidence computation can use the one matching the host's.
#include "host/PayloadController.h"

#include "api/GenTLTrace.h"

namespace ProducerHost {

uint32_t PayloadController::getIntensityScaling() const {
    return intensityScaling_[gammaCorrection_.load() ? 1 : 0].load();
}

bool PayloadController::checkIntensityScalingSupport() {
    uint32_t implemented = 0;
    return registers_->hasDeviceRegister("IntensityScaling_pIsImplemented") &&
           registers_->readDeviceRegisterByName("IntensityScaling_pIsImplemented", implemented) && implemented != 0;
}

// The grab thread divides by the scaling while this runs on a consumer thread: each entry
// changes only from one good measurement to the next, never through an intermediate or a
// failed (zero) value.
void PayloadController::updateIntensityScaling() {
    if (!supportsIntensityScaling_) {
        GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_DEVICE, "Camera does not support Intensity Scaling");
        intensityScaling_[0].store(kDefaultIntensityScaling);
        intensityScaling_[1].store(kDefaultIntensityScaling);
        if (!registers_->writeDeviceRegisterByName("GammaCorrection_pValue", 0))
            GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE, "Failed to write GammaCorrection register");
        return;
    }

    GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_DEVICE, "Camera does support Intensity Scaling");
    // Gamma on first, so that the camera is left with its gamma off.
    for (const bool gamma : {true, false}) {
        std::atomic<uint32_t>& entry = intensityScaling_[gamma ? 1 : 0];
        if (!registers_->writeDeviceRegisterByName("GammaCorrection_pValue", gamma ? 1 : 0)) {
            // What the camera would report now belongs to the other gamma setting.
            GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE,
                        "Failed to write GammaCorrection register. Keeping intensity scaling %u for gamma %s.",
                        entry.load(), gamma ? "on" : "off");
            continue;
        }
        uint32_t scaling = 0;
        if (!registers_->readDeviceRegisterByName("IntensityScaling_pValue", scaling) || scaling == 0) {
            GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE,
                        "Failed to read intensity scaling value. Keeping intensity scaling %u for gamma %s.", entry.load(),
                        gamma ? "on" : "off");
            continue;
        }
        entry.store(scaling);
    }
}

}  // namespace ProducerHost
