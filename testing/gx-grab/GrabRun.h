// One grab: control channel, packet size, stream grabber and stream channel set up at the
// camera, N frames taken and checked, everything closed again.
#pragma once

#include "GrabOptions.h"

namespace gx_grab {

// 0 when every frame came complete and correct, 1 when not, 2 when the setup failed.
int RunGrab(const GrabOptions& options);

}  // namespace gx_grab
