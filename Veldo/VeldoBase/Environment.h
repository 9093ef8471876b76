// Reading environment variables and expanding "$(NAME)" and "%NAME%" references in texts,
// for GenICam texts and standard strings alike.
#pragma once

#include <GenICam/GCString.h>

#include <cstdint>
#include <string>

namespace Veldo {

// False, output unchanged, for an empty name or an unset variable.
bool GetEnvironmentVariable(const char* name, GenICam::gcstring& value);
bool GetEnvironmentVariable(const char* name, std::string& value);

// Expands in place. Texts of three or more characters: the number of references met, set or
// not. Shorter texts: 1 when a lone '%' was doubled, else 0. -1, text unchanged, when a
// standard exception interrupted the expansion.
int32_t ExpandEnvironmentVariables(GenICam::gcstring& text);
int32_t ExpandEnvironmentVariables(std::string& text);

}  // namespace Veldo
