// Small system files that hold one number on their first line (sysfs, procfs).
#pragma once

#include <cstdint>
#include <string>

namespace GxImp {

enum class NumberParse { Ok, NoNumber, OutOfRange };

// Reads the first line of a file; false when it cannot be opened or read.
bool ReadFirstLine(const std::string& path, std::string* line);

// Decimal integer with leading white space and an optional sign; what follows the digits
// is ignored, as the kernel's files end in a newline.
NumberParse ParseLeadingInteger(const std::string& text, int64_t minimum, int64_t maximum, int64_t* value);

}  // namespace GxImp
