// What runs when the producer is loaded, before any exported function can be called.
#include "api/GenTLTrace.h"

namespace {

struct LibraryLoad {
    LibraryLoad() { InitTraceSettings(); }
};

const LibraryLoad g_libraryLoad;

}  // namespace
