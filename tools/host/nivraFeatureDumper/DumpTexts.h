// The small texts of a feature dump: indentation, the names of interface types, access
// modes and visibilities, numbers, quoted error texts, and the selector part of a
// feature's block name.
#pragma once

#include <GenApi/Types.h>

#include <string>

namespace FeatureDumper {

// One space per unit of depth; nothing for a depth below 1.
std::string Indentation(int depth);

// "IInteger", "ICategory", ...; "IBase" for a type this list does not know.
const char* InterfaceTypeText(GenApi::EInterfaceType type);
// "RW", "NI", ...; empty for a value beyond the two internal ones.
const char* AccessModeText(GenApi::EAccessMode mode);
// "Beginner" .. "Invisible", else "_UndefinedVisibility".
const char* VisibilityText(GenApi::EVisibility visibility);

// A float as a default-formatted standard stream writes it: six significant digits,
// trailing zeros dropped, exponent form for very large or small magnitudes.
std::string FloatText(double value);

// A text as a YAML reader takes it between double quotes, quotes included: backslash and
// double quote escaped, line breaks and the other characters YAML does not allow as they
// are (controls, DEL, the C1 controls, U+2028, U+2029, U+FFFE, U+FFFF) as escapes, a byte
// that is not part of UTF-8 as \xHH. For texts the dump makes itself, such as its errors;
// the node map's texts are written as they come.
std::string YamlDoubleQuoted(const std::string& text);

// A selector set's text with every "[" and "]" removed and every "=" turned into "_":
// "[GainSelector=All]" gives "GainSelector_All".
std::string CleanSelectorText(std::string text);

}  // namespace FeatureDumper
