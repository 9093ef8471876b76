/*
 * Loads a GenTL producer with dlopen and binds every function named by GENTL_FOR_EACH_FUNCTION
 * through dlsym into one table of pointers. If the constructor throws after the load, handle_ is
 * already built, so Closer still runs dlclose.
 */
#include "GenTLLibrary.h"

#include <dlfcn.h>
#include <stdexcept>

namespace gentl_probe {

void GenTLLibrary::Closer::operator()(void* handle) const {
    if (handle)
        ::dlclose(handle);
}

// RTLD_NOW resolves all of the producer's own symbols at load, so an unresolvable one fails here
// and not at a later call.
GenTLLibrary::GenTLLibrary(const std::string& path) : handle_(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) {
        const char* reason = ::dlerror();
        throw std::runtime_error("cannot load " + path + ": " + (reason ? reason : "unknown reason"));
    }
    std::string missing;
// All missing names are gathered before the throw, so one message lists them, as in "GCInitLib,
// TLOpen".
#define GENTL_PROBE_BIND(name)                                                            \
    functions_.name = reinterpret_cast<P##name>(::dlsym(handle_.get(), #name));          \
    if (!functions_.name)                                                                 \
        missing += missing.empty() ? #name : ", " #name;
    GENTL_FOR_EACH_FUNCTION(GENTL_PROBE_BIND)
#undef GENTL_PROBE_BIND
    if (!missing.empty())
        throw std::runtime_error(path + " lacks the GenTL function(s) " + missing);
}

}  // namespace gentl_probe
