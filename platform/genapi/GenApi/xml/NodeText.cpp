/*
 * Turns element texts into numbers, names and enum values, and reads or writes any number-like
 * node through whichever GenApi interface it implements. Every parser trims surrounding white
 * space and maps an unknown name to a fallback, never to an error. Integer and enumeration nodes
 * are read and written as int64 directly, and other kinds go through double. DepthGuard keeps a
 * per-thread count of nested evaluations, so a chain of references that comes back to itself ends
 * in an exception rather than endless recursion.
 */
#include "GenApi/xml/NodeText.h"

#include "GenApi/impl/TextConversion.h"
#include "GenICam/GCException.h"

#include <cfloat>
#include <cmath>
#include <map>

namespace GenApi {
namespace xml {
namespace {

// The deepest chain of nested reads or writes through DepthGuard; the next level (65) throws.
constexpr int kMaxEvaluationDepth = 64;
// thread_local, so evaluations on different threads each have their own depth and do not trip each
// other's limit.
thread_local int evaluationDepth = 0;

std::string Trimmed(const std::string& text) {
    std::string trimmed = text;
    // On text that is all white space, find_first_not_of gives npos and the whole string is
    // erased; the next line then erases from npos + 1, which wraps to 0, on an empty string.
    trimmed.erase(0, trimmed.find_first_not_of(" \t\r\n"));
    trimmed.erase(trimmed.find_last_not_of(" \t\r\n") + 1);
    return trimmed;
}

// The nearest integer inside [min, max] of the double, saturated at the 64-bit range.
int64_t Saturated(double value, bool roundUp) {
    // NaN has no nearest integer and maps to 0.
    if (std::isnan(value))
        return 0;
    // A minimum is rounded up and a maximum down, so the limit stays inside the float's range: a
    // min of -0.5 gives 0, a max of 10.7 gives 10.
    const double rounded = roundUp ? std::ceil(value) : std::floor(value);
    // These range checks come before the cast, because converting a double outside int64's range
    // is undefined behaviour.
    if (rounded <= -9.2233720368547758e18)
        return INT64_MIN;
    if (rounded >= 9.2233720368547758e18)
        return INT64_MAX;
    return static_cast<int64_t>(rounded);
}

}  // namespace

DepthGuard::DepthGuard(const gcstring& name) {
    // The counter is put back before throwing, because a constructor that throws never runs its
    // destructor.
    if (++evaluationDepth > kMaxEvaluationDepth) {
        --evaluationDepth;
        GENICAM_THROW(RuntimeException, "Node '%s' refers to itself through a cycle.", name.c_str());
    }
}

DepthGuard::~DepthGuard() { --evaluationDepth; }

std::string Text(const XMLElement* element, const char* child, const std::string& fallback) {
    const XMLElement* found = element->FirstChildElement(child);
    // A missing child, or one with no text, gives the fallback.
    return found && found->GetText() ? Trimmed(found->GetText()) : fallback;
}

std::vector<std::string> Texts(const XMLElement* element, const char* child) {
    std::vector<std::string> values;
    // Children without text are skipped, so the result can be shorter than the number of matching
    // children.
    for (const XMLElement* e = element->FirstChildElement(child); e; e = e->NextSiblingElement(child))
        if (e->GetText())
            values.push_back(Trimmed(e->GetText()));
    return values;
}

int64_t ParseIntegerText(const std::string& text, const gcstring& node) {
    const auto value = text::ParseInteger(Trimmed(text));
    if (!value)
        GENICAM_THROW(InvalidArgumentException, "Node '%s': '%s' is no integer.", node.c_str(), text.c_str());
    return *value;
}

double ParseFloatText(const std::string& text, const gcstring& node) {
    const std::string trimmed = Trimmed(text);
    // The keywords match exactly and are case-sensitive.
    if (trimmed == "INF" || trimmed == "+INF")
        return HUGE_VAL;
    if (trimmed == "-INF")
        return -HUGE_VAL;
    // Integer forms are tried first, so hexadecimal such as "0x10" reads as 16.
    const auto integer = text::ParseInteger(trimmed);
    if (integer)
        return static_cast<double>(*integer);
    const auto value = text::ParseFloat(trimmed);
    if (!value)
        GENICAM_THROW(InvalidArgumentException, "Node '%s': '%s' is no number.", node.c_str(), text.c_str());
    return *value;
}

EAccessMode ParseAccess(const std::string& text, EAccessMode fallback) {
    // Exact, case-sensitive names; anything else, empty text included, gives the caller's
    // fallback.
    static const std::map<std::string, EAccessMode> kNames{{"RO", RO}, {"WO", WO}, {"RW", RW}, {"NA", NA}, {"NI", NI}};
    const auto found = kNames.find(text);
    return found == kNames.end() ? fallback : found->second;
}

EVisibility ParseVisibility(const std::string& text) {
    static const std::map<std::string, EVisibility> kNames{{"Expert", Expert}, {"Guru", Guru}, {"Invisible", Invisible}};
    const auto found = kNames.find(text);
    // An unknown or empty name, "Beginner" included, gives Beginner.
    return found == kNames.end() ? Beginner : found->second;
}

ERepresentation ParseRepresentation(const std::string& text, ERepresentation fallback) {
    static const std::map<std::string, ERepresentation> kNames{
        {"Linear", Linear},         {"Logarithmic", Logarithmic}, {"Boolean", Boolean},
        {"PureNumber", PureNumber}, {"HexNumber", HexNumber},     {"IPV4Address", IPV4Address},
        {"MACAddress", MACAddress}};
    const auto found = kNames.find(text);
    return found == kNames.end() ? fallback : found->second;
}

EDisplayNotation ParseDisplayNotation(const std::string& text) {
    if (text == "Fixed")
        return fnFixed;
    if (text == "Scientific")
        return fnScientific;
    return fnAutomatic;
}

ECachingMode ParseCachingMode(const std::string& text) {
    if (text == "NoCache")
        return NoCache;
    if (text == "WriteAround")
        return WriteAround;
    return WriteThrough;  // the schema's default
}

double ReadNumber(INode* node) {
    // The casts are tried in this order, so a node implementing more than one of these interfaces
    // answers through the first that matches.
    if (auto* i = dynamic_cast<IInteger*>(node))
        return static_cast<double>(i->GetValue());
    if (auto* f = dynamic_cast<IFloat*>(node))
        return f->GetValue();
    if (auto* e = dynamic_cast<IEnumeration*>(node))
        return static_cast<double>(e->GetIntValue());
    if (auto* b = dynamic_cast<IBoolean*>(node))
        return b->GetValue() ? 1 : 0;
    if (auto* entry = dynamic_cast<IEnumEntry*>(node))
        return static_cast<double>(entry->GetValue());
    GENICAM_THROW(InvalidArgumentException, "Node '%s' has no numeric value.", node->GetName().c_str());
}

int64_t ReadInteger(INode* node) {
    // Integers and enumerations are read as int64 directly, so large values keep full precision
    // instead of passing through a double.
    if (auto* i = dynamic_cast<IInteger*>(node))
        return i->GetValue();
    if (auto* e = dynamic_cast<IEnumeration*>(node))
        return e->GetIntValue();
    // Other kinds are rounded to nearest with halves away from zero: 2.5 gives 3, and -2.5 gives
    // -3.
    return static_cast<int64_t>(std::llround(ReadNumber(node)));
}

void WriteNumber(INode* node, double value) {
    if (auto* i = dynamic_cast<IInteger*>(node))
        return i->SetValue(static_cast<int64_t>(std::llround(value)), false);
    if (auto* f = dynamic_cast<IFloat*>(node))
        return f->SetValue(value, false);
    if (auto* e = dynamic_cast<IEnumeration*>(node))
        return e->SetIntValue(static_cast<int64_t>(std::llround(value)), false);
    // Any nonzero value is true, 0.5 included.
    if (auto* b = dynamic_cast<IBoolean*>(node))
        return b->SetValue(value != 0, false);
    GENICAM_THROW(InvalidArgumentException, "Node '%s' cannot take a number.", node->GetName().c_str());
}

void WriteInteger(INode* node, int64_t value) {
    if (auto* i = dynamic_cast<IInteger*>(node))
        return i->SetValue(value, false);
    if (auto* e = dynamic_cast<IEnumeration*>(node))
        return e->SetIntValue(value, false);
    // Kinds without an int64 setter get the value as a double.
    WriteNumber(node, static_cast<double>(value));
}

bool IntegerLimitOf(INode* node, Limit limit, int64_t& value) {
    if (auto* i = dynamic_cast<IInteger*>(node)) {
        value = limit == Limit::Min ? i->GetMin() : limit == Limit::Max ? i->GetMax() : i->GetInc();
        return true;
    }
    if (auto* f = dynamic_cast<IFloat*>(node)) {
        // The float interface is not asked for an increment here, so a float never yields an
        // integer increment; value is left untouched.
        if (limit == Limit::Inc)
            return false;
        // Rounding inwards keeps the integer range inside the float's range.
        value = limit == Limit::Min ? Saturated(f->GetMin(), true) : Saturated(f->GetMax(), false);
        return true;
    }
    return false;
}

bool FloatLimitOf(INode* node, Limit limit, double& value) {
    if (auto* f = dynamic_cast<IFloat*>(node)) {
        // Only a float that reports an increment gives one.
        if (limit == Limit::Inc && !f->HasInc())
            return false;
        value = limit == Limit::Min ? f->GetMin() : limit == Limit::Max ? f->GetMax() : f->GetInc();
        return true;
    }
    int64_t integer = 0;
    // Integer nodes fall through to IntegerLimitOf and their limits are widened to double; any
    // other kind gives false.
    if (!IntegerLimitOf(node, limit, integer))
        return false;
    value = static_cast<double>(integer);
    return true;
}

}  // namespace xml
}  // namespace GenApi
