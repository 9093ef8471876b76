// Whether a debugger is attached, so that time-outs can be made long enough to step
// through code without the camera dropping the connection.
#pragma once

#include <string>

namespace GxImp {
namespace Posix {

constexpr const char* kProcessStatusPath = "/proc/self/status";

bool IsDebuggerAttached(const std::string& statusPath = kProcessStatusPath);

// The answer for the text of a status file: a TracerPid that starts with a digit 1 to 9.
bool StatusShowsTracer(const std::string& statusText);

}  // namespace Posix
}  // namespace GxImp
