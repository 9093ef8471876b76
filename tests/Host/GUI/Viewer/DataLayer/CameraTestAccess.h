// The camera's grab callback and automatic-configuration state, reached by tests and
// benchmarks that feed it crafted buffers without a producer.
#pragma once

#include "Camera.h"

#include <cstdint>
#include <utility>
#include <vector>

struct CameraTestAccess {
    using GrabResult = GenTLConsumerImplHelper::GrabResult;
    using PartInfo = GenTLConsumerImplHelper::PartInfo;

    static bool onImageGrabbed(Camera& camera, GrabResult result, std::vector<PartInfo> parts)
    {
        return camera.onImageGrabbed(std::move(result), std::move(parts));
    }
    static int32_t scoreFrame(uint64_t width, uint64_t height, const float* points, int32_t& observedMinDepth,
                              int32_t& observedMaxDepth, float invalidValue)
    {
        return Camera::scoreFrame(width, height, points, observedMinDepth, observedMaxDepth, invalidValue);
    }
    static void setConnected(Camera& camera, bool connected) { camera.connected = connected; }
    static bool connected(const Camera& camera) { return camera.connected; }

    // Safe while the grab thread runs.
    static bool autoConfigurationArmed(const Camera& camera) { return camera.autoConfigArmed; }

    struct AutoConfiguration {
        bool armed;
        int32_t frames;
        int64_t latch;
        int32_t bestExposure;
        int32_t bestScore;
        int32_t observedMinDepth;
        int32_t observedMaxDepth;
    };
    // Read only while no grab thread runs.
    static AutoConfiguration autoConfiguration(const Camera& camera)
    {
        return {camera.autoConfigArmed,  camera.autoConfigFrames, camera.latchTimestamp, camera.bestExposure,
                camera.bestScore,        camera.observedMinDepth, camera.observedMaxDepth};
    }
};
