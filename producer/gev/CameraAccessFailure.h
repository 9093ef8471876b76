// What a camera access that the control channel could not complete tells the caller of the
// remote device port: a GenTL code that says what happened, and a text that names the
// camera's own answer.
//
// A camera that answers, even with a refusal or a malformed answer, is still there: only a
// control channel that gave the camera up (no answer, control lost, a channel already
// disconnected) reads as a camera that is not available any more. Consumers take that
// code, and a communication error, for a removed device.
#pragma once

#include "gx/GxStatus.h"

#include <gentl/GenTL.h>

#include <string>

namespace Gev {

GC_ERROR GenTLCodeOfAccessFailure(GxStatus status);

// "the camera answered NOT_IMPLEMENTED (0x8001)" for a status the camera sent; "control of
// the camera was lost", with ": another application holds it" where the camera's answers
// told so; "the camera sent a malformed answer: <status text>"; for any other,
// "the control channel reports: <status text>" (the system's text for an operating-system
// error number).
std::string AccessFailureText(GxStatus status);

}  // namespace Gev
