/*
 * Renders the Nivra camera's frames as 16-bit pixels, with each pixel computed by the functions in
 * NivraScenePixels.h. Render reads the region size from the camera model's registers and the plane
 * switches from the shared NivraState. It builds a new payload only when the size or the set of
 * enabled planes differs from the last call. Otherwise every frame shares the same cached buffer.
 */
#include "NivraFrameSource.h"

#include "CameraFeatures.h"
#include "NivraRegisterTable.h"
#include "NivraScenePixels.h"

namespace camsim {
namespace {

// Looks the register up by name in the generated table, then turns the word stored at its address
// into the register's number.
std::uint32_t Number(const CameraModel& model, const char* name) {
    return NivraRegisterNumber(model.Peek(FindNivraRegister(name)->address));
}

// Stores the value low byte first, which matches the frame's little-endian pixels.
void Store16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

// The block id is ignored, because a frame depends only on the scene, the region size and the
// enabled planes.
FrameImage NivraFrameSource::Render(const CameraModel& model, std::uint64_t) {
    const NivraState& state = *model.Nivra();
    const std::uint32_t width = Number(model, "Width_pValue");
    const std::uint32_t height = Number(model, "Height_pValue");
    const bool range = state.planeEnabled[NivraState::kRange];
    const bool intensity = state.planeEnabled[NivraState::kIntensity];
    // The cache is keyed by width, height and both plane switches, so a change to any of them
    // rebuilds the payload.
    if (!payload_ || width != width_ || height != height_ || range != planes_[NivraState::kRange] ||
        intensity != planes_[NivraState::kIntensity]) {
        // A plane takes the height divided among the enabled planes. With none enabled the divisor
        // is 1 and no plane is written. Lines left over from an uneven split stay zero: for height
        // 481 with both planes on, each plane gets 240 lines and the last line is all zero.
        const std::uint32_t planeHeight = height / std::max<std::uint32_t>(1, state.PlaneCount());
        // The buffer always covers the full width by height at 2 bytes per pixel and starts
        // zeroed, so any lines that no plane fills read as 0.
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::size_t{width} * height * 2, 0);
        std::uint8_t* at = bytes->data();
        // The range plane is written first and the intensity plane follows it, continuing from the
        // same cursor.
        if (range) {
            for (std::uint32_t line = 0; line < planeHeight; ++line) {
                for (std::uint32_t column = 0; column < width; ++column, at += 2) {
                    Store16(at, nivra_pixels::RangeValue(scene_, width, line, column));
                }
            }
        }
        if (intensity) {
            for (std::uint32_t line = 0; line < planeHeight; ++line) {
                for (std::uint32_t column = 0; column < width; ++column, at += 2) {
                    Store16(at, nivra_pixels::IntensityValue(line, column));
                }
            }
        }
        // The new layout is recorded only after the payload is built, so the next call compares
        // against what was actually rendered.
        payload_ = std::move(bytes);
        width_ = width;
        height_ = height;
        planes_[NivraState::kRange] = range;
        planes_[NivraState::kIntensity] = intensity;
    }
    FrameImage image;
    image.pixelFormat = kPixelFormatMono16;
    image.width = width;
    image.height = height;
    image.payload = payload_;
    return image;
}

}  // namespace camsim
