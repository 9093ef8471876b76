// A producer file that exports the 64 GenTL names and does nothing: GCInitLib answers
// -1004 (GC_ERR_RESOURCE_IN_USE), everything else -1003. One build hides
// DSGetBufferSegmentInfo through its version script, to be refused for it.
#include <gentl/GenTL.h>

#include <cstring>

namespace {
GC_ERROR FakeResult(const char* name) {
    return std::strcmp(name, "GCInitLib") == 0 ? GC_ERR_RESOURCE_IN_USE : GC_ERR_NOT_IMPLEMENTED;
}
}  // namespace

// Each function has a C++ name of its own and the GenTL name as its symbol; only
// GCInitLib and GCCloseLib are ever called, both without arguments.
#define FAKE_PRODUCER_FUNCTION(name)                                    \
    extern "C" GC_API GC_ERROR Fake##name() __asm__(#name);             \
    extern "C" GC_API GC_ERROR Fake##name() { return FakeResult(#name); }
GENTL_FOR_EACH_FUNCTION(FAKE_PRODUCER_FUNCTION)
