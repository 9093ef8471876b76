// Names of the library's threads as tools such as top and gdb show them.
#pragma once

namespace GxImp {
namespace Posix {

// Names the calling thread (the system keeps 15 characters). The main thread keeps its
// name: it is the program's, and renaming it would rename the process.
void SetCurrentThreadName(const char* name);

}  // namespace Posix
}  // namespace GxImp
