/*
 * Builds a frame from a grabbed buffer and answers per-pixel look-ups and lazily built display
 * items. The constructor copies intensity and confidence into Mono16 images, padding each row to
 * the image stride. It then compacts the valid points, chunk by chunk, into the point array and
 * the pixel-to-point index map. Look-ups go through pointIndexAt and the index map. Each derived
 * getter locks its own mutex, lets DepthDisplayData build the item and keeps it, so later calls
 * return the same object.
 */
#include "DepthDataSet.h"

#include "DepthDisplayData.h"
#include "OsgRef.h"
#include "ValidPoints.h"

#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace {

using Lock = boost::lock_guard<boost::recursive_mutex>;

// One source point is x, y and z as consecutive floats, 12 bytes.
constexpr size_t kPointBytes = 3 * sizeof(float);

// Point indices are 32-bit, so a frame holds at most 2^31 pixels; more could not be
// allocated anyway.
uint64_t pixelCount(uint64_t width, uint64_t height) {
    uint64_t pixels = 0;
    // std::bad_array_new_length derives from std::bad_alloc, which matches what the constructor
    // declares it throws. The limit also lets the count fit the unsigned reserve size in
    // copyValidPoints.
    if (__builtin_mul_overflow(width, height, &pixels) ||
        pixels > uint64_t{std::numeric_limits<int32_t>::max()} + 1)
        throw std::bad_array_new_length();
    return pixels;
}

// Copies rows of `rowBytes` from a source without padding into the image's rows.
void copyRows(const uint8_t* source, uint64_t rowBytes, Image& image) {
    const uint64_t stride = image.getStride();
    uint8_t* out = image.getData();
    // Without padding, the rows are contiguous on both sides and one copy suffices. Otherwise each
    // row is copied and its padding zeroed, which needs a stride of at least rowBytes. Example:
    // width 3 in Mono16 gives rowBytes 6; with a stride of 8, each row gets 6 copied bytes and 2
    // zeroed ones.
    if (stride == rowBytes) {
        std::memcpy(out, source, rowBytes * image.getHeight());
        return;
    }
    for (uint64_t row = 0; row < image.getHeight(); ++row, source += rowBytes, out += stride) {
        std::memcpy(out, source, rowBytes);
        std::memset(out + rowBytes, 0, stride - rowBytes);
    }
}

// An 8-bit confidence v becomes v x 257: its high byte is v, and 255 stays full scale.
void widenRows(const uint8_t* source, uint64_t width, Image& image) {
    const uint64_t stride = image.getStride();
    uint8_t* out = image.getData();
    for (uint64_t row = 0; row < image.getHeight(); ++row, source += width, out += stride) {
        for (uint64_t col = 0; col < width; ++col) {
            const uint16_t wide = static_cast<uint16_t>(source[col] * 257u);
            // memcpy stores the 16-bit value without assuming the row address is aligned for
            // uint16_t.
            std::memcpy(out + 2 * col, &wide, sizeof wide);
        }
        std::memset(out + 2 * width, 0, stride - 2 * width);
    }
}

}  // namespace

DepthDataSet::DepthDataSet(uint64_t width, uint64_t height, const void* intensitySource,
                           ConfidenceSource confidenceSource, const void* pointSource, float depthMin,
                           float depthMax, float invalidValue)
    : width(width), height(height), depthMin(depthMin), depthMax(depthMax), invalidValue(invalidValue) {
    // Computed first, so an oversized frame throws before any image is allocated.
    const uint64_t pixels = pixelCount(width, height);
    if (intensitySource) {
        intensity.create(Image::Mono16, width, height);
        copyRows(static_cast<const uint8_t*>(intensitySource), 2 * width, intensity);
    }
    if (confidenceSource.data) {
        confidence.create(Image::Mono16, width, height);
        const auto* source = static_cast<const uint8_t*>(confidenceSource.data);
        if (confidenceSource.sampleBits == ConfidenceSource::SampleBits::Eight)
            widenRows(source, width, confidence);
        else
            copyRows(source, 2 * width, confidence);
    }
    // copyValidPoints reads the invalidValue member, which the initializer list has already set.
    if (pointSource)
        copyValidPoints(static_cast<const uint8_t*>(pointSource), pixels);
}

