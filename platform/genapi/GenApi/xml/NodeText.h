// What the document loader reads from elements and from the nodes it has built: element
// texts and their numbers and names, any number-like node's value and limits, and the
// evaluation depth that turns a cycle of references into an error.
#pragma once

#include "GenApi/Interfaces.h"

#include <tinyxml2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace GenApi {
namespace xml {

using tinyxml2::XMLElement;

// The text of the first child of that name, or the fallback.
std::string Text(const XMLElement* element, const char* child, const std::string& fallback = std::string());
// The texts of every child of that name, in order.
std::vector<std::string> Texts(const XMLElement* element, const char* child);
// Decimal or "0x" hexadecimal, surrounding white space allowed; throws InvalidArgumentException
// naming the node.
int64_t ParseIntegerText(const std::string& text, const gcstring& node);
// A number in any of the forms above, a floating-point text, or "INF"/"-INF".
double ParseFloatText(const std::string& text, const gcstring& node);
EAccessMode ParseAccess(const std::string& text, EAccessMode fallback);
EVisibility ParseVisibility(const std::string& text);
ERepresentation ParseRepresentation(const std::string& text, ERepresentation fallback);
EDisplayNotation ParseDisplayNotation(const std::string& text);
ECachingMode ParseCachingMode(const std::string& text);

// Any number-like node's value (an enumeration's integer, a boolean's 0 or 1).
double ReadNumber(INode* node);
int64_t ReadInteger(INode* node);
void WriteNumber(INode* node, double value);
void WriteInteger(INode* node, int64_t value);

enum class Limit { Min, Max, Inc };
// A number node's limit as an integer (a float's rounded inwards and saturated); false when
// the node has none (an increment of a float without one, a node that is no number).
bool IntegerLimitOf(INode* node, Limit limit, int64_t& value);
bool FloatLimitOf(INode* node, Limit limit, double& value);

// Evaluation depth per thread: a chain of references deeper than this is a cycle.
class DepthGuard {
public:
    explicit DepthGuard(const gcstring& name);
    ~DepthGuard();
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

}  // namespace xml
}  // namespace GenApi
