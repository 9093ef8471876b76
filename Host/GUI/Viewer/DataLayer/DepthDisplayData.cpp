#include "DepthDisplayData.h"

#include "DepthColors.h"
#include "OsgRef.h"
#include "RangeScale.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace DepthDisplayData {

using DepthColors::Rgb;

namespace {

constexpr uint8_t kNoIntensityGrey = 200;

// v / 255 for every byte v, so that a colour channel costs a look-up, not a division.
const std::array<float, 256>& unitFractions() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> fractions{};
        for (size_t v = 0; v < fractions.size(); ++v)
            fractions[v] = static_cast<float>(v) / 255.0f;
        return fractions;
    }();
    return table;
}

osg::Vec4 opaque(Rgb rgb) {
    const auto& unit = unitFractions();
    return {unit[rgb.red], unit[rgb.green], unit[rgb.blue], 1.0f};
}

// The radial distance in single precision, summed as (x² + y²) + z².
float radial(const osg::Vec3f& p) { return std::sqrt((p.x() * p.x() + p.y() * p.y()) + p.z() * p.z()); }

float rangeValue(const osg::Vec3f& p, bool useRadial) { return useRadial ? radial(p) : p.z(); }

// Calls perPoint(row, col, point index) for every valid pixel, in pixel order.
template <typename PerPoint>
void forEachValidPixel(const DepthDataSet& frame, PerPoint&& perPoint) {
    const boost::shared_ptr<const std::vector<int32_t>> indexMap = frame.getIndexMap();
    if (!indexMap || !hasPoints(frame))
        return;
    const int32_t* entry = indexMap->data();
    for (uint64_t row = 0; row < frame.getHeight(); ++row)
        for (uint64_t col = 0; col < frame.getWidth(); ++col, ++entry)
            if (*entry >= 0)
                perPoint(row, col, static_cast<unsigned>(*entry));
}

// Calls perPoint(row, col, range value) for every valid pixel, in pixel order.
template <typename PerValue>
void forEachRangeValue(const DepthDataSet& frame, bool useRadial, PerValue&& perValue) {
    const osg::ref_ptr<osg::Vec3Array> points = frame.getPoints();
    forEachValidPixel(frame, [&](uint64_t row, uint64_t col, unsigned index) {
        perValue(row, col, rangeValue((*points)[index], useRadial));
    });
}

uint16_t sample16(const Image& image, uint64_t col, uint64_t row) {
    uint16_t value = 0;
    std::memcpy(&value, image.getData() + row * image.getStride() + 2 * col, sizeof value);
    return value;
}

const uint8_t* pixel(const Image& image, uint64_t col, uint64_t row) {
    return image.getData() + row * image.getStride() + Image::bytesPerPixel(image.getPixelType()) * col;
}

osg::ref_ptr<osg::Vec4Array> colorPerPoint(const DepthDataSet& frame) {
    return makeRef<osg::Vec4Array>(frame.getPoints()->size());
}

}  // namespace

bool hasPoints(const DepthDataSet& frame) {
    const osg::ref_ptr<osg::Vec3Array> points = frame.getPoints();
    return points && !points->empty();
}