void DepthDataSet::copyValidPoints(const uint8_t* source, uint64_t pixels) {
    // The storage of every pixel's point is reserved at once; pixels are compacted in
    // chunks on the stack and appended, so no slot is written twice in memory.
    constexpr size_t kChunk = 256;
    osg::Vec3f chunkPoints[kChunk + ValidPoints::kSpareSlots];
    int32_t chunkEntries[kChunk];
    points = makeRef<osg::Vec3Array>();
    // pixels is at most 2^31, so it fits the unsigned size. Reserving for every pixel means the
    // appends below never reallocate.
    points->reserve(static_cast<unsigned>(pixels));
    indexMap = boost::make_shared<std::vector<int32_t>>();
    indexMap->reserve(pixels);
    int32_t next = 0;
    // Example: 600 pixels run as chunks of 256, 256 and 88. next carries the number of points
    // found so far, so the entries written by compact are point indices across the whole frame.
    for (uint64_t first = 0; first < pixels; first += kChunk) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(kChunk, pixels - first));
        const size_t found =
            ValidPoints::compact(source + first * kPointBytes, count, invalidValue, next, chunkPoints, chunkEntries);
        // Every pixel gets an entry, valid or not, but only found points are appended. So indexMap
        // ends with one entry per pixel and points with one per valid pixel.
        indexMap->insert(indexMap->end(), chunkEntries, chunkEntries + count);
        points->insert(points->end(), chunkPoints, chunkPoints + found);
        next += static_cast<int32_t>(found);
    }
}

int32_t DepthDataSet::pointIndexAt(uint64_t col, uint64_t row) const {
    uint64_t linear = 0;
    // The linear index is checked before the column and row. Example: with width 4 and height 3,
    // (5, 1) gives 9, which passes and then yields -1 below, while (0, 3) gives 12 and throws.
    if (__builtin_mul_overflow(row, width, &linear) || __builtin_add_overflow(linear, col, &linear) ||
        linear >= (indexMap ? indexMap->size() : width * height))
        throw std::out_of_range("DepthDataSet: pixel (" + std::to_string(col) + ", " + std::to_string(row) +
                                ") lies beyond the frame");
    if (col >= width || row >= height || !indexMap)
        return -1;
    return (*indexMap)[linear];
}

osg::Vec3f DepthDataSet::getPoint(uint64_t col, uint64_t row) const {
    const int32_t index = pointIndexAt(col, row);
    // An index of -1 becomes the zero vector, so a caller cannot tell an invalid pixel from a
    // point at the origin.
    return index < 0 ? osg::Vec3f(0.0f, 0.0f, 0.0f) : (*points)[static_cast<unsigned>(index)];
}

