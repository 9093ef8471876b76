// The values of one picked pixel: its position, its 3-D point, intensity, confidence,
// distance and the mean distance around it. A plain copyable value; a column or row of -1
// (all bits set) names no pixel, as does a default-constructed one.
#pragma once

#include <QMetaType>
#include <osg/Vec3f>

#include <cstdint>

class PickedPointInfo {
public:
    static constexpr uint64_t NoPixel = ~uint64_t{0};

    PickedPointInfo() = default;
    PickedPointInfo(uint64_t col, uint64_t row, const osg::Vec3f& point, uint16_t intensity, uint16_t confidence,
                    float distance, float meanDistance)
        : col(col), row(row), point(point), intensity(intensity), confidence(confidence), distance(distance),
          meanDistance(meanDistance)
    {
    }

    uint64_t getCol() const { return col; }
    uint64_t getRow() const { return row; }
    // Millimetres; (0, 0, 0) for a pixel without a valid point.
    osg::Vec3f getPoint() const { return point; }
    uint16_t getIntensity() const { return intensity; }
    uint16_t getConfidence() const { return confidence; }
    // Radial distance in millimetres; 0 for a pixel without a valid point.
    float getDistance() const { return distance; }
    // Mean radial distance over the window around the pixel, invalid pixels counted as 0.
    float getMeanDistance() const { return meanDistance; }

private:
    uint64_t col = NoPixel;
    uint64_t row = NoPixel;
    osg::Vec3f point{0.0f, 0.0f, 0.0f};
    uint16_t intensity = 0;
    uint16_t confidence = 0;
    float distance = 0.0f;
    float meanDistance = 0.0f;
};

Q_DECLARE_METATYPE(PickedPointInfo)

// Registers PickedPointInfo under that name for queued connections; returns its type id.
int registerPickedPointInfoMetaType();
