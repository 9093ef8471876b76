// The "local:" URL by which a GigE Vision camera names its GenApi document in its own
// register space: "local:" [slashes] file "." extension ";" address ";" length, both
// numbers in hexadecimal.
#pragma once

#include <cstdint>
#include <string>

namespace ProducerHost {

// Splits `url` at every '.', ':' and ';' (empty pieces dropped) and accepts exactly five
// pieces: "local" in any case, the file name, its extension, the address and the length.
// On success writes the low 32 bits of the address, the length and whether the extension
// is "zip" in any case, and returns true. `zipped` is written before the numbers are
// parsed, and `address` may be written although the length is refused.
bool parseLocalUrl(const std::string& url, uint32_t& address, uint64_t& length, bool& zipped) noexcept;

}  // namespace ProducerHost
