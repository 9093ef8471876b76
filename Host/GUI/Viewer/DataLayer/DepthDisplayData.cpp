/*
 * Builds the display items that DepthDataSet caches: per-point radial distances, grey and colour
 * range maps, and per-point colour arrays. forEachPixel walks the index map in pixel order and
 * gives each builder a pixel's entry and a point. PixelSelect turns these into the computed value
 * or the background without branching. RangeScale turns a depth into a code, which the colour map
 * looks up in the DepthColors ramp. PointColors keeps only the colours of valid pixels, so each
 * array lines up with the frame's points.
 */
#include "DepthDisplayData.h"

#include "DepthColors.h"
#include "OsgRef.h"
#include "PixelSelect.h"
#include "RangeScale.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace DepthDisplayData {

using DepthColors::kRampBlack;
using DepthColors::Rgb;
using DepthColors::RampTable;
using DepthColors::rampIndex;
using DepthColors::rampTable;
using DepthColors::Shading;

namespace {

// The grey given to every point when the intensity or colour map that is needed has no data.
constexpr uint8_t kNoIntensityGrey = 200;

// v / 255 for every byte v, so that a colour channel costs a look-up, not a division.
const std::array<float, 256>& unitFractions() {
    // A function-local static, built once on the first call.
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

// Calls perPixel(row, col, entry, point) for every pixel in pixel order: entry is the
// pixel's index-map entry, and for an invalid pixel (entry -1) the point is the frame's
// first one. The builders compute every pixel alike and choose the result by the entry
// at the end: in a noisy frame a branch on the validity is wrong half of the time.
template <typename PerPixel>
void forEachPixel(const DepthDataSet& frame, PerPixel&& perPixel) {
    const boost::shared_ptr<const std::vector<int32_t>> indexMap = frame.getIndexMap();
    const osg::ref_ptr<osg::Vec3Array> points = frame.getPoints();
    // An empty point array is excluded because invalid pixels read point 0. The pointer walk
    // assumes the map holds width x height entries in row order.
    if (!indexMap || !points || points->empty())
        return;
    const int32_t* entry = indexMap->data();
    const osg::Vec3f* const point = &points->front();
    const uint64_t width = frame.getWidth(), height = frame.getHeight();
    for (uint64_t row = 0; row < height; ++row)
        for (uint64_t col = 0; col < width; ++col, ++entry)
            perPixel(row, col, *entry, point[PixelSelect::slotOf(*entry, 0)]);
}

uint16_t sample16(const Image& image, uint64_t col, uint64_t row) {
    uint16_t value = 0;
    // There is no bounds check: callers pass only pixels of the frame, and the image must have the
    // frame's size.
    std::memcpy(&value, image.getData() + row * image.getStride() + 2 * col, sizeof value);
    return value;
}

const uint8_t* pixel(const Image& image, uint64_t col, uint64_t row) {
    // bytesPerPixel lets the same address arithmetic serve the RGB8 colour map at 3 bytes per
    // pixel.
    return image.getData() + row * image.getStride() + Image::bytesPerPixel(image.getPixelType()) * col;
}

// One colour per point, in pixel order. Every pixel hands in its colour; a chunk on the
// stack keeps those of the valid pixels (an invalid pixel's colour lands in the slot the
// next valid one takes) and is appended to the array, which is allocated once at its
// final size and written once.
class PointColors {
public:
    explicit PointColors(const DepthDataSet& frame)
        : count(frame.getPoints()->size()), colors(makeRef<osg::Vec4Array>()) {
        colors->reserve(static_cast<unsigned>(count));
    }

    void add(int32_t entry, const osg::Vec4& color) {
        chunk[found] = color;
        // Trace: with found at 5, an invalid pixel writes chunk[5] and leaves found at 5. The next
        // valid pixel overwrites chunk[5] and moves found to 6. When 256 colours have been kept,
        // the chunk is appended and starts again.
        found += 1 - (PixelSelect::invalidMask(entry) & 1);
        if (found == chunk.size())
            flush();
    }
    osg::ref_ptr<osg::Vec4Array> filledWith(const osg::Vec4& color) {
        // Gives every point one colour at once, without walking the pixels.
        colors->resize(static_cast<unsigned>(count), color);
        return colors;
    }
    osg::ref_ptr<osg::Vec4Array> done() {
        // Appends the last partial chunk. The valid entries number as many as the points, so the
        // array ends at the reserved size.
        flush();
        return colors;
    }

private:
    void flush() {
        colors->insert(colors->end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(found));
        found = 0;
    }

    size_t count;
    osg::ref_ptr<osg::Vec4Array> colors;
    std::array<osg::Vec4, 256> chunk;
    size_t found = 0;
};

}  // namespace

bool hasPoints(const DepthDataSet& frame) {
    const osg::ref_ptr<osg::Vec3Array> points = frame.getPoints();
    return points && !points->empty();
}

boost::shared_ptr<const std::vector<float>> radialDistances(const DepthDataSet& frame) {
    // Null without points, so the caller's cache stays empty and is tried again.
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
    const auto background = static_cast<uint8_t>(rangeMapBackground(frame.getInvalidValue(), 255));
    // memset fills the padding too. Pixels keep the background when the frame has no points,
    // because forEachPixel then does nothing.
    std::memset(map.getData(), background, map.byteCount());
    const RangeScale scale(frame.getDepthMin(), frame.getDepthMax(), 255);
    uint8_t* const data = map.getData();
    const uint64_t stride = map.getStride();
    forEachPixel(frame, [&](uint64_t row, uint64_t col, int32_t entry, const osg::Vec3f& point) {
        const int64_t code = scale.code(rangeValue(point, useRadial));
        // The unsigned cast turns negative codes into huge values, so one comparison handles both
        // ends. Code 100 stays 100, while codes 300 and -2 become 255.
        const uint8_t value = static_cast<uint64_t>(code) <= 254 ? static_cast<uint8_t>(code) : 255;
        data[row * stride + col] = PixelSelect::valueOrBackground(entry, value, background);
    });
    return map;
}

Image rangeMapGray16(const DepthDataSet& frame, bool useRadial) {
    Image map;
    map.create(Image::Mono16, frame.getWidth(), frame.getHeight());
    const auto background = static_cast<uint16_t>(rangeMapBackground(frame.getInvalidValue(), 65535));
    const uint64_t stride = map.getStride();
    const uint64_t rowBytes = 2 * frame.getWidth();
    // A two-byte background cannot be set with memset, so each pixel is written and only the
    // padding is zeroed.
    for (uint64_t row = 0; row < frame.getHeight(); ++row) {
        uint8_t* line = map.getData() + row * stride;
        for (uint64_t col = 0; col < frame.getWidth(); ++col)
            std::memcpy(line + 2 * col, &background, sizeof background);
        std::memset(line + rowBytes, 0, stride - rowBytes);
    }
    const RangeScale scale(frame.getDepthMin(), frame.getDepthMax(), 65535);
    uint8_t* const data = map.getData();
    forEachPixel(frame, [&](uint64_t row, uint64_t col, int32_t entry, const osg::Vec3f& point) {
        const int64_t code = scale.code(rangeValue(point, useRadial));
        // As in rangeMapGray8, negative codes and codes above 65534 both become 65535.
        const uint16_t value = static_cast<uint64_t>(code) <= 65534 ? static_cast<uint16_t>(code) : 65535;
        const uint16_t shown = PixelSelect::valueOrBackground(entry, value, background);
        std::memcpy(data + row * stride + 2 * col, &shown, sizeof shown);
    });
    return map;
}

Image rangeMapColor(const DepthDataSet& frame, bool useRadial) {
    Image map;
    map.create(Image::RGB8, frame.getWidth(), frame.getHeight());
    // Zero is black, the colour of invalid pixels, and of every pixel when the frame has no
    // points.
    std::memset(map.getData(), 0, map.byteCount());
    const RangeScale scale(frame.getDepthMin(), frame.getDepthMax(), 65535);
    const RampTable& ramp = rampTable();
    uint8_t* const data = map.getData();
    const uint64_t stride = map.getStride();
    forEachPixel(frame, [&](uint64_t row, uint64_t col, int32_t entry, const osg::Vec3f& point) {
        // rampIndex sends code 0 to black, codes outside 0..65535 to blue and the rest to code >>
        // 6; for example 19200 goes to index 300. Invalid pixels then take kRampBlack.
        const auto index = static_cast<uint32_t>(rampIndex(scale.code(rangeValue(point, useRadial))));
        const Rgb rgb = ramp[PixelSelect::valueOrBackground(entry, index, static_cast<uint32_t>(kRampBlack))];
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
    PointColors colors(frame);
    const Image intensity = frame.getIntensityImage();
    if (!intensity.getData()) {
        return colors.filledWith(opaque({kNoIntensityGrey, kNoIntensityGrey, kNoIntensityGrey}));
    }
    forEachPixel(frame, [&](uint64_t row, uint64_t col, int32_t entry, const osg::Vec3f&) {
        // The high byte of the 16-bit sample; for example 0x8A40 gives 138.
        const auto grey = static_cast<uint8_t>(sample16(intensity, col, row) >> 8);
        colors.add(entry, opaque({grey, grey, grey}));
    });
    return colors.done();
}

osg::ref_ptr<osg::Vec4Array> rangeColors(const DepthDataSet& frame, const Image& colorMap) {
    if (!hasPoints(frame))
        return nullptr;
    PointColors colors(frame);
    if (!colorMap.getData()) {
        return colors.filledWith(opaque({kNoIntensityGrey, kNoIntensityGrey, kNoIntensityGrey}));
    }
    forEachPixel(frame, [&](uint64_t row, uint64_t col, int32_t entry, const osg::Vec3f&) {
        // The colour map must have the frame's size, because it is read at the frame's column and
        // row.
        const uint8_t* rgb = pixel(colorMap, col, row);
        colors.add(entry, opaque({rgb[0], rgb[1], rgb[2]}));
    });
    return colors.done();
}

osg::ref_ptr<osg::Vec4Array> rangeColorsWithIntensity(const DepthDataSet& frame, const Image& colorMapZ) {
    if (!hasPoints(frame))
        return nullptr;
    PointColors colors(frame);
    const Image intensity = frame.getIntensityImage();
    // Both images are needed: the colour comes from the z map and the brightness from the
    // intensity.
    if (!colorMapZ.getData() || !intensity.getData()) {
        return colors.filledWith(opaque({kNoIntensityGrey, kNoIntensityGrey, kNoIntensityGrey}));
    }
    // One cache serves the whole walk, because a depth map holds few distinct colours.
    Shading shading;
    forEachPixel(frame, [&](uint64_t row, uint64_t col, int32_t entry, const osg::Vec3f&) {
        const uint8_t* rgb = pixel(colorMapZ, col, row);
        // The brightness is the intensity's high byte, doubled and saturated.
        const auto value = static_cast<uint32_t>(std::min(255, 2 * (sample16(intensity, col, row) >> 8)));
        // Example: an intensity of 0x5000 gives value 160, and 0x9000 gives 288, which saturates
        // to 255. shade keeps the map colour's hue and saturation and applies that value.
        colors.add(entry, opaque(shading.shade({rgb[0], rgb[1], rgb[2]}, value)));
    });
    return colors.done();
}

}  // namespace DepthDisplayData
