// The Nivra camera's pixels as functions of the scene and the pixel's place, so that a
// receiver can check every pixel of a frame. Header only, for tests and tools.
//
// A frame is W x (h x planes) 16-bit little-endian pixels: the range plane (h lines) first
// when it is on, then the intensity plane. A range value r stands for r * 10000 / 65535 mm;
// 0 means no measurement.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "NivraCamera.h"

namespace camsim::nivra_pixels {

// Millimetres per range unit: 65535 stands for 10 m.
constexpr double kMillimetresPerUnit = 10000.0 / 65535.0;

inline std::uint16_t RangeForDistance(double millimetres) {
    const long units = std::lround(millimetres / kMillimetresPerUnit);
    return static_cast<std::uint16_t>(std::clamp<long>(units, 1, 65535));
}

inline std::uint16_t RangeValue(const NivraScene& scene, std::uint32_t width, std::uint32_t line, std::uint32_t column) {
    const std::uint64_t index = std::uint64_t{line} * width + column;
    if (scene.invalidEvery != 0 && index % scene.invalidEvery == 0) return 0;
    double distance = scene.nearMillimetres;
    if (scene.kind == NivraScene::Kind::Tilted && width > 1) {
        distance += (scene.farMillimetres - scene.nearMillimetres) * column / (width - 1);
    }
    return RangeForDistance(distance);
}

inline std::uint16_t IntensityValue(std::uint32_t line, std::uint32_t column) {
    return static_cast<std::uint16_t>(100 + (std::uint64_t{line} * 3 + std::uint64_t{column} * 5) % 4000);
}

}  // namespace camsim::nivra_pixels
