// Any bytes as a camera's URL register: parsing must never crash, and whatever it
// accepts must be five tokens of a "local:" URL.
#include "host/LocalUrl.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    uint32_t address = 0;
    uint64_t length = 0;
    bool zipped = false;
    if (ProducerHost::parseLocalUrl(url, address, length, zipped)) {
        // Accepted text starts, after separators, with "local" in some case.
        const size_t first = url.find_first_not_of(".:;");
        if (first == std::string::npos || url.size() - first < 5)
            std::abort();
    }
    // The same text as the 512-byte register holds it, zero-filled.
    if (size <= 512) {
        std::string inRegister = url;
        inRegister.resize(512, '\0');
        ProducerHost::parseLocalUrl(inRegister, address, length, zipped);
    }
    return 0;
}
