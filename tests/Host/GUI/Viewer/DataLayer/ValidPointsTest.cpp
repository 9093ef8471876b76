#include "ValidPoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Every pattern of four valid and invalid pixels (the wide path decides four at a time),
// then three more for the tail, with invalid pixels marked by the value, by NaN z, or both.
TEST(ValidPoints, KeepsTheValidPointsOfEveryPatternInOrder) {
    const float nan = std::nanf("");
    for (const float invalidValue : {0.0f, -1.5f, nan}) {
        std::vector<float> source;
        std::vector<bool> valid;
        for (int pixel = 0; pixel < 16 * 4 + 3; ++pixel) {
            const bool isValid = pixel < 64 ? ((pixel / 4) >> (pixel % 4)) & 1 : pixel != 65;
            const float invalidZ = pixel % 3 == 0 ? nan : invalidValue;
            source.insert(source.end(), {pixel * 1.0f, pixel * -2.0f, isValid ? 100.0f + pixel : invalidZ});
            valid.push_back(isValid);
        }
        std::vector<osg::Vec3f> points(valid.size() + ValidPoints::kSpareSlots);
        std::vector<int32_t> entries(valid.size());
        const size_t found = ValidPoints::compact(reinterpret_cast<const uint8_t*>(source.data()), valid.size(),
                                                  invalidValue, 1000, points.data(), entries.data());
        int32_t next = 0;
        for (size_t pixel = 0; pixel < valid.size(); ++pixel) {
            if (!valid[pixel]) {
                EXPECT_EQ(entries[pixel], -1) << "pixel " << pixel << ", invalid value " << invalidValue;
                continue;
            }
            EXPECT_EQ(entries[pixel], 1000 + next) << "pixel " << pixel;
            EXPECT_EQ(points[next], osg::Vec3f(pixel * 1.0f, pixel * -2.0f, 100.0f + pixel)) << "pixel " << pixel;
            ++next;
        }
        EXPECT_EQ(found, static_cast<size_t>(next));
    }
}

// Unaligned sources, as a part may start anywhere in a grabbed buffer.
TEST(ValidPoints, ReadsPointsAtAnyByteOffset) {
    std::vector<uint8_t> bytes(1 + 12 * 9);
    for (int pixel = 0; pixel < 9; ++pixel) {
        const float xyz[3] = {1.0f, 2.0f, pixel % 2 ? 0.0f : 5.0f + pixel};
        std::memcpy(bytes.data() + 1 + 12 * pixel, xyz, sizeof xyz);
    }
    std::vector<osg::Vec3f> points(9 + ValidPoints::kSpareSlots);
    std::vector<int32_t> entries(9);
    EXPECT_EQ(ValidPoints::compact(bytes.data() + 1, 9, 0.0f, 0, points.data(), entries.data()), 5u);
    EXPECT_EQ(entries, (std::vector<int32_t>{0, -1, 1, -1, 2, -1, 3, -1, 4}));
    EXPECT_EQ(points[4], osg::Vec3f(1.0f, 2.0f, 13.0f));
}

}  // namespace
