// Built like the producer: C++, -fvisibility=hidden, definitions without any
// export decoration. Only the header's declarations can make these reachable.
#include <gentl/GenTL.h>

GC_ERROR GCInitLib(void) { return 4242; }
GC_ERROR EventKill(EVENT_HANDLE hEvent) { return hEvent == nullptr ? GC_ERR_INVALID_HANDLE : GC_ERR_SUCCESS; }

extern "C" int gentlProbeHiddenHelper() { return 1; }
