// Writes the camera's GenApi document from its feature table.
#pragma once

#include <string>
#include <vector>

#include "CameraFeatures.h"
#include "CameraIdentity.h"

namespace camsim {

std::string BuildGenApiDocument(const CameraIdentity& identity, const std::vector<FeatureDefinition>& features);

}  // namespace camsim
