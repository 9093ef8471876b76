// How the loader reads the nodes that compute their value by a formula: SwissKnife and
// IntSwissKnife, Converter and IntConverter, and the swiss knives that compute a register's
// address.
#include "GenApi/xml/Loader.h"

#include "GenApi/impl/NumberNodes.h"
#include "GenApi/impl/TextConversion.h"
#include "GenApi/xml/Formula.h"
#include "GenICam/GCException.h"

#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

namespace GenApi {
namespace xml {
namespace {

// A limit evaluated through a formula may divide by zero or leave the number range: it
// then spans as far as the node's kind allows.
double FiniteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// The value is rounded to the nearest integer, with halves going away from zero, so 3.5 gives 4.
// Non-finite values and values at or beyond ±2^63 give the fallback.
int64_t IntegerOr(double value, int64_t fallback) {
    if (!std::isfinite(value) || value <= -9.2233720368547758e18 || value >= 9.2233720368547758e18)
        return fallback;
    return static_cast<int64_t>(std::llround(value));
}

// The parse error is rethrown with the node name in front and the parser's reason after it.
std::shared_ptr<Formula> Parse(const gcstring& name, const std::string& text) {
    try {
        return std::make_shared<Formula>(text);
    } catch (const GenICam::GenericException& e) {
        GENICAM_THROW(InvalidArgumentException, "Node '%s': %s", name.c_str(), e.GetDescription());
    }
}

// Integer text keeps its exact value, which a double could lose near 2^63. Other text is truncated
// toward zero, so "2.7" gives 2. Null text counts as "0". The float reading is always done first.
int64_t ParseIntegerOrTruncate(const char* text, const gcstring& name) {
    const double value = ParseFloatText(text ? text : "0", name);
    const auto integer = text::ParseInteger(text ? text : "0");
    return integer ? *integer : static_cast<int64_t>(std::trunc(value));
}

}  // namespace

// A formula of the element, with its pVariable, Constant and Expression children and the
// extra variables given; parse errors name the node and keep the reason.
std::function<double()> Loader::FormulaOf(CNodeBase& node, const XMLElement* e, const char* child,
                                          std::map<std::string, std::function<double()>> extra) {
    // A missing or empty child throws. Names are filled in a fixed order: extra first, then
    // pVariable, Constant and Expression, and a later entry with the same name replaces an earlier
    // one.
    const gcstring name = node.GetName();
    const std::string text = Text(e, child);
    if (text.empty())
        GENICAM_THROW(InvalidArgumentException, "Node '%s' has no %s.", name.c_str(), child);
    auto formula = Parse(name, text);
    auto variables = std::make_shared<std::map<std::string, std::function<double()>>>(std::move(extra));
    for (const XMLElement* v = e->FirstChildElement("pVariable"); v; v = v->NextSiblingElement("pVariable")) {
        const char* variable = v->Attribute("Name");
        if (!variable || !v->GetText())
            continue;
        // Link records the reference from this node. The value is read again through ReadNumber at
        // every evaluation.
        INode* target = &Link(node, "pVariable", v->GetText(), LinkKind::Value, gcstring("Name=") + variable);
        (*variables)[variable] = [target] { return ReadNumber(target); };
    }
    for (const XMLElement* c = e->FirstChildElement("Constant"); c; c = c->NextSiblingElement("Constant"))
        if (const char* constant = c->Attribute("Name"))
            (*variables)[constant] = [value = ParseFloatText(c->GetText() ? c->GetText() : "0", name)] {
                return value;
            };
    for (const XMLElement* x = e->FirstChildElement("Expression"); x; x = x->NextSiblingElement("Expression"))
        if (const char* expression = x->Attribute("Name")) {
            auto inner = Parse(name, x->GetText() ? x->GetText() : "");
            (*variables)[expression] = [inner, variables, name] {
                DepthGuard guard(name);
                return inner->Evaluate([&](const std::string& v) {
                    const auto found = variables->find(v);
                    if (found == variables->end())
                        GENICAM_THROW(InvalidArgumentException, "Node '%s' uses unknown variable '%s'.",
                                      name.c_str(), v.c_str());
                    return found->second();
                });
            };
        }
    // Only the main formula's names are checked at load; a missing one throws naming both the node
    // and the variable.
    for (const auto& used : formula->Variables())
        if (!variables->count(used))
            GENICAM_THROW(InvalidArgumentException, "Node '%s' uses unknown variable '%s'.", name.c_str(),
                          used.c_str());
    // Each call re-reads every variable the formula reaches. at() cannot miss, because every name
    // was checked above.
    return [formula, variables, name] {
        DepthGuard guard(name);
        return formula->Evaluate([&](const std::string& v) { return variables->at(v)(); });
    };
}

// The same formula in 64-bit integer arithmetic, with variables read as integers.
std::function<int64_t()> Loader::IntegerFormulaOf(CNodeBase& node, const XMLElement* e, const char* child) {
    const gcstring name = node.GetName();
    // The float formula is built only to check the text and its names and to record the links, and
    // the result is discarded. The integer map then reuses the same names, with the targets that
    // call already resolved.
    FormulaOf(node, e, child);  // checks the formula and its variables, and records the links
    auto formula = Parse(name, Text(e, child));
    auto variables = std::make_shared<std::map<std::string, std::function<int64_t()>>>();
    for (const XMLElement* v = e->FirstChildElement("pVariable"); v; v = v->NextSiblingElement("pVariable"))
        if (const char* variable = v->Attribute("Name"); variable && v->GetText()) {
            INode* target = map_->FindNode(v->GetText());
            (*variables)[variable] = [target] { return ReadInteger(target); };
        }
    for (const XMLElement* c = e->FirstChildElement("Constant"); c; c = c->NextSiblingElement("Constant"))
        if (const char* constant = c->Attribute("Name"))
            (*variables)[constant] = [value = ParseIntegerOrTruncate(c->GetText(), name)] { return value; };
    for (const XMLElement* x = e->FirstChildElement("Expression"); x; x = x->NextSiblingElement("Expression"))
        if (const char* expression = x->Attribute("Name")) {
            auto inner = Parse(name, x->GetText() ? x->GetText() : "");
            (*variables)[expression] = [inner, variables, name] {
                DepthGuard guard(name);
                return inner->EvaluateInteger([&](const std::string& v) { return variables->at(v)(); });
            };
        }
    return [formula, variables, name] {
        DepthGuard guard(name);
        return formula->EvaluateInteger([&](const std::string& v) { return variables->at(v)(); });
    };
}

void Loader::WireSwissKnife(CNodeBase& base, const XMLElement* e, bool integer) {
    // A swiss knife has no writer. Integer limits start from the full int64 range, and access is
    // always read-only.
    if (integer) {
        auto& node = dynamic_cast<CIntegerNode&>(base);
        WireIntegerLimits(node, e, INT64_MIN, INT64_MAX, nullptr);
        node.SetSource({IntegerFormulaOf(node, e, "Formula"), nullptr});
    } else {
        auto& node = dynamic_cast<CFloatNode&>(base);
        WireFloatLimits(node, e, nullptr);
        node.SetSource({FormulaOf(node, e, "Formula"), nullptr});
    }
    WireAccess(base, e, [] { return RO; });
}

// FormulaFrom turns the pValue node's value (TO) into this node's; FormulaTo turns a value
// written here (FROM) into the pValue node's. The limits are FormulaFrom of the pValue
// node's limits, swapped where the formula falls.
void Loader::WireConverter(CNodeBase& base, const XMLElement* e, bool integer) {
    const gcstring name = base.GetName();
    // A converter needs a pValue. to lets limit computation feed a limit to FormulaFrom as TO in
    // place of the live value.
    INode* target = ValueTarget(base, e);
    if (!target)
        GENICAM_THROW(InvalidArgumentException, "Converter '%s' has no pValue.", name.c_str());
    auto to = std::make_shared<std::optional<double>>();  // TO as a limit, instead of the value
    const auto from = FormulaOf(base, e, "FormulaFrom",
                                {{"TO", [target, to] { return to->has_value() ? **to : ReadNumber(target); }}});
    // written holds the value being written, which FormulaTo reads as FROM. In FormulaTo, TO is
    // the pValue node's current value.
    auto written = std::make_shared<double>(0);
    const auto toFormula = FormulaOf(base, e, "FormulaTo",
                                     {{"FROM", [written] { return *written; }}, {"TO", [target] { return ReadNumber(target); }}});
    // FROM is stored before FormulaTo runs, so the formula sees the new value.
    auto write = [written, toFormula, target](double v) {
        *written = v;
        WriteNumber(target, toFormula());
    };
    // Both ends of the pValue node's range through FormulaFrom, ordered (which swaps them
    // where the formula falls, whatever Slope says). An end the pValue node leaves open
    // (its kind's whole range) stays open.
    auto limits = [target, to, from]() -> std::optional<std::pair<double, double>> {
        // For example, with FormulaFrom "-TO" and a pValue range of 0 to 10, atLow is 0 and atHigh
        // is -10, giving -10 to 0. A missing limit or a formula that throws gives nullopt, which
        // means the node's full range. to is reset on both paths so later value reads use the live
        // node.
        double low = 0;
        double high = 0;
        if (!FloatLimitOf(target, Limit::Min, low) || !FloatLimitOf(target, Limit::Max, high))
            return std::nullopt;
        const bool integerTarget = dynamic_cast<IInteger*>(target) != nullptr;
        const bool openLow = integerTarget ? low <= static_cast<double>(INT64_MIN) : low <= -DBL_MAX;
        const bool openHigh = integerTarget ? high >= static_cast<double>(INT64_MAX) : high >= DBL_MAX;
        try {
            *to = low;
            const double atLow = from();
            *to = high;
            const double atHigh = from();
            to->reset();
            return std::make_pair(openLow ? -HUGE_VAL : std::min(atLow, atHigh),
                                  openHigh ? HUGE_VAL : std::max(atLow, atHigh));
        } catch (const GenICam::GenericException&) {
            to->reset();
            return std::nullopt;
        }
    };
    if (integer) {
        auto& node = dynamic_cast<CIntegerNode&>(base);
        WireIntegerLimits(node, e, INT64_MIN, INT64_MAX, nullptr);
        // The converted limits apply only when the element gives neither Min nor pMin, or neither
        // Max nor pMax. ceil and floor keep the integer range inside the converted one, so 0.5 to
        // 9.5 becomes 1 to 9.
        if (Text(e, "Min").empty() && Text(e, "pMin").empty())
            node.SetMinSource([limits] {
                const auto range = limits();
                return range ? IntegerOr(std::ceil(range->first), INT64_MIN) : INT64_MIN;
            });
        if (Text(e, "Max").empty() && Text(e, "pMax").empty())
            node.SetMaxSource([limits] {
                const auto range = limits();
                return range ? IntegerOr(std::floor(range->second), INT64_MAX) : INT64_MAX;
            });
        // Reads round FormulaFrom to the nearest integer, so 2.5 gives 3. Writes pass the integer
        // to FormulaTo as a double.
        node.SetSource({[from] { return static_cast<int64_t>(std::llround(from())); },
                        [write](int64_t v) { write(static_cast<double>(v)); }});
    } else {
        auto& node = dynamic_cast<CFloatNode&>(base);
        WireFloatLimits(node, e, nullptr);
        if (Text(e, "Min").empty() && Text(e, "pMin").empty())
            node.SetMinSource([limits] {
                const auto range = limits();
                // An open end, held as HUGE_VAL, becomes -DBL_MAX or DBL_MAX.
                return range ? FiniteOr(range->first, -DBL_MAX) : -DBL_MAX;
            });
        if (Text(e, "Max").empty() && Text(e, "pMax").empty())
            node.SetMaxSource([limits] {
                const auto range = limits();
                return range ? FiniteOr(range->second, DBL_MAX) : DBL_MAX;
            });
        node.SetSource({from, write});
    }
    // The converter's access follows that of its pValue node.
    WireAccess(base, e, AccessOf(target));
}

}  // namespace xml
}  // namespace GenApi
