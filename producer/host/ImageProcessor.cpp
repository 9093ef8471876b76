/*
 * Turns one camera frame of 16-bit range and intensity planes into the consumer's payload. setup
 * reads calibration and geometry from the camera registers and builds the ray and gamma tables.
 * process checks the frame against the expected size and walks the payload builder's parts,
 * filling each one by component: a point cloud or range copy, intensity with optional gamma, or
 * confidence from both planes. It then has the builder finish and stamps the consumer buffer's
 * fill state. Each failure goes through noteFailure into failureStatus_ and failureText_ and makes
 * process return false; once the builder is obtained, those returns stamp the consumer buffer too.
 */
#include "host/ImageProcessor.h"

#include "api/GenTLTrace.h"
#include "host/PixelFormats.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>
#include <utility>

namespace ProducerHost {
namespace {

// Host component numbers of the payload controller.
constexpr uint32_t kHostIntensity = 0;
constexpr uint32_t kHostRange = 1;
constexpr uint32_t kHostConfidence = 2;

// Written as the consumer buffer's payload type: GenDC when the builder's format is GenDC,
// multi-part otherwise.
constexpr uint64_t kPayloadTypeMultiPart = 0xA;
constexpr uint64_t kPayloadTypeGenDC = 0xB;
constexpr int32_t kLittleEndian = 1;

// Records GC_ERR_ERROR together with the formatted text.
#define PROCESSING_TRACE(...) noteFailure(GC_ERR_ERROR, __VA_ARGS__)

// Leaves the member unchanged and traces `failure` when the register is missing or its get fails,
// so an earlier or default value stays in use.
template <class Register, class Value>
void ReadSetting(const std::shared_ptr<Register>& reg, Value& member, const char* failure) {
    Value value{};
    if (reg && reg->get(value))
        member = value;
    else
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE, "%s", failure);
}

// A part's bytes as values of T; the builder places parts at offsets that keep them aligned.
template <class T>
gsl::span<T> As(gsl::span<uint8_t> bytes) {
    // A misaligned part throws instead of being read as T. The length is cut to whole values, so
    // 10 bytes give 5 uint16_t or 2 float.
    if (reinterpret_cast<uintptr_t>(bytes.data()) % alignof(T) != 0)
        throw std::invalid_argument("Depth processing: a part is not aligned for its pixel type.");
    return {reinterpret_cast<T*>(bytes.data()), bytes.size() / sizeof(T)};
}

}  // namespace

// What one camera frame is, worked out once before its parts are filled.
struct ImageProcessor::Frame {
    bool incomplete = false;
    bool cameraIntensity = false;
    bool cameraRange = false;
    uint32_t width = 0;
    // Height of one plane: half the camera height when both planes are stacked in one buffer.
    uint32_t planeHeight = 0;
    // Within the camera buffer: the first plane (range, or intensity when the camera sends
    // only intensity) and the intensity plane. Empty when the frame is incomplete.
    gsl::span<const uint16_t> firstPlane;
    gsl::span<const uint16_t> intensityPlane;
};

ImageProcessor::ImageProcessor() = default;

// May be called again. With null registers the tables are built from the values the members
// already hold.
void ImageProcessor::setup(std::shared_ptr<NivraRegisters> registers, std::shared_ptr<ProcessingSettings> controller) {
    registers_ = std::move(registers);
    controller_ = std::move(controller);
    if (registers_) {
        ReadSetting(registers_->Scan3dPrincipalPointU_pValue, principalPointU_,
                    "Failed to read Scan3dPrincipalPointU_pValue");
        ReadSetting(registers_->Scan3dPrincipalPointV_pValue, principalPointV_,
                    "Failed to read Scan3dPrincipalPointV_pValue");
        // Read into a local, so a missing, non-finite or non-positive value leaves the previous
        // focal length in place.
        float focalLength = focalLength_;
        ReadSetting(registers_->Scan3dFocalLength_pValue, focalLength, "Failed to read Scan3dFocalLength_pValue");
        // A focal length of 0 would turn every ray into infinity.
        if (std::isfinite(focalLength) && focalLength > 0)
            focalLength_ = focalLength;
        else
            GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE, "%s", "Failed to read Scan3dFocalLength_pValue");
        ReadSetting(registers_->Width_pValue, rayWidth_, "Failed to read SensorWidth_pValue");
        ReadSetting(registers_->Height_pValue, rayHeight_, "Failed to read SensorHeigt_pValue");
        ReadSetting(registers_->Height_pValue, expectedHeight_, "Failed to read Height_pValue");
        ReadSetting(registers_->Width_pValue, expectedWidth_, "Failed to read Width_pValue");
        ReadSetting(registers_->OffsetX_pValue, offsetX_, "Failed to read OffsetX_pValue");
        ReadSetting(registers_->OffsetY_pValue, offsetY_, "Failed to read OffsetY_pValue");
    }
    // The ray tables depend on the geometry and the focal length, so they are rebuilt on every
    // setup.
    rays_ = depth::BuildRayTables(rayWidth_, rayHeight_, principalPointU_, principalPointV_, focalLength_);
    if (gamma_.size() != 65536)
        gamma_ = depth::BuildGammaTable();  // the same for every camera: built once
}

