// The small texts of a feature dump: indentation, the names of interface types, access
// modes and visibilities, numbers, and the selector part of a feature's block name.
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

// A selector set's text with every "[" and "]" removed and every "=" turned into "_":
// "[GainSelector=All]" gives "GainSelector_All".
std::string CleanSelectorText(std::string text);

}  // namespace FeatureDumper
