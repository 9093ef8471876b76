// The automatic configuration: an exposure time and a depth range chosen for the scene in
// front of the camera. Armed on the GUI thread, run on the grab thread one step per
// accepted frame: the first frame sets the camera to its longest exposure and widest depth
// range and latches the camera's clock; each of the next 20 frames exposed after the latch
// is scored by its valid points (the centre counting three times) while the exposure goes
// down in steps of 50; then the best frame's exposure and the depths actually seen are
// written. A run that fails, or that acquisition or the camera ends, is abandoned: the
// camera gets its temporal filter back and the next run starts with a new set-up.
#include "Camera.h"

#include "DataLayerLogSources.h"

#include <GenICam/GCException.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int32_t kScoredFrames = 20;
constexpr double kExposureStep = 50.0;
constexpr int32_t kInitialBestExposure = 1000;
// The central window reaches this share of the size on either side of the centre.
constexpr float kCentreShare = 0.2f;
constexpr int32_t kCentreWeight = 3;
constexpr int32_t kOuterWeight = 1;

// z truncated toward zero, held to the 32-bit range (no conversion beyond it).
int32_t truncatedDepth(float z)
{
    constexpr float kBelowMinimum = -2147483648.0f;  // -2^31, exactly a float
    constexpr float kAboveMaximum = 2147483648.0f;   // 2^31
    if (z <= kBelowMinimum) {
        return std::numeric_limits<int32_t>::min();
    }
    if (z >= kAboveMaximum) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(z);
}

// The indices around size / 2 that count more: those strictly between the window's ends,
// compared in single precision, as [first, end).
struct CentreWindow {
    explicit CentreWindow(uint64_t size)
    {
        const float low = static_cast<float>(size / 2) - kCentreShare * static_cast<float>(size);
        const float high = static_cast<float>(size / 2) + kCentreShare * static_cast<float>(size);
        first = 0;
        while (first < size && !(low < static_cast<float>(first))) {
            ++first;
        }
        end = first;
        while (end < size && static_cast<float>(end) < high) {
            ++end;
        }
    }
    bool contains(uint64_t index) const { return first <= index && index < end; }

    uint64_t first = 0;
    uint64_t end = 0;
};

}  // namespace

void Camera::startAutoConfiguration() { autoConfigArmed = true; }

void Camera::takeAutoConfigurationStep(int64_t timestamp, uint64_t width, uint64_t height, const float* points)
{
    try {
        if (autoConfigFrames == 0) {
            // The set-up frame itself was exposed with the old settings: not scored.
            setUpAutoConfiguration();
            return;
        }
        // Frames exposed before the latch (already on their way) are skipped uncounted.
        if (timestamp <= latchTimestamp) {
            return;
        }
        const double exposure = exposureTime->GetValue();
        const int32_t score =
            scoreFrame(width, height, points, observedMinDepth, observedMaxDepth, invalidValue.load());
        // A tie keeps the earlier, longer exposure.
        if (score > bestScore) {
            bestScore = score;
            bestExposure = static_cast<int32_t>(exposure);
        }
        exposureTime->SetValue(std::max(exposure - kExposureStep, exposureTime->GetMin()));
        if (++autoConfigFrames > kScoredFrames) {
            finishAutoConfiguration();
        }
    } catch (...) {
        CAMERA_CRITICAL_LINE_OF("onImageGrabbed", tr("Failed to configure camera."));
        abandonAutoConfiguration();
    }
}

void Camera::setUpAutoConfiguration()
{
    exposureTime->SetValue(exposureTime->GetMax());
    depthMin->SetValue(depthMin->GetMin());
    depthMax->SetValue(depthMax->GetMax());
    // Inverted, so that the first valid depths narrow it to what the scene holds.
    observedMinDepth = static_cast<int32_t>(depthMax->GetValue());
    observedMaxDepth = static_cast<int32_t>(depthMin->GetValue());
    savedTemporalFilter = temporalFilter->GetValue();
    temporalFilter->SetValue(false);
    temporalFilterTurnedOff = true;
    timestampLatch->Execute(true);
    latchTimestamp = timestampLatchValue->GetValue();
    bestExposure = kInitialBestExposure;
    bestScore = 0;
    autoConfigFrames = 1;
}

void Camera::finishAutoConfiguration()
{
    autoConfigArmed = false;
    autoConfigFrames = 0;
    bestScore = 0;
    exposureTime->SetValue(static_cast<double>(bestExposure));
    // Without a valid point the observed range is still the inverted set-up one, which
    // no camera should get: the set-up's widest range stays.
    if (observedMinDepth <= observedMaxDepth) {
        depthMin->SetValue(observedMinDepth);
        depthMax->SetValue(observedMaxDepth);
    }
    temporalFilter->SetValue(savedTemporalFilter);
    temporalFilterTurnedOff = false;
    // The flag stays as it is now: the user may have armed the next run meanwhile.
    resetAutoConfigurationRun();
}

void Camera::abandonAutoConfiguration()
{
    autoConfigArmed = false;
    if (temporalFilterTurnedOff) {
        temporalFilterTurnedOff = false;
        // Best effort: a camera that is gone keeps what it had.
        try {
            temporalFilter->SetValue(savedTemporalFilter);
        } catch (...) {
        }
    }
    resetAutoConfigurationRun();
}

void Camera::resetAutoConfigurationRun()
{
    autoConfigFrames = 0;
    latchTimestamp = 0;
    bestExposure = kInitialBestExposure;
    bestScore = 0;
    observedMaxDepth = -1;
    observedMinDepth = -1;
}

int32_t Camera::scoreFrame(uint64_t width, uint64_t height, const float* points, int32_t& observedMinDepth,
                           int32_t& observedMaxDepth, float invalidValue)
{
    const CentreWindow columns(width);
    const CentreWindow rows(height);
    // The observed depths change rarely: compared as floats, converted only on a change.
    float observedMin = static_cast<float>(observedMinDepth);
    float observedMax = static_cast<float>(observedMaxDepth);
    const uint64_t rowStride = width * 3;
    int32_t score = 0;
    // Column after column: which of two valid depths widens the range first depends on
    // the order, and this is the order the range is defined by.
    for (uint64_t column = 0; column < width; ++column) {
        const bool centreColumn = columns.contains(column);
        const float* z = points + column * 3 + 2;
        for (uint64_t row = 0; row < height; ++row, z += rowStride) {
            const float depth = *z;
            // NaN never equals itself, nor the invalid value.
            if (std::isnan(depth) || depth == invalidValue) {
                continue;
            }
            score += centreColumn && rows.contains(row) ? kCentreWeight : kOuterWeight;
            if (observedMin > depth) {
                observedMinDepth = truncatedDepth(depth);
                observedMin = static_cast<float>(observedMinDepth);
            } else if (depth > observedMax) {
                observedMaxDepth = truncatedDepth(depth);
                observedMax = static_cast<float>(observedMaxDepth);
            }
        }
    }
    return score;
}
