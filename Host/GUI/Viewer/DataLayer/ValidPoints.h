// The compaction at the heart of a frame's construction: of a run of pixels' points, keep
// the valid ones, one after the other, and give every pixel the index of its point or -1.
// No branch depends on a pixel's validity (in a noisy frame half of them would be
// mispredicted); where the processor has SSE2, four pixels are decided at once.
#pragma once

#include <osg/Vec3f>

#include <cstddef>
#include <cstdint>

namespace ValidPoints {

// Room the point buffer needs beyond `count`: invalid pixels and the wide stores write
// into the slots after the last valid point.
constexpr size_t kSpareSlots = 2;

// Reads `count` points (three 32-bit floats each, no alignment needed) from `source`.
// A point is valid when its z is a number other than `invalidValue` (any number when that
// is NaN). Writes the valid points to `points` (count + kSpareSlots slots) and every
// pixel's entry to `entries`: firstIndex + the point's position, or -1. Returns the number
// of valid points.
size_t compact(const uint8_t* source, size_t count, float invalidValue, int32_t firstIndex, osg::Vec3f* points,
               int32_t* entries);

}  // namespace ValidPoints
