// What a depth frame of the simulated Nivra camera must show: the scene in front of it
// (a flat wall, or a plane tilted about the vertical axis), the pinhole intrinsics the
// camera reports, and the host settings that shape the parts (invalid values, the
// intensity scaling behind the confidence).
#pragma once

#include <cstdint>
#include <string>

namespace gentl_grab {

struct DepthScene {
    enum class Kind { Wall, Tilted };
    Kind kind = Kind::Wall;
    double nearMillimetres = 1000.0;  // the wall, or the tilted plane at the first column
    double farMillimetres = 1000.0;   // the tilted plane at the last column
    // Every pixel whose index in line order is a multiple of this has no measurement.
    uint32_t invalidEvery = 0;

    float principalPointU = 320.0f;
    float principalPointV = 240.0f;
    float focalLength = 500.0f;

    // The host's gamma correction of the intensity part, and the intensity scaling of the
    // current gamma setting behind the confidence (the simulated camera's: 32 with gamma
    // correction off, 24 with it on).
    bool gammaCorrection = false;
    uint32_t intensityScaling = 0;  // 0: the simulated camera's for the gamma setting
    uint32_t IntensityScalingInUse() const { return intensityScaling ? intensityScaling : gammaCorrection ? 24 : 32; }
    // Coordinates A, B, C of a pixel without a measurement.
    float invalidValue[3] = {0.0f, 0.0f, 0.0f};

    // The scene's distance at a column of a frame `width` pixels wide, in millimetres.
    double DistanceAt(uint32_t width, uint32_t column) const;
    // The camera's 16-bit range value of a pixel: the distance in units of 10 m / 65535,
    // rounded, at least 1; 0 for a pixel without a measurement.
    uint16_t RangeAt(uint32_t width, uint32_t line, uint32_t column) const;
    // The simulated camera's intensity pattern.
    static uint16_t IntensityAt(uint32_t line, uint32_t column);
    // An intensity value through the host's gamma correction (exponent 0.4 over the
    // 16-bit range, 0 staying 0 and full scale giving 65534).
    static uint16_t Gamma(uint16_t intensity);
};

// "wall:MM" or "tilted:NEAR:FAR", as the simulator's --scene takes them; false for
// anything else (the scene is left as it was).
bool ParseDepthScene(const std::string& text, DepthScene& scene);

}  // namespace gentl_grab
