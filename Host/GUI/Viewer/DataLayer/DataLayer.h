// The viewer's camera access, started once before anything else of the data layer is used
// and stopped once after every camera object is gone, both on the main thread.
//
// init loads the time-of-flight producer (ProducerKorvelNivraVeldo.cti, found by the loader
// or in GENICAM_GENTL64_PATH), initialises it, opens its transport layer and first
// interface, and registers DepthDataSetPtr for queued signal connections. The producer is
// also terminated at process exit, so a program that never reaches cleanUp leaves nothing
// open. Failures go to Qt's message log as one critical line each, without the producer's
// own text; initFailure explains a failed start for the user.
#pragma once

#include <QString>

namespace DataLayer {

// True when the producer is ready; false after any failure, already logged (a second call
// fails too and leaves the first start as it was).
bool init();

// After a failed init: the producer file expected, the folders of GENICAM_GENTL64_PATH
// searched and what each held, and the failure's own text, as lines; empty otherwise.
QString initFailure();

// Closes open cameras, the interface and the transport layer and closes the library. Safe
// any number of times; never throws.
void cleanUp();

}  // namespace DataLayer