float DepthDataSet::getRadialDistance(uint64_t col, uint64_t row) const {
    const osg::Vec3f point = getPoint(col, row);
    // Summed in double, while getRadialDistances uses DepthDisplayData's float sum, so the two can
    // differ in the last bits.
    const double x = point.x(), y = point.y(), z = point.z();
    return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

int DepthDataSet::getSample(const Image& image, uint64_t col, uint64_t row) const {
    if (col >= width || row >= height || !image.getData())
        return -1;
    // The result is returned as int, so -1 stays apart from every 16-bit sample. memcpy reads the
    // sample without assuming alignment.
    uint16_t value = 0;
    std::memcpy(&value, image.getData() + row * image.getStride() + 2 * col, sizeof value);
    return value;
}

int DepthDataSet::getIntensity(uint64_t col, uint64_t row) const { return getSample(intensity, col, row); }

int DepthDataSet::getConfidence(uint64_t col, uint64_t row) const { return getSample(confidence, col, row); }

bool DepthDataSet::getPixelPosition(uint32_t pixelIndex, uint64_t& col, uint64_t& row) const {
    // The guard avoids a division by zero. Example: width 640 and index 1300 give column 20, row
    // 2.
    if (width == 0) {
        col = 0;
        row = 0;
        return false;
    }
    col = pixelIndex % width;
    row = pixelIndex / width;
    return true;
}

int32_t DepthDataSet::getPixelIndex(int32_t pointIndex) const {
    // A negative index names no point (it would otherwise find the first invalid pixel).
    // The n-th point lies at pixel n or later, so the search starts there.
    if (!indexMap || pointIndex < 0)
        return -1;
    const std::vector<int32_t>& entries = *indexMap;
    for (size_t pixel = static_cast<size_t>(pointIndex); pixel < entries.size(); ++pixel)
        if (entries[pixel] == pointIndex)
            return static_cast<int32_t>(pixel);
    return -1;
}

boost::shared_ptr<const std::vector<float>> DepthDataSet::getRadialDistances() const {
    // The check and the build share the lock, so concurrent first callers build the item once and
    // the others receive the stored one.
    Lock lock(radialDistancesLock);
    if (!radialDistances && DepthDisplayData::hasPoints(*this))
        radialDistances = DepthDisplayData::radialDistances(*this);
    return radialDistances;
}

osg::ref_ptr<osg::Vec4Array> DepthDataSet::getIntensityColors() const {
    Lock lock(intensityColorsLock);
    if (!intensityColors && DepthDisplayData::hasPoints(*this))
        intensityColors = DepthDisplayData::intensityColors(*this);
    return intensityColors;
}

osg::ref_ptr<osg::Vec4Array> DepthDataSet::getRangeColorsWithIntensity() const {
    Lock lock(rangeColorsWithIntensityLock);
    if (!rangeColorsWithIntensity && DepthDisplayData::hasPoints(*this))
        rangeColorsWithIntensity = DepthDisplayData::rangeColorsWithIntensity(*this, getRangeMapColor(false));
    return rangeColorsWithIntensity;
}

osg::ref_ptr<osg::Vec4Array> DepthDataSet::getRangeColors(bool radial) const {
    // The flag picks both the lock and the cached item, so the z and radial items are built
    // independently.
    Lock lock(radial ? rangeColorsRadialLock : rangeColorsZLock);
    osg::ref_ptr<osg::Vec4Array>& item = radial ? rangeColorsRadial : rangeColorsZ;
    if (!item && DepthDisplayData::hasPoints(*this))
        item = DepthDisplayData::rangeColors(*this, getRangeMapColor(radial));
    return item;
}

Image DepthDataSet::getRangeMapGray8(bool radial) const {
    Lock lock(radial ? rangeMapGray8RadialLock : rangeMapGray8ZLock);
    Image& item = radial ? rangeMapGray8Radial : rangeMapGray8Z;
    // An image without data marks an item that has not been built yet.
    if (!item.getData())
        item = DepthDisplayData::rangeMapGray8(*this, radial);
    return item;
}

Image DepthDataSet::getRangeMapGray16(bool radial) const {
    Lock lock(radial ? rangeMapGray16RadialLock : rangeMapGray16ZLock);
    Image& item = radial ? rangeMapGray16Radial : rangeMapGray16Z;
    if (!item.getData())
        item = DepthDisplayData::rangeMapGray16(*this, radial);
    return item;
}

Image DepthDataSet::getRangeMapColor(bool radial) const {
    Lock lock(radial ? rangeMapColorRadialLock : rangeMapColorZLock);
    Image& item = radial ? rangeMapColorRadial : rangeMapColorZ;
    if (!item.getData())
        item = DepthDisplayData::rangeMapColor(*this, radial);
    return item;
}

int registerDepthDataSetPtrMetaType() { return qRegisterMetaType<DepthDataSetPtr>("DepthDataSetPtr"); }