boost::shared_ptr<const std::vector<float>> radialDistances(const DepthDataSet& frame) {
    if (!hasPoints(frame))
        return nullptr;
    const osg::Vec3Array& points = *frame.getPoints();
    auto distances = boost::make_shared<std::vector<float>>(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        (*distances)[i] = radial(points[i]);
    return distances;
}

Image rangeMapGray8(const DepthDataSet& frame, bool useRadial) {
    Image map;
    map.create(Image::Mono8, frame.getWidth(), frame.getHeight());
    std::memset(map.getData(), static_cast<int>(rangeMapBackground(frame.getInvalidValue(), 255)), map.byteCount());
    const RangeScale scale(frame.getDepthMin(), frame.getDepthMax(), 255);
    uint8_t* const data = map.getData();
    const uint64_t stride = map.getStride();
    forEachRangeValue(frame, useRadial, [&](uint64_t row, uint64_t col, float d) {
        const int64_t code = scale.code(d);
        data[row * stride + col] = code >= 0 && code <= 254 ? static_cast<uint8_t>(code) : 255;
    });
    return map;
}

Image rangeMapGray16(const DepthDataSet& frame, bool useRadial) {
    Image map;
    map.create(Image::Mono16, frame.getWidth(), frame.getHeight());
    const auto background = static_cast<uint16_t>(rangeMapBackground(frame.getInvalidValue(), 65535));
    const uint64_t stride = map.getStride();
    const uint64_t rowBytes = 2 * frame.getWidth();
    for (uint64_t row = 0; row < frame.getHeight(); ++row) {
        uint8_t* line = map.getData() + row * stride;
        for (uint64_t col = 0; col < frame.getWidth(); ++col)
            std::memcpy(line + 2 * col, &background, sizeof background);
        std::memset(line + rowBytes, 0, stride - rowBytes);
    }
    const RangeScale scale(frame.getDepthMin(), frame.getDepthMax(), 65535);
    uint8_t* const data = map.getData();
    forEachRangeValue(frame, useRadial, [&](uint64_t row, uint64_t col, float d) {
        const int64_t code = scale.code(d);
        const uint16_t value = code >= 0 && code <= 65534 ? static_cast<uint16_t>(code) : 65535;
        std::memcpy(data + row * stride + 2 * col, &value, sizeof value);
    });
    return map;
}

Image rangeMapColor(const DepthDataSet& frame, bool useRadial) {
    Image map;
    map.create(Image::RGB8, frame.getWidth(), frame.getHeight());
    std::memset(map.getData(), 0, map.byteCount());
    const RangeScale scale(frame.getDepthMin(), frame.getDepthMax(), 65535);
    uint8_t* const data = map.getData();
    const uint64_t stride = map.getStride();
    forEachRangeValue(frame, useRadial, [&](uint64_t row, uint64_t col, float d) {
        const Rgb rgb = DepthColors::rampColor(scale.code(d));
        uint8_t* out = data + row * stride + 3 * col;
        out[0] = rgb.red;
        out[1] = rgb.green;
        out[2] = rgb.blue;
    });
    return map;
}

osg::ref_ptr<osg::Vec4Array> intensityColors(const DepthDataSet& frame) {
    if (!hasPoints(frame))
        return nullptr;
    osg::ref_ptr<osg::Vec4Array> colors = colorPerPoint(frame);
    const Image intensity = frame.getIntensityImage();
    const bool hasIntensity = intensity.getData() != nullptr;
    forEachValidPixel(frame, [&](uint64_t row, uint64_t col, unsigned index) {
        const auto grey = hasIntensity ? static_cast<uint8_t>(sample16(intensity, col, row) >> 8) : kNoIntensityGrey;
        (*colors)[index] = opaque({grey, grey, grey});
    });
    return colors;
}

osg::ref_ptr<osg::Vec4Array> rangeColors(const DepthDataSet& frame, const Image& colorMap) {
    if (!hasPoints(frame))
        return nullptr;
    osg::ref_ptr<osg::Vec4Array> colors = colorPerPoint(frame);
    const bool hasMap = colorMap.getData() != nullptr;
    forEachValidPixel(frame, [&](uint64_t row, uint64_t col, unsigned index) {
        if (!hasMap) {
            (*colors)[index] = opaque({kNoIntensityGrey, kNoIntensityGrey, kNoIntensityGrey});
            return;
        }
        const uint8_t* rgb = pixel(colorMap, col, row);
        (*colors)[index] = opaque({rgb[0], rgb[1], rgb[2]});
    });
    return colors;
}

osg::ref_ptr<osg::Vec4Array> rangeColorsWithIntensity(const DepthDataSet& frame, const Image& colorMapZ) {
    if (!hasPoints(frame))
        return nullptr;
    osg::ref_ptr<osg::Vec4Array> colors = colorPerPoint(frame);
    const Image intensity = frame.getIntensityImage();
    const bool shade = colorMapZ.getData() != nullptr && intensity.getData() != nullptr;
    forEachValidPixel(frame, [&](uint64_t row, uint64_t col, unsigned index) {
        if (!shade) {
            (*colors)[index] = opaque({kNoIntensityGrey, kNoIntensityGrey, kNoIntensityGrey});
            return;
        }
        const uint8_t* rgb = pixel(colorMapZ, col, row);
        DepthColors::Hsv hsv = DepthColors::rgbToHsv({rgb[0], rgb[1], rgb[2]});
        // Brightness from the intensity's high byte, doubled and saturated.
        hsv.value = static_cast<uint8_t>(std::min(255, 2 * (sample16(intensity, col, row) >> 8)));
        (*colors)[index] = opaque(DepthColors::hsvToRgb(hsv));
    });
    return colors;
}

}  // namespace DepthDisplayData
