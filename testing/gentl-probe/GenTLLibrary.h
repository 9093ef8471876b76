// A producer file loaded with dlopen and every GenTL function bound by name.
#pragma once

#include <gentl/GenTL.h>

#include <memory>
#include <string>
#include <vector>

namespace gentl_probe {

struct GenTLFunctions {
#define GENTL_PROBE_DECLARE(name) P##name name = nullptr;
    GENTL_FOR_EACH_FUNCTION(GENTL_PROBE_DECLARE)
#undef GENTL_PROBE_DECLARE
};

class GenTLLibrary {
public:
    // Throws std::runtime_error naming the file, or every function the file lacks.
    explicit GenTLLibrary(const std::string& path);

    const GenTLFunctions& operator*() const { return functions_; }
    const GenTLFunctions* operator->() const { return &functions_; }

private:
    struct Closer {
        void operator()(void* handle) const;
    };
    std::unique_ptr<void, Closer> handle_;
    GenTLFunctions functions_;
};

}  // namespace gentl_probe
