// Writes the camera's GenApi document from its feature table.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "CameraFeatures.h"
#include "CameraIdentity.h"

namespace camsim {

std::string XmlEscape(const std::string& text);
// The AccessMode text of a register node.
const char* AccessModeText(Access access);
// The XML declaration and the opening RegisterDescription element.
void WriteDocumentHead(std::ostringstream& xml, const CameraIdentity& identity);

std::string BuildGenApiDocument(const CameraIdentity& identity, const std::vector<FeatureDefinition>& features);

}  // namespace camsim
