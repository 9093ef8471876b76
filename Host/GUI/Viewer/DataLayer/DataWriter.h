// Writes a grabbed frame to files as a save request asks: for each requested kind of data
// one file, an image (TIFF or PNG) or a coloured, organised point cloud (PCD or PLY), in
// the order of allDataTypes. Free functions on the caller's thread (the GUI thread: the
// TIFF writer's libtiff handlers are process-wide); each returns after its files are
// written and closed. Successes and failures are reported to the user as they happen
// (message log, error queue); exceptions of the point cloud library (a file that cannot
// be opened, for one), of a short colour array and of allocation pass to the caller.
#pragma once

#include "DepthDataSet.h"
#include "FileSaveInfo.h"
#include "Image.h"

#include <string>

namespace DataWriter {

// Writes every requested kind but DeviceSettings, which is the caller's. True when every
// requested kind was written; a failure never stops the others. A kind with file type
// DeviceSettingsFile writes nothing and, unless it is DeviceSettings, counts as failed.
// A file's path is the folder followed directly by the kind's file name.
bool save(const DepthDataSetPtr& frame, const FileSaveInfo& info);

// The image a kind of data is saved from, sharing the frame's pixels: the 16-bit grey or
// the colour range map (of z, or of the radial distance as the request says), the
// intensity or the confidence image. Empty (no data) for any other kind, and without a
// frame or its points.
Image imageForType(const DepthDataSetPtr& frame, int dataType, const FileSaveInfo& info);

// Writes an image with the TIFF (file types 0, 1, 4) or the PNG writer (2, 3, 5); false
// for any other file type. `path` is UTF-8.
bool saveImage(const Image& image, const std::string& path, int fileType);

// Writes the frame as an organised cloud of width x height points, NaN at pixels without
// a point, coloured by the colour range map (PointCloudColor), the intensity
// (PointCloudIntensity) or grey 204 (any other kind); y and z negated with invertZAxis.
// File types 6 PCD binary, 7 PCD text, 8 PLY binary, 9 PLY text. False, with a message,
// for an image file type or a frame without points; false for a type above 10.
bool savePointCloud(const DepthDataSetPtr& frame, const std::string& path, int dataType, int fileType,
                    bool radialDistances, bool invertZAxis);

}  // namespace DataWriter
