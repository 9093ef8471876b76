// The code and text the calling thread's last failure stored, as GCGetLastError would
// hand them to a consumer.
#pragma once

#include "api/LastError.h"

#include <cstdint>
#include <string>
#include <utility>

namespace test_support {

inline std::pair<int32_t, std::string> LastError() {
    GC_ERROR code = 0;
    char text[1024] = {};
    size_t size = sizeof text;
    CopyLastError(&code, text, &size);
    return {code, text};
}

}  // namespace test_support
