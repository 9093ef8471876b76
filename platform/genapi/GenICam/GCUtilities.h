// Small helpers of the GenICam base layer.
#pragma once

#include "GenICam/GCString.h"

#include <cstdlib>

namespace GenICam {

// False, with the value left alone, when the variable is not set.
inline bool GetValueOfEnvironmentVariable(const gcstring& name, gcstring& value) {
    const char* text = std::getenv(name.c_str());
    if (!text)
        return false;
    value = text;
    return true;
}

}  // namespace GenICam
