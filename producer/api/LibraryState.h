// The process-wide state behind the exported GenTL functions.
//
// No lock guards it: GCInitLib, GCCloseLib, TLOpen and TLClose are called by the consumer
// from one thread before and after all other use, and every other exported function only
// reads it. The flag and the transport-layer handle are relaxed atomics so that those
// concurrent readers are race-free; they order nothing else.
#pragma once

#include "api/Handle.h"

#include <atomic>
#include <memory>

class CDefaultSystemInfo;

// Set by GCInitLib, cleared by GCCloseLib.
extern std::atomic<bool> g_libInitialised;
// Set once by the first successful GCInitLib of the process; never cleared.
extern bool g_noErrorPrimed;
// The registry handle of the open system module; 0 while no transport layer is open.
extern std::atomic<GenTLHandle> g_tlHandle;
// Made by GCInitLib, dropped by GCCloseLib; TLOpen hands it to the system module.
extern std::shared_ptr<CDefaultSystemInfo> g_systemInfo;

inline bool LibraryInitialised() { return g_libInitialised.load(std::memory_order_relaxed); }
inline void SetLibraryInitialised(bool initialised) { g_libInitialised.store(initialised, std::memory_order_relaxed); }

inline GenTLHandle TransportLayerHandle() { return g_tlHandle.load(std::memory_order_relaxed); }
inline bool TransportLayerOpen() { return TransportLayerHandle() != 0; }
inline void SetTransportLayerHandle(GenTLHandle handle) { g_tlHandle.store(handle, std::memory_order_relaxed); }

// Runs once while the library loads, after the trace settings have been read: the loading
// thread starts with "not initialised" as its last error.
void InitGenTLStatics();
