#include "api/LibraryState.h"

#include "api/LastError.h"

#include "framework/SystemInfo.h"

std::atomic<bool> g_libInitialised{false};
bool g_noErrorPrimed = false;
std::atomic<GenTLHandle> g_tlHandle{0};
// Constant-initialised, so it is usable before this file's dynamic initialisation; its
// destructor releases the system information when the library is unloaded.
std::shared_ptr<CDefaultSystemInfo> g_systemInfo;

void InitGenTLStatics() {
    g_noErrorPrimed = false;
    SetLastError(GC_ERR_NOT_INITIALIZED);
}
