// Version texts come from the camera (its firmware version and the host version it
// requires): any bytes must parse without a crash, and the parses must agree with
// each other.
#include "version/VersionNumber.h"

#include <cstddef>
#include <cstdint>
#include <string>

using ProducerHost::VersionNumber;

namespace {
void check(bool condition) {
    if (!condition)
        __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const VersionNumber strict(text);
    if (strict.isValid()) {
        // The canonical text parses back to the same version and prints the same.
        const VersionNumber again(strict.text());
        check(again.isValid() && again == strict && again.text() == strict.text());
        check(strict.compare(again) == 0 && !(strict < again) && !(strict != again));
    } else {
        check(strict.text() == "0.0.0.0");
        const VersionNumber zero(0, 0);
        check(!(strict == zero) && !(strict != zero) && !(strict < zero) && !(strict >= zero));
    }

    std::string prefix;
    std::string suffix;
    const VersionNumber found(text, &prefix, &suffix);
    if (found.isValid()) {
        check(prefix.size() + suffix.size() < text.size());
        check(text.compare(0, prefix.size(), prefix) == 0);
        check(text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0);
        const std::string middle = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
        check(VersionNumber(middle) == found);
    }
    // A whole version text is found as itself.
    if (strict.isValid())
        check(found == strict && prefix.empty() && suffix.empty());
    return 0;
}
