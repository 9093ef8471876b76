// The payload controller's settings as the depth processing reads them, held in plain
// fields for a test or benchmark to set, and a host register map whose intrinsics and
// frame size are those of a chosen pinhole camera.
#pragma once

#include "RecordingForwarder.h"
#include "host/NivraRegisters.h"
#include "host/PartDescriptor.h"
#include "host/ProcessingSettings.h"

#include <array>
#include <cstdint>
#include <memory>

class FakeProcessingSettings : public ProducerHost::ProcessingSettings {
public:
    std::array<bool, 3> enabled{{true, true, true}};
    bool cameraIntensity = true, cameraRange = true;
    std::array<float, 3> invalid{{0, 0, 0}};
    std::array<float, 6> transform{};
    bool transformed = false;
    bool gamma = true;
    uint32_t scaling = 32;
    std::shared_ptr<ProducerHost::PayloadBuilder> builder = std::make_shared<ProducerHost::PayloadBuilder>();

    bool isComponentEnabled(uint32_t c) const override { return enabled.at(c); }
    bool cameraIntensityEnabled() const override { return cameraIntensity; }
    bool cameraRangeEnabled() const override { return cameraRange; }
    float getScan3dInvalidDataValue(uint32_t c) const override { return invalid.at(c); }
    float getScan3dTransformValue(uint32_t t) const override { return transform.at(t); }
    bool coordinateSystemTransformed() const override { return transformed; }
    std::shared_ptr<ProducerHost::PayloadBuilder> getPayloadBuilder() override { return builder; }
    bool gammaCorrection() const override { return gamma; }
    uint32_t intensityScaling() const override { return scaling; }
};

inline ProducerHost::PartDescriptor ProcessingPart(uint64_t component, uint32_t format, uint32_t width,
                                                   uint32_t height) {
    ProducerHost::PartDescriptor part;
    part.componentId = component;
    part.pixelFormat = format;
    part.width = width;
    part.height = height;
    return part;
}

// Host registers with principal point (u, v), focal length f and the frame size; the
// forwarder keeps them in memory.
inline std::shared_ptr<ProducerHost::NivraRegisters> PinholeCameraRegisters(float u, float v, float f, uint32_t width,
                                                                            uint32_t height) {
    auto forwarder = std::make_shared<RecordingForwarder>();
    forwarder->setBytes(0x1100008, &u, sizeof u);  // Scan3dPrincipalPointU_pValue
    forwarder->setBytes(0x110000C, &v, sizeof v);  // Scan3dPrincipalPointV_pValue
    forwarder->setBytes(0x1100010, &f, sizeof f);  // Scan3dFocalLength_pValue
    forwarder->setBytes(0x1000068, &width, sizeof width);    // Width_pValue
    forwarder->setBytes(0x100007C, &height, sizeof height);  // Height_pValue
    return std::make_shared<ProducerHost::NivraRegisters>(forwarder);
}
