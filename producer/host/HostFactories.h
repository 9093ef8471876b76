// What the GenTL library functions get from the host layer: the producer's own
// information and its concrete system module.
#pragma once

#include <memory>

class CDefaultSystemInfo;
class ISystem;

// The producer's fixed identity (ID, vendor, model, version, TL type, display name).
std::shared_ptr<CDefaultSystemInfo> createSystemInfo();

// The host system module, neither initialised nor registered yet. Switches the trace
// module word to "NIVRA".
std::shared_ptr<ISystem> createSystem(std::shared_ptr<CDefaultSystemInfo> systemInfo);
