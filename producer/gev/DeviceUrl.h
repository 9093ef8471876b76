// The location of a camera's own GenApi document, as its first URL register names it:
// "local:<file name>;<address>;<length>", scheme in any letter case, address and length
// in hexadecimal, optionally followed by a "?SchemaVersion=..." query.
#pragma once

#include <cstdint>
#include <string>

namespace Gev {

struct DeviceUrl {
    std::string fileName;   // as the camera names it, with any leading slashes
    std::string extension;  // from the file name's last "." on, dot included
    uint32_t address = 0;
    uint32_t length = 0;
};

// False when the text is no local URL of that form.
bool ParseDeviceUrl(const std::string& text, DeviceUrl& url);

}  // namespace Gev
