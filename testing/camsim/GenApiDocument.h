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
// The document's own model name: the camera's model with every character a GenApi model name
// cannot hold (anything but letters, digits and '_') as '_', and starting with a letter. It
// names the document only; the camera's model name register keeps the model as it is.
std::string DocumentModelName(const std::string& model);
// The document's VendorName: the camera's manufacturer in the same form (`Korvel Optics`
// becomes `Korvel_Optics`). Discovery and the manufacturer name register keep it as it is.
std::string DocumentVendorName(const std::string& manufacturer);
// The XML declaration and the opening RegisterDescription element.
void WriteDocumentHead(std::ostringstream& xml, const CameraIdentity& identity);
// The port node and the closing RegisterDescription element.
void WriteDocumentTail(std::ostringstream& xml);

std::string BuildGenApiDocument(const CameraIdentity& identity, const std::vector<FeatureDefinition>& features);

}  // namespace camsim
