// Which GigE Vision cameras the producer lists: Nivra cameras, known by their model name or
// by the maker's code in their manufacturer-specific information.
#pragma once

#include "gx/DeviceDiscoveryData.h"

#include <string>

namespace ProducerHost {

constexpr const char* kNivraModelPrefix = "nivra";
constexpr const char* kNivraManufacturerCode = "061B020F";
constexpr const char* kGevModelSuffix = "-GEV";

// The model text without the last "-GEV" and what follows it; unchanged without one.
std::string ModelWithoutGevSuffix(const std::string& model);

// True when the answer is a Nivra camera's. The model name in `answer` then loses its last
// "-GEV" and what follows (the freed bytes become NUL), so the camera is listed by its plain
// model. A refused answer is left as it was.
bool AcceptNivraDiscoveryAnswer(GxDeviceDiscoveryData& answer);

}  // namespace ProducerHost
