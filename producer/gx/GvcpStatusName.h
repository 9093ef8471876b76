// The names GigE Vision gives the status codes of GVCP acknowledges, as camera manuals and
// protocol analysers show them.
#pragma once

#include "gx/GxStatus.h"

#include <cstdint>
#include <string>

namespace GxImp {

// "NOT_IMPLEMENTED" for 0x8001 and so on; empty for a code GigE Vision does not define.
std::string GvcpStatusName(uint16_t deviceStatus);

// Whether `status` carries a status that a device sent in an acknowledge. The library's
// own verdict that no acknowledge came shares the device facility but is none.
bool IsStatusOfDevice(GxStatus status);

}  // namespace GxImp