// Each call overwrites both the status and the text, so after a frame they describe the last
// failure. vsnprintf cuts a text that is longer than failureText_.
void ImageProcessor::noteFailure(GC_ERROR status, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(failureText_.data(), failureText_.size(), format, arguments);
    va_end(arguments);
    failureStatus_ = status;
    GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_STREAM, "%s", failureText_.data());
}

bool ImageProcessor::process(CDefaultStreamBuffer& cameraBuffer, CDefaultStreamBuffer& consumerBuffer) {
    // Cleared per frame, so a false return always refers to this frame.
    failureStatus_ = GC_ERR_SUCCESS;
    failureText_[0] = '\0';
    if (!controller_) {
        PROCESSING_TRACE("Processing: Exception occurred: %s", "the processor has not been set up");
        return false;
    }
    const BufferFillState camera = cameraBuffer.ReadFill();

    Frame frame;
    frame.incomplete = camera.incomplete;
    frame.cameraIntensity = controller_->cameraIntensityEnabled();
    frame.cameraRange = controller_->cameraRangeEnabled();
    const bool bothPlanes = frame.cameraIntensity && frame.cameraRange;
    const uint64_t planes = bothPlanes ? 2 : 1;
    const uint64_t width = camera.width;
    // A 640 x 960 camera buffer with both planes gives two planes of 640 x 480, with range first
    // and intensity behind it.
    const uint64_t planeHeight = bothPlanes ? camera.height / 2 : camera.height;

    std::shared_ptr<PayloadBuilder> builder;
    try {
        builder = controller_->getPayloadBuilder();
        if (!builder)
            throw std::logic_error("There is no payload builder.");
    } catch (const std::exception& error) {
        PROCESSING_TRACE("Processing: Exception occurred: %s", error.what());
        return false;
    }

    // Starts at the descriptor bytes. Each part that is processed successfully adds its size, so
    // failed parts are not counted.
    uint64_t filled = builder->descriptorSize();
    BufferPartTable partTable;
    // Captures by reference, so each call reports filled and partTable as they stand at that
    // moment.
    const auto stamp = [&] {
        consumerBuffer.WriteFill([&](BufferFillState& out) {
            out.filledSize = filled;
            out.dataSize = filled;
            out.timestamp = camera.timestamp;
            out.newData = true;
            out.incomplete = camera.incomplete;
            out.imagePresent = false;
            out.frameId = camera.frameId;
            out.pixelEndianness = kLittleEndian;
            out.containsChunkData = false;
            out.payloadType = builder->format() == PayloadFormat::GenDC ? kPayloadTypeGenDC : kPayloadTypeMultiPart;
            out.partCount = partTable.count;
            for (size_t k = 0; k < BufferPartTable::kMaxParts; ++k)
                out.parts[k] = partTable.records[k];
        });
    };

    const uint64_t required = builder->requiredSize();
    // Checked before any part is touched. The consumer buffer is still stamped, so its fill state
    // reflects this frame.
    if (consumerBuffer.GetSize() < required || consumerBuffer.GetMemory() == nullptr) {
        noteFailure(GC_ERR_BUFFER_TOO_SMALL,
                    "Processing: insufficient size of output buffer. Required: %" PRIu64 ", actual size: %" PRIu64,
                    required, consumerBuffer.GetSize());
        stamp();
        return false;
    }

    if (!frame.incomplete) {
        // An incomplete frame skips every check on the camera data; its parts are zero-filled
        // instead.
        if (width != expectedWidth_ || planeHeight != expectedHeight_) {
            PROCESSING_TRACE("Processing: grabbed buffer: Unexpected input image dimension. Expected %" PRIu32
                             " x %" PRIu32 ", got %" PRIu64 " x %" PRIu64,
                             expectedWidth_, expectedHeight_, width, planeHeight);
            stamp();
            return false;
        }
        // Both factors are below 2^32 now, so the pixel count cannot wrap; the byte count
        // is checked against the memory as well as against what the grabber filled.
        const uint64_t pixels = width * planeHeight;
        // 640 x 480 with both planes expects 307200 * 2 * 2 = 1228800 bytes.
        const uint64_t expectedBytes = pixels * planes * sizeof(uint16_t);
        if (camera.filledSize != expectedBytes || expectedBytes > cameraBuffer.GetSize() ||
            (expectedBytes != 0 && cameraBuffer.GetMemory() == nullptr)) {
            PROCESSING_TRACE("Processing: grabbed buffer: Unexpected buffers size. Expected %" PRIu64 ", got %" PRIu64,
                             expectedBytes, camera.filledSize);
            stamp();
            return false;
        }
        const auto* data = static_cast<const uint16_t*>(cameraBuffer.GetMemory());
        frame.width = static_cast<uint32_t>(width);
        frame.planeHeight = static_cast<uint32_t>(planeHeight);
        // When the camera sends only intensity, the first plane is the intensity plane, and both
        // spans refer to the same memory.
        frame.firstPlane = {data, static_cast<size_t>(pixels)};
        if (bothPlanes)
            frame.intensityPlane = {data + pixels, static_cast<size_t>(pixels)};
        else if (frame.cameraIntensity)
            frame.intensityPlane = frame.firstPlane;
    }

    bool result = true;
    try {
        builder->begin(consumerBuffer.GetSize(), consumerBuffer.GetMemory());
        PartDescriptor part;
        // The builder returns an empty span after the last part. A failing part does not stop the
        // loop; it only makes the result false.
        for (auto data = builder->nextPart(&part); data.size() != 0; data = builder->nextPart(&part)) {
            if (processPart(frame, part, data))
                filled += data.size();
            else
                result = false;
        }
    } catch (const std::exception& error) {
        PROCESSING_TRACE("Processing: Exception occurred: %s", error.what());
        result = false;
    }
    try {
        // Runs even after failures, so the part table is filled before the buffer is stamped.
        builder->finish(camera.frameId, camera.timestamp, &partTable, nullptr, true);
    } catch (const std::exception& error) {
        PROCESSING_TRACE("Processing: Exception occurred: %s", error.what());
        result = false;
    }
    stamp();
    return result;
}

