// One grabbed frame: the valid range points of the camera in pixel order, the intensity
// and confidence images, the depth range and invalid-data value in force when it was
// grabbed, a map from pixel to point, and eleven display items derived on first use.
//
// A frame never changes after construction, apart from its derived items, so any number
// of threads read it without locks. Each derived item has a recursive mutex of its own
// and is built once, by whichever thread asks first; the getters hand out references
// that stay valid after the frame is gone. The colour arrays are built from the colour
// range map while their own lock is held: a colour-array lock is always taken before a
// range-map lock of the same frame, never the other way round.
#pragma once

#include "Image.h"

#include <QMetaType>
#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>
#include <osg/Array>
#include <osg/Vec3f>
#include <osg/ref_ptr>

#include <cstdint>
#include <vector>

class DepthDataSet {
public:
    // The confidence part as the camera delivered it: 16-bit samples, or 8-bit samples
    // (Confidence8, Mono8), which are widened to 16 bits as v x 257 so that the high
    // byte shows v and 255 stays full scale.
    struct ConfidenceSource {
        enum class SampleBits { Eight = 8, Sixteen = 16 };
        const void* data = nullptr;
        SampleBits sampleBits = SampleBits::Sixteen;
    };

    // Copies one frame out of the grabbed buffer; every source may be null and holds
    // width x height samples, row after row without padding: intensity 16-bit values,
    // confidence as its source says, points three 32-bit floats (x, y, z) in millimetres.
    // A point is valid when its z is a number other than invalidValue (with invalidValue
    // NaN every z that is a number). Throws std::bad_alloc when the frame cannot be held.
    DepthDataSet(uint64_t width, uint64_t height, const void* intensitySource, ConfidenceSource confidenceSource,
                 const void* pointSource, float depthMin, float depthMax, float invalidValue);
    DepthDataSet(const DepthDataSet&) = delete;
    DepthDataSet& operator=(const DepthDataSet&) = delete;

    uint64_t getWidth() const { return width; }
    uint64_t getHeight() const { return height; }
    float getDepthMin() const { return depthMin; }
    float getDepthMax() const { return depthMax; }
    float getInvalidValue() const { return invalidValue; }
    // Mono16 copies of the parts, sharing their pixels; without data when the frame had none.
    Image getIntensityImage() const { return intensity; }
    Image getConfidenceImage() const { return confidence; }
    // The valid points only, in pixel order; null when the frame had no point source.
    osg::ref_ptr<osg::Vec3Array> getPoints() const { return points; }
    // One entry per pixel: the index of its point, or -1; null without a point source.
    boost::shared_ptr<const std::vector<int32_t>> getIndexMap() const { return indexMap; }

    // Pixel look-ups, callable from any thread. getPoint and getRadialDistance throw
    // std::out_of_range when col + row x width lies beyond the frame; a column or row
    // outside the frame with an index inside it, and a pixel without a valid point, give
    // (0, 0, 0) and 0. A frame without points answers as if every pixel were invalid.
    osg::Vec3f getPoint(uint64_t col, uint64_t row) const;
    float getRadialDistance(uint64_t col, uint64_t row) const;
    // The pixel's 16-bit value, or -1 outside the frame or without the image.
    int getIntensity(uint64_t col, uint64_t row) const;
    int getConfidence(uint64_t col, uint64_t row) const;
    // Column and row of a pixel index; false (and 0, 0) for a frame of width 0. The row is
    // not checked against the height.
    bool getPixelPosition(uint32_t pixelIndex, uint64_t& col, uint64_t& row) const;
    // The pixel that holds a point (a linear search), or -1 when no pixel does.
    int32_t getPixelIndex(int32_t pointIndex) const;

    // Derived items, each built once on first use. The arrays and the vector are null
    // while the frame has no valid point, and the next call looks again.
    boost::shared_ptr<const std::vector<float>> getRadialDistances() const;
    // Grey from the intensity's high byte, or 200/255 without intensity; one per point.
    osg::ref_ptr<osg::Vec4Array> getIntensityColors() const;
    // The colour range map of z, its brightness set by the intensity.
    osg::ref_ptr<osg::Vec4Array> getRangeColorsWithIntensity() const;
    // The colour range map's colour of each point.
    osg::ref_ptr<osg::Vec4Array> getRangeColors(bool radial) const;
    // Range maps of z, or of the radial distance sqrt(x² + y² + z²): the depth range
    // scaled to 0..254 (or 0..65534) with 255 (65535) for depths outside it on a
    // background of the invalid-data value; and in colour on black.
    Image getRangeMapGray8(bool radial) const;
    Image getRangeMapGray16(bool radial) const;
    Image getRangeMapColor(bool radial) const;

private:
    void copyValidPoints(const uint8_t* source, uint64_t pixels);
    int getSample(const Image& image, uint64_t col, uint64_t row) const;
    // Index-map entry of a pixel, -1 outside the frame or without a valid point.
    int32_t pointIndexAt(uint64_t col, uint64_t row) const;

    uint64_t width = 0;
    uint64_t height = 0;
    float depthMin = 0.0f;
    float depthMax = 0.0f;
    float invalidValue = 0.0f;
    Image confidence;
    Image intensity;
    osg::ref_ptr<osg::Vec3Array> points;

    // Derived items; each is written once, under its lock.
    mutable boost::shared_ptr<const std::vector<float>> radialDistances;
    mutable osg::ref_ptr<osg::Vec4Array> intensityColors;
    mutable osg::ref_ptr<osg::Vec4Array> rangeColorsWithIntensity;
    mutable osg::ref_ptr<osg::Vec4Array> rangeColorsZ;
    mutable osg::ref_ptr<osg::Vec4Array> rangeColorsRadial;
    mutable Image rangeMapGray8Z;
    mutable Image rangeMapGray16Z;
    mutable Image rangeMapGray8Radial;
    mutable Image rangeMapGray16Radial;
    mutable Image rangeMapColorZ;
    mutable Image rangeMapColorRadial;

    mutable boost::recursive_mutex radialDistancesLock;
    mutable boost::recursive_mutex intensityColorsLock;
    mutable boost::recursive_mutex rangeColorsWithIntensityLock;
    mutable boost::recursive_mutex rangeColorsZLock;
    mutable boost::recursive_mutex rangeColorsRadialLock;
    mutable boost::recursive_mutex rangeMapGray8ZLock;
    mutable boost::recursive_mutex rangeMapGray16ZLock;
    mutable boost::recursive_mutex rangeMapColorZLock;
    mutable boost::recursive_mutex rangeMapGray8RadialLock;
    mutable boost::recursive_mutex rangeMapGray16RadialLock;
    mutable boost::recursive_mutex rangeMapColorRadialLock;

    boost::shared_ptr<std::vector<int32_t>> indexMap;
};

// A frame shared across threads; the last pointer destroys it.
using DepthDataSetPtr = boost::shared_ptr<DepthDataSet>;
Q_DECLARE_METATYPE(DepthDataSetPtr)

// Registers DepthDataSetPtr under that name, so that frames travel through queued signal
// connections and posted events; returns its type id. The data layer calls it at start.
int registerDepthDataSetPtrMetaType();
