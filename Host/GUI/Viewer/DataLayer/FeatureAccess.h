// Reads and writes of single camera features by name, as the feature files need them: a
// missing feature, one of another kind or one without the access asked for is an answer
// (no value, false), not an exception. Exceptions of the node itself pass through.
// Reads take the cached value without verification; writes verify.
#pragma once

#include <GenApi/Interfaces.h>

#include <cstdint>
#include <optional>

namespace FeatureAccess {

// The wanted value moved into [minimum, maximum] and onto the nearest step of `increment`
// from the minimum (a tie rounds up, unless that passes the maximum).
int64_t correctedInteger(int64_t minimum, int64_t maximum, int64_t increment, int64_t wanted);

// The value of a readable integer or boolean feature.
std::optional<int64_t> readInteger(GenApi::INodeMap* nodeMap, const char* name);
std::optional<bool> readBoolean(GenApi::INodeMap* nodeMap, const char* name);

// The value of a readable enumeration or string feature as text; "Off" for anything else.
GenICam::gcstring readText(GenApi::INodeMap* nodeMap, const char* name);
// An enumeration takes the text when it is writable and has an available entry of that
// name; a string takes any text. False for anything else.
bool writeText(GenApi::INodeMap* nodeMap, const char* name, const GenICam::gcstring& text);

// False when the feature is not a writable node of that kind.
bool writeCorrectedInteger(GenApi::INodeMap* nodeMap, const char* name, int64_t value);
bool writeBoolean(GenApi::INodeMap* nodeMap, const char* name, bool value);
bool execute(GenApi::INodeMap* nodeMap, const char* name);

}  // namespace FeatureAccess
