// Point colours as OpenGL takes them in most cheaply: four bytes per point instead of four
// floats. Each channel is clamped to [0, 1] and rounded to the nearest of 0..255 (NaN gives
// 0), so colours made from bytes come back exactly.
#pragma once

#include <osg/Array>

// Fills `bytes` with the first `count` colours of `colors`, which holds at least that many.
void toColorBytes(const osg::Vec4Array& colors, size_t count, osg::Vec4ubArray& bytes);
