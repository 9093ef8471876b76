// A one-line description of the machine: distribution name and version, then kernel name,
// release and architecture.
#pragma once

#include <string>

namespace Veldo {

// True when the kernel part was determined; the distribution falls back on "Some Linux".
bool GetOsDescription(std::string& text);
// Runs a fixed command through the shell into a private temporary file; true when it ran,
// exited with 0 and printed something (one trailing line feed removed).
bool RunShellCommand(const char* command, std::string& output);
// True when the file could be opened; the content is then the whole file.
bool ReadFileToString(const char* path, std::string& content);

}  // namespace Veldo
