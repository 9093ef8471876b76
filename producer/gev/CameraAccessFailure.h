// What a camera access that the control channel could not complete tells the caller of the
// remote device port: a GenTL code that says what happened, and a text that names the
// camera's own answer.
//
// A camera that answers, even with a refusal, is still there: only a control channel that
// gave the camera up (no answer, control lost, a channel already disconnected) reads as a
// camera that is not available any more. Consumers take that code, and the communication
// error of a garbled answer, for a removed device.
#pragma once

#include "gx/GxStatus.h"

#include <gentl/GenTL.h>

#include <string>

namespace Gev {

GC_ERROR GenTLCodeOfAccessFailure(GxStatus status);

// "the camera answered NOT_IMPLEMENTED (0x8001)" for a status the camera sent; for any
// other, "the control channel reports 0x<status>: <status text>" (without a text for an
// operating-system error number).
std::string AccessFailureText(GxStatus status);

}  // namespace Gev
