// What the depth processing reads of the payload controller, frame by frame on the grab
// thread: which components and camera planes are on, the Scan3d invalid and transform
// values, the payload builder of the current parts, and the gamma settings.
//
// The processing sees the controller only through this interface, so that it can be driven
// by a test double; `processingSettingsOf` adapts any controller with these accessors.
#pragma once

#include "host/PayloadBuilder.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace ProducerHost {

class ProcessingSettings {
public:
    virtual ~ProcessingSettings() = default;

    // Host components: 0 intensity, 1 range, 2 confidence.
    virtual bool isComponentEnabled(uint32_t component) const = 0;
    virtual bool cameraIntensityEnabled() const = 0;
    virtual bool cameraRangeEnabled() const = 0;
    // Coordinates 0 A, 1 B, 2 C.
    virtual float getScan3dInvalidDataValue(uint32_t coordinate) const = 0;
    // 0 to 2 rotations about X, Y, Z in degrees; 3 to 5 translations along X, Y, Z.
    virtual float getScan3dTransformValue(uint32_t transform) const = 0;
    virtual bool coordinateSystemTransformed() const = 0;
    virtual std::shared_ptr<PayloadBuilder> getPayloadBuilder() = 0;
    virtual bool gammaCorrection() const = 0;
    // The intensity scaling that belongs to the current gamma setting.
    virtual uint32_t intensityScaling() const = 0;
};

template <class Controller>
class ControllerProcessingSettings final : public ProcessingSettings {
public:
    explicit ControllerProcessingSettings(std::shared_ptr<Controller> controller) : controller_(std::move(controller)) {}

    bool isComponentEnabled(uint32_t component) const override { return controller_->isComponentEnabled(component); }
    bool cameraIntensityEnabled() const override { return controller_->cameraIntensityEnabled(); }
    bool cameraRangeEnabled() const override { return controller_->cameraRangeEnabled(); }
    float getScan3dInvalidDataValue(uint32_t coordinate) const override {
        return controller_->getScan3dInvalidDataValue(coordinate);
    }
    float getScan3dTransformValue(uint32_t transform) const override {
        return controller_->getScan3dTransformValue(transform);
    }
    bool coordinateSystemTransformed() const override { return controller_->coordinateSystemTransformed(); }
    std::shared_ptr<PayloadBuilder> getPayloadBuilder() override { return controller_->getPayloadBuilder(); }
    bool gammaCorrection() const override { return controller_->gammaCorrection(); }
    uint32_t intensityScaling() const override { return controller_->intensityScaling(); }

private:
    std::shared_ptr<Controller> controller_;
};

template <class Controller>
std::shared_ptr<ProcessingSettings> processingSettingsOf(std::shared_ptr<Controller> controller) {
    return std::make_shared<ControllerProcessingSettings<Controller>>(std::move(controller));
}

}  // namespace ProducerHost
