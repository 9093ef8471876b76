// Text forms of node values: what ToString writes FromString reads back.
#pragma once

#include "GenICam/GCString.h"

#include <cstdint>
#include <optional>
#include <string>

namespace GenApi {
namespace text {

// Decimal with an optional sign, or hexadecimal with "0x"; the whole text must be a number.
std::optional<int64_t> ParseInteger(const std::string& text);
// The whole text must be a number.
std::optional<double> ParseFloat(const std::string& text);
// "1"/"0", "true"/"false" in any case.
std::optional<bool> ParseBoolean(const std::string& text);
// The shortest text that reads back as the same double.
std::string FormatFloat(double value);
// Two hexadecimal digits per byte.
std::string FormatBytes(const uint8_t* bytes, size_t length);
std::optional<std::string> ParseBytes(const std::string& text);

}  // namespace text
}  // namespace GenApi
