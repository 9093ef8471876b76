// Depth frames made up for tests and tools of the viewer: the parts a Nivra camera's
// producer delivers for a scene (a wall, a tilted plane, or a box face in front of a
// wall), with pixels left without measurement by a pattern, and with intensity and
// confidence parts, each optional. The geometry is the producer's: a pixel's depth is
// quantised to the camera's 16-bit range units and its point lies on the pixel's ray of
// the pinhole camera the scene describes, so frames pass gentl_grab::CheckDepthFrame.
//
//   synthetic_frames::FrameSpec spec = synthetic_frames::FrameSpec::boxInFrontOfWall(800, 2000);
//   spec.invalid = {synthetic_frames::InvalidPattern::Checkerboard};
//   const synthetic_frames::SyntheticFrame frame(spec);
//   DepthDataSetPtr data = frame.dataSet();          // as the viewer's frame intake builds it
//   std::vector<gentl_grab::PartView> parts = frame.parts();  // the buffer parts themselves
#pragma once

#include "DepthDataSet.h"
#include "DepthScene.h"
#include "FrameParts.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace synthetic_frames {

// PFNC codes of the 8-bit third parts the viewer accepts as confidence.
constexpr uint64_t kConfidence8 = 0x010800C6;
constexpr uint64_t kMono8 = 0x01080001;

// A rectangle of pixels that sees a surface parallel to the wall, nearer to the camera.
struct BoxFace {
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    double millimetres = 0.0;
};

// Pixels without a measurement, besides those the scene's own invalidEvery names.
struct InvalidPattern {
    enum Kind {
        None,
        All,
        Checkerboard,  // (col + row) odd: half of the pixels
        Random,        // `percent` of the pixels, chosen by `seed`, the same on every run
    };
    Kind kind = None;
    uint32_t percent = 50;
    uint64_t seed = 1;
};

enum class IntensityPattern {
    Ramp,    // the full 16-bit range along the diagonal: 0 at the top left, 65535 at the bottom right
    Camera,  // the simulated camera's pattern (values 100 to 4099)
};

// The third part; the 8-bit ones are what the viewer's intake also accepts.
enum class ConfidencePart { None, Confidence16, Confidence8, Mono8 };

struct FrameSpec {
    uint32_t width = 640;
    uint32_t height = 480;
    // The wall or tilted plane, the camera's intrinsics, invalidEvery, the invalid point's
    // coordinates and the intensity scaling behind the confidence.
    gentl_grab::DepthScene scene;
    std::optional<BoxFace> box;
    InvalidPattern invalid;
    bool intensity = true;
    IntensityPattern intensityPattern = IntensityPattern::Ramp;
    ConfidencePart confidence = ConfidencePart::Confidence16;
    // The depth range the camera reported; these are the viewer's own defaults.
    float depthMin = 0.0f;
    float depthMax = 13325.0f;

    static FrameSpec wall(double millimetres);
    static FrameSpec tiltedPlane(double leftMillimetres, double rightMillimetres);
    // A box face of half the frame's width and height in its centre (of the default
    // 640 x 480 frame: set `box` anew for another size).
    static FrameSpec boxInFrontOfWall(double boxMillimetres, double wallMillimetres);
    // Sets the invalid point's three coordinates (NaN allowed).
    FrameSpec& withInvalidValue(float value);
};

struct Point {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

class SyntheticFrame {
public:
    explicit SyntheticFrame(const FrameSpec& spec);

    const FrameSpec& spec() const { return spec_; }
    uint32_t width() const { return spec_.width; }
    uint32_t height() const { return spec_.height; }

    // The frame as the viewer's frame intake turns the parts into one: a new DepthDataSet
    // with the FrameSpec's depth range and the scene's invalid z as the invalid-data value.
    DepthDataSetPtr dataSet() const;
    // The parts in the producer's order (range, intensity, confidence), present ones only;
    // their data lives as long as this frame.
    std::vector<gentl_grab::PartView> parts() const;

    // Three floats per pixel, row after row; a pixel without measurement holds the
    // scene's invalid point.
    const std::vector<float>& pointPart() const { return points_; }
    // Empty when the part is absent.
    const std::vector<uint16_t>& intensityPart() const { return intensity_; }
    // One or two bytes per pixel as the FrameSpec asks; empty when absent.
    const std::vector<uint8_t>& confidencePart() const { return confidence_; }

    bool hasMeasurement(uint32_t col, uint32_t row) const;
    Point pointAt(uint32_t col, uint32_t row) const;
    uint32_t measuredPixels() const { return measured_; }
    // The confidence as a 16-bit value, 8-bit parts widened as the viewer widens them.
    uint16_t confidenceAt(uint32_t col, uint32_t row) const;
    uint16_t intensityAt(uint32_t col, uint32_t row) const { return intensity_.at(size_t{row} * width() + col); }

private:
    // The camera's 16-bit range value of a pixel; 0 without a measurement.
    uint16_t rangeAt(uint32_t col, uint32_t row) const;
    uint16_t lightAt(uint32_t col, uint32_t row) const;

    FrameSpec spec_;
    std::vector<float> points_;
    std::vector<uint16_t> intensity_;
    std::vector<uint8_t> confidence_;
    uint32_t measured_ = 0;
};

}  // namespace synthetic_frames
