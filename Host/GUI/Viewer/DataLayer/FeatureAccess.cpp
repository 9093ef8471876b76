/*
 * Looks up camera features by name and wraps each in a GenApi pointer of the kind the caller
 * expects, so a missing node or one of another kind yields no value or false. Reads call
 * GetValue(false, false), taking the cached value unverified, while writes pass true to verify.
 * Integer writes go through correctedInteger first, so the value the device gets always fits its
 * current limits and step.
 */
#include "FeatureAccess.h"

#include <GenApi/Pointer.h>

namespace FeatureAccess {

using namespace GenApi;

int64_t correctedInteger(int64_t minimum, int64_t maximum, int64_t increment, int64_t wanted)
{
    if (wanted < minimum)
        return minimum;
    if (wanted > maximum)
        return maximum;
    // An increment of 0 or less is taken as no step rule, so any value inside the limits is
    // returned unchanged.
    if (increment <= 1)
        return wanted;
    // Unsigned: the distance from the minimum may not fit a signed 64-bit value.
    const uint64_t step = static_cast<uint64_t>(increment);
    const uint64_t remainder = (static_cast<uint64_t>(wanted) - static_cast<uint64_t>(minimum)) % step;
    if (remainder == 0)
        return wanted;
    const int64_t below = wanted - static_cast<int64_t>(remainder);
    // Strictly less rounds down, so a tie goes up: minimum 0, increment 4, wanted 6 gives
    // remainder 2, and the result is 8 when the maximum allows it.
    if (remainder < step - remainder)
        return below;
    // Rounding up must not leave the range the device accepts.
    if (static_cast<uint64_t>(maximum) - static_cast<uint64_t>(below) < step)
        return below;
    // Example with minimum 0, maximum 10, increment 4: wanted 7 has remainder 3 and below 4, and
    // becomes 8. Wanted 10 ties between 8 and 12, but 12 passes 10, so the result is 8.
    return static_cast<int64_t>(static_cast<uint64_t>(below) + step);
}

std::optional<int64_t> readInteger(INodeMap* nodeMap, const char* name)
{
    CIntegerPtr node(nodeMap->GetNode(name));
    if (!IsReadable(node))
        return std::nullopt;
    return node->GetValue(false, false);
}

std::optional<bool> readBoolean(INodeMap* nodeMap, const char* name)
{
    CBooleanPtr node(nodeMap->GetNode(name));
    if (!IsReadable(node))
        return std::nullopt;
    return node->GetValue(false, false);
}

GenICam::gcstring readText(INodeMap* nodeMap, const char* name)
{
    INode* node = nodeMap->GetNode(name);
    // An enumeration reports the symbolic name of its current entry, not its integer value.
    if (CEnumerationPtr enumeration{node}; IsReadable(enumeration))
        return enumeration->ToString(false, false);
    if (CStringPtr string{node}; IsReadable(string))
        return string->GetValue(false, false);
    return "Off";
}

bool writeText(INodeMap* nodeMap, const char* name, const GenICam::gcstring& text)
{
    INode* node = nodeMap->GetNode(name);
    if (CEnumerationPtr enumeration{node}) {
        // The entry must exist and be available, so text that names no entry gives false instead
        // of reaching FromString.
        if (!IsWritable(enumeration) || !IsAvailable(enumeration->GetEntryByName(text)))
            return false;
        enumeration->FromString(text, true);
        return true;
    }
    if (CStringPtr string{node}) {
        string->SetValue(text, true);
        return true;
    }
    return false;
}

bool writeCorrectedInteger(INodeMap* nodeMap, const char* name, int64_t value)
{
    CIntegerPtr node(nodeMap->GetNode(name));
    if (!IsWritable(node))
        return false;
    // Minimum, maximum and increment are read from the node at the moment of the write, so the
    // value written can differ from the one passed; true only means that a write was made.
    node->SetValue(correctedInteger(node->GetMin(), node->GetMax(), node->GetInc(), value), true);
    return true;
}

bool writeBoolean(INodeMap* nodeMap, const char* name, bool value)
{
    CBooleanPtr node(nodeMap->GetNode(name));
    if (!IsWritable(node))
        return false;
    node->SetValue(value, true);
    return true;
}

bool execute(INodeMap* nodeMap, const char* name)
{
    CCommandPtr node(nodeMap->GetNode(name));
    if (!IsWritable(node))
        return false;
    // Execute(true) verifies the command; IsDone is not polled, so the call returns without
    // waiting for the device to finish.
    node->Execute(true);
    return true;
}

}  // namespace FeatureAccess