bool ImageProcessor::processPart(const Frame& frame, const PartDescriptor& part, gsl::span<uint8_t> data) {
    // Every part of an incomplete frame is zeroed and counts as filled.
    if (frame.incomplete) {
        std::memset(data.data(), 0, data.size());
        return true;
    }
    const size_t pixels = static_cast<size_t>(frame.width) * frame.planeHeight;
    switch (part.componentId) {
    case ComponentId::Range: {
        if (!frame.cameraRange) {
            PROCESSING_TRACE("Processing: Raw image doesn't contain depth data!");
            return false;
        }
        // A component the controller disables leaves its part bytes untouched, yet the part still
        // counts as filled.
        if (!controller_->isComponentEnabled(kHostRange))
            return true;
        if (part.pixelFormat == PixelFormat::Coord3D_ABC32f) {
            // Indices 0, 1 and 2 of the invalid data value select X, Y and Z.
            const float invalidX = controller_->getScan3dInvalidDataValue(0);
            const float invalidY = controller_->getScan3dInvalidDataValue(1);
            const float invalidZ = controller_->getScan3dInvalidDataValue(2);
            const auto points = As<float>(data);
            rangeToPointCloud(frame.width, frame.planeHeight, frame.firstPlane, points, invalidX, invalidY, invalidZ);
            if (controller_->coordinateSystemTransformed())
                transformPointCloud(frame.width, frame.planeHeight, points, invalidX, invalidY, invalidZ);
            return true;
        }
        if (part.pixelFormat == PixelFormat::Coord3D_C16 || part.pixelFormat == PixelFormat::Mono16) {
            const auto out = As<uint16_t>(data);
            // The range copy uses only the Z invalid value, converted by depth::RangeInvalidValue.
            depth::CopyRange(frame.firstPlane.data(), out.data(), pixels, out.size(),
                             depth::RangeInvalidValue(controller_->getScan3dInvalidDataValue(2)));
            return true;
        }
        PROCESSING_TRACE("Processing: Unexpected/unsupported pixel format for range component!");
        return false;
    }
    case ComponentId::Intensity: {
        if (!frame.cameraIntensity) {
            PROCESSING_TRACE("Processing: Raw image doesn't contain intensity data!");
            return false;
        }
        if (!controller_->isComponentEnabled(kHostIntensity))
            return true;
        if (part.pixelFormat != PixelFormat::Mono16) {
            PROCESSING_TRACE("Processing: Unexpected/unsupported pixel format for intensity component!");
            return false;
        }
        const auto out = As<uint16_t>(data);
        if (controller_->gammaCorrection()) {
            depth::ApplyGamma(gamma_, frame.intensityPlane.data(), out.data(), pixels, out.size());
        } else {
            // Without gamma the copy is bounded here; ApplyGamma receives both lengths instead.
            if (pixels > out.size())
                throw std::length_error("Depth processing: the intensity part is smaller than the frame.");
            std::memcpy(out.data(), frame.intensityPlane.data(), pixels * sizeof(uint16_t));
        }
        return true;
    }
    case ComponentId::Confidence: {
        if (!frame.cameraIntensity) {
            PROCESSING_TRACE(
                "Processing: Raw image doesn't contain intensity data. Confidence data cannot be calculated.!");
            return false;
        }
        if (!controller_->isComponentEnabled(kHostConfidence))
            return true;
        if (part.pixelFormat != PixelFormat::Mono16 && part.pixelFormat != PixelFormat::Confidence16) {
            PROCESSING_TRACE("Processing: Unexpected/unsupported pixel format for confidence component!");
            return false;
        }
        // The range argument is firstPlane, which is the intensity plane itself when the camera
        // sends no range.
        computeConfidence(frame.width, frame.planeHeight, frame.intensityPlane, frame.firstPlane,
                          As<uint16_t>(data));
        return true;
    }
    default:
        return true;  // the builder knows no other components
    }
}

