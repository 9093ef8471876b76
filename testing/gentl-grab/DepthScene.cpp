/*
 * Computes what the simulated camera should deliver for a scene: the distance per column, the
 * 16-bit range with some pixels left without a measurement, a fixed intensity pattern and its
 * gamma-corrected form. It also parses the scene from its command-line text. Every value depends
 * only on the frame width and the pixel position, so a checker can recompute any pixel on its own.
 */
#include "DepthScene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace gentl_grab {

namespace {

// Accepts only text strtod consumes whole, with a value above 0 and at most 10000; e.g. "1500"
// passes, while "1500mm", "0" and "" fail.
bool ParseMillimetres(const std::string& text, double& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && value > 0.0 && value <= 10000.0;
}

}  // namespace

double DepthScene::DistanceAt(uint32_t width, uint32_t column) const {
    // Below two columns there is no span to interpolate over, and the division by width - 1 would
    // divide by zero; e.g. near 1000, far 2000, width 641, column 320 gives 1500.
    if (kind == Kind::Wall || width < 2)
        return nearMillimetres;
    return nearMillimetres + (farMillimetres - nearMillimetres) * column / (width - 1);
}

uint16_t DepthScene::RangeAt(uint32_t width, uint32_t line, uint32_t column) const {
    const uint64_t index = uint64_t{line} * width + column;
    // Pixel 0 never has a measurement when invalidEvery is nonzero; the count runs on across
    // lines.
    if (invalidEvery != 0 && index % invalidEvery == 0)
        return 0;
    // Units of 10 m / 65535: 1000 mm gives 6553.5, which lround makes 6554; the clamp keeps a
    // measured pixel at 1 or more, so 0 still means no measurement.
    const long units = std::lround(DistanceAt(width, column) * 65535.0 / 10000.0);
    return static_cast<uint16_t>(std::clamp<long>(units, 1, 65535));
}

uint16_t DepthScene::IntensityAt(uint32_t line, uint32_t column) {
    return static_cast<uint16_t>(100 + (uint64_t{line} * 3 + uint64_t{column} * 5) % 4000);
}

uint16_t DepthScene::Gamma(uint16_t intensity) {
    // Both ends are fixed outright: 0 stays 0, and full scale gives 65534.
    if (intensity == 0)
        return 0;
    if (intensity == 65535)
        return 65534;
    const float unit = 1.0f / 65535.0f;
    const float x = static_cast<float>(intensity) * unit;
    const double p = std::pow(static_cast<double>(x), static_cast<double>(0.4f));
    const double rounded = std::trunc(65534.0 * p + 0.49999999999999994);
    return static_cast<uint16_t>(std::clamp(rounded, 0.0, 65535.0));
}

bool ParseDepthScene(const std::string& text, DepthScene& scene) {
    // Works on a copy so that a failure leaves `scene` as it was; fields the text does not set
    // keep their values.
    DepthScene parsed = scene;
    const size_t first = text.find(':');
    if (first == std::string::npos)
        return false;
    const std::string kind = text.substr(0, first);
    const std::string rest = text.substr(first + 1);
    if (kind == "wall") {
        parsed.kind = DepthScene::Kind::Wall;
        if (!ParseMillimetres(rest, parsed.nearMillimetres))
            return false;
        // A wall has one distance, so far is set equal to near.
        parsed.farMillimetres = parsed.nearMillimetres;
    } else if (kind == "tilted") {
        // E.g. "tilted:800:1200" splits into 800 and 1200; a further colon ends up in FAR and
        // fails its parse.
        const size_t second = rest.find(':');
        if (second == std::string::npos)
            return false;
        parsed.kind = DepthScene::Kind::Tilted;
        if (!ParseMillimetres(rest.substr(0, second), parsed.nearMillimetres) ||
            !ParseMillimetres(rest.substr(second + 1), parsed.farMillimetres))
            return false;
    } else {
        return false;
    }
    scene = parsed;
    return true;
}

}  // namespace gentl_grab
