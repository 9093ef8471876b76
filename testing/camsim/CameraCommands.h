// Run-time changes of the simulated camera, as text commands of the control socket:
//   slow ADDRESS MS                         accesses of ADDRESS take MS (0 removes it)
//   refuse ADDRESS STATUS [reads|writes]    accesses of ADDRESS (or only its reads, or only its
//                                           writes) answer the GVCP STATUS, without effect
//                                           (0 serves them again)
//   short-pending ADDRESS on|off            accesses of ADDRESS answer only a PENDING_ACK
//                                           without its payload, without effect
//   maker-registers absent|big-endian|little-endian
//   compression FIELD=VALUE,...             fields of the compression register map
//   capabilities LIST                       set (+name) or clear (-name) GVCP capability bits
//   gvcp-configuration N                    power-up and current GVCP configuration
//   strict on|off                           strict alignment and request id checks
//   expire-control                          control ends now, as when the controller's
//                                           heartbeat time-out passes
#pragma once

#include <optional>
#include <string>

#include "CameraModel.h"

namespace camsim {

// nullopt when `line` is no camera command; else an empty string when it was applied or
// why it was not.
std::optional<std::string> ApplyCameraCommand(CameraModel& model, const std::string& line);

}  // namespace camsim