void ImageProcessor::rangeToPointCloud(uint32_t width, uint32_t height, gsl::span<const uint16_t> range,
                                       gsl::span<float> points, float invalidX, float invalidY,
                                       float invalidZ) const {
    depth::RangeToPointCloud(rays_, width, height, range.data(), range.size(), points.data(), points.size(),
                             {invalidX, invalidY, invalidZ});
}

void ImageProcessor::transformPointCloud(uint32_t width, uint32_t height, gsl::span<float> points, float invalidX,
                                         float invalidY, float invalidZ) const {
    const size_t count = static_cast<size_t>(width) * height;
    // Three floats per point, so the part must hold at least width * height * 3 values.
    if (count > points.size() / 3)
        throw std::length_error("Depth processing: the point cloud part is smaller than the frame.");
    depth::Transform transform;
    // Transform values 0 to 2 are the rotations and 3 to 5 the translations.
    transform.rotationX = controller_->getScan3dTransformValue(0);
    transform.rotationY = controller_->getScan3dTransformValue(1);
    transform.rotationZ = controller_->getScan3dTransformValue(2);
    transform.translationX = controller_->getScan3dTransformValue(3);
    transform.translationY = controller_->getScan3dTransformValue(4);
    transform.translationZ = controller_->getScan3dTransformValue(5);
    depth::TransformPoints(transform, points.data(), count, {invalidX, invalidY, invalidZ});
}

void ImageProcessor::computeConfidence(uint32_t width, uint32_t height, gsl::span<const uint16_t> intensity,
                                       gsl::span<const uint16_t> range, gsl::span<uint16_t> confidence) const {
    const size_t count = static_cast<size_t>(width) * height;
    // Both camera planes must cover the frame before the confidence is computed from them.
    if (count > intensity.size() || count > range.size())
        throw std::length_error("Depth processing: a camera plane is smaller than the frame.");
    depth::ComputeConfidence(controller_->intensityScaling(), intensity.data(), range.data(), confidence.data(), count,
                             confidence.size());
}

}  // namespace ProducerHost
