/*
 * Reports the suite's version, both as four numbers written through optional pointers and as one
 * dotted text that spells the same four constants in order.
 */
#include "Version.h"

namespace Veldo {
namespace {
constexpr uint32_t kMajor = 8;
constexpr uint32_t kMinor = 0;
constexpr uint32_t kSubMinor = 0;
constexpr uint32_t kBuild = 65432;
}  // namespace

void GetVeldoVersion(uint32_t* major, uint32_t* minor, uint32_t* subMinor, uint32_t* build) {
    if (major)
        *major = kMajor;
    if (minor)
        *minor = kMinor;
    if (subMinor)
        *subMinor = kSubMinor;
    if (build)
        *build = kBuild;
}

const char* GetVeldoVersionString() { return "8.0.0.65432"; }

}  // namespace Veldo
