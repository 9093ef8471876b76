// The camera suite's version.
#pragma once

#include <cstdint>

namespace Veldo {

// Writes major, minor, subminor and build through the pointers that are not null.
void GetVeldoVersion(uint32_t* major, uint32_t* minor, uint32_t* subMinor, uint32_t* build);
const char* GetVeldoVersionString();

}  // namespace Veldo
