// Whether the connection-guard program may be run. The library runs it with the rights of
// the host application; a program that someone else could have replaced must not be run.
#pragma once

#include <string>

namespace GxImp {

// True for a regular file owned by root or by the effective user that others cannot write.
// Otherwise false with `reason` saying why.
bool IsTrustedGuardProgram(const std::string& path, std::string& reason);

}  // namespace GxImp
