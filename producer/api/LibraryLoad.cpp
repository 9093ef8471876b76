// What runs when the producer is loaded, before any exported function can be called.
// One initialiser, so that the trace settings are known before the C API state is set up.
#include "api/GenTLTrace.h"
#include "api/LibraryState.h"

namespace {

struct LibraryLoad {
    LibraryLoad() {
        InitTraceSettings();
        InitGenTLStatics();
    }
};

const LibraryLoad g_libraryLoad;

}  // namespace
