// The device filter from VELDO_DEVICE_FILTER: filters separated by "||", each a run of
// key=value conditions separated by '&' (a run of '&' counts once).
#pragma once

#include "InfoList.h"

namespace Veldo {

// Fills the list (cleared first) with one device info per filter that sets at least one
// condition; returns the number of filters.
int ParseDeviceFilter(DeviceInfoList& filters);
// Sets one property per condition with a non-empty key and value; returns how many.
unsigned ParseDeviceInfoConditions(const char* conditions, CInfoBase& info);

}  // namespace Veldo
