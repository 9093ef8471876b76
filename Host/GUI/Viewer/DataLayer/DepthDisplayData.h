// The builders of a frame's derived display items. Each is one pass over the pixels in
// order, reading only the frame's immutable parts (and, for the colour arrays, a colour
// range map the caller obtained); DepthDataSet calls them under the item's lock.
#pragma once

#include "DepthDataSet.h"

namespace DepthDisplayData {

// True when the frame has at least one valid point.
bool hasPoints(const DepthDataSet& frame);

// sqrt(x² + y² + z²) in single precision, one per point; null without points.
boost::shared_ptr<const std::vector<float>> radialDistances(const DepthDataSet& frame);

// Codes 0..254 (0..65534) for the depth range, 255 (65535) for depths outside it, on the
// invalid-data value as background.
Image rangeMapGray8(const DepthDataSet& frame, bool radial);
Image rangeMapGray16(const DepthDataSet& frame, bool radial);
// The colour ramp of codes 0..65535 on black; blue outside the range.
Image rangeMapColor(const DepthDataSet& frame, bool radial);

// One RGBA colour per point; null without points.
osg::ref_ptr<osg::Vec4Array> intensityColors(const DepthDataSet& frame);
osg::ref_ptr<osg::Vec4Array> rangeColors(const DepthDataSet& frame, const Image& colorMap);
osg::ref_ptr<osg::Vec4Array> rangeColorsWithIntensity(const DepthDataSet& frame, const Image& colorMapZ);

}  // namespace DepthDisplayData
