// Turns one raw camera frame into the parts of one consumer buffer.
//
// The camera streams one 16-bit image per frame: its range plane, its intensity plane, or
// both stacked (range first, each half the image's height). The processor asks the payload
// builder where each part goes and fills it: range as 16-bit values or as a point cloud of
// three floats per pixel (optionally rotated and translated), intensity as a copy or
// through the gamma table, confidence from the intensity.
//
// `setup` reads the camera's intrinsics and the frame size from the host registers and
// builds the tables before an acquisition starts (on the consumer's thread); `process` runs
// on the stream's grab thread and uses them unchanged. Per frame nothing is allocated and
// nothing is written outside the parts the builder hands out: every size is checked in
// 64 bits against the camera buffer and the part it goes to.
#pragma once

#include "framework/DefaultStreamBuffer.h"
#include "host/DepthKernels.h"
#include "host/NivraRegisters.h"
#include "host/PartDescriptor.h"
#include "host/ProcessingSettings.h"

#include <gsl/span>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace ProducerHost {

class ImageProcessor {
public:
    ImageProcessor();

    // Register reads that fail are traced and leave the previous values in use.
    void setup(std::shared_ptr<NivraRegisters> registers, std::shared_ptr<ProcessingSettings> controller);

    // Fills `consumerBuffer` from `cameraBuffer`. True when every part was produced; never
    // throws. The consumer buffer's fill state is written in any case.
    bool process(CDefaultStreamBuffer& cameraBuffer, CDefaultStreamBuffer& consumerBuffer);
    // Why the last `process` failed (it was traced as well): GC_ERR_BUFFER_TOO_SMALL for a
    // consumer buffer below the payload size, GC_ERR_ERROR otherwise; success and an empty
    // text after a frame that succeeded.
    GC_ERROR failureStatus() const { return failureStatus_; }
    const char* failureText() const { return failureText_.data(); }

    // The kernels of `process`, over spans that bound every write and read (a span too
    // small for width * height pixels throws std::length_error before anything is written).
    void rangeToPointCloud(uint32_t width, uint32_t height, gsl::span<const uint16_t> range, gsl::span<float> points,
                           float invalidX, float invalidY, float invalidZ) const;
    // Rotates and translates with the controller's transform values.
    void transformPointCloud(uint32_t width, uint32_t height, gsl::span<float> points, float invalidX, float invalidY,
                             float invalidZ) const;
    void computeConfidence(uint32_t width, uint32_t height, gsl::span<const uint16_t> intensity,
                           gsl::span<const uint16_t> range, gsl::span<uint16_t> confidence) const;

    const depth::RayTables& rays() const { return rays_; }
    const std::vector<uint16_t>& gammaTable() const { return gamma_; }
    uint32_t expectedWidth() const { return expectedWidth_; }
    uint32_t expectedHeight() const { return expectedHeight_; }

private:
    struct Frame;
    bool processPart(const Frame& frame, const PartDescriptor& part, gsl::span<uint8_t> data);
    // Traces a failure and keeps it for failureStatus and failureText; nothing is allocated.
    void noteFailure(GC_ERROR status, const char* format, ...) __attribute__((format(printf, 3, 4)));

    std::shared_ptr<NivraRegisters> registers_;
    std::shared_ptr<ProcessingSettings> controller_;

    float principalPointU_ = 320;
    float principalPointV_ = 240;
    float focalLength_ = 610;
    uint32_t rayWidth_ = 640;
    uint32_t rayHeight_ = 480;
    depth::RayTables rays_;
    uint32_t expectedWidth_ = 848;
    uint32_t expectedHeight_ = 480;
    uint32_t offsetX_ = 0;  // read for completeness; the planes start at the region's origin
    uint32_t offsetY_ = 0;
    std::vector<uint16_t> gamma_;
    GC_ERROR failureStatus_ = GC_ERR_SUCCESS;
    std::array<char, 256> failureText_{};
};

}  // namespace ProducerHost
