// The host software version this viewer is built for, and whether a camera's recommended
// host version asks for a newer one.
#pragma once

#include <string>

namespace HostSoftwareVersion {

// The transport layer version the viewer ships with.
inline constexpr const char* kTransportLayer = "4.7.3";

// True when `recommended` names a later version than kTransportLayer. Versions compare by
// their numeric components as the producer compares them, a missing component counting
// as 0 (so 4.7.3.0 is no update of 4.7.3, while 4.10.0 is). A text that is no version
// recommends nothing.
bool isUpdateRecommended(const std::string& recommended);

}  // namespace HostSoftwareVersion
