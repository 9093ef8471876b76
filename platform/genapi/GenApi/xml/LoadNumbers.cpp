// How the loader reads Integer and Float nodes: a value of their own, another node's
// (pValue) or one chosen by an index, and the limits and number display every number node has.
#include "GenApi/xml/Loader.h"

#include "GenApi/impl/NumberNodes.h"

#include <map>
#include <memory>
#include <optional>

namespace GenApi {
namespace xml {
namespace {

// Plain functions with the exact signature that IndexedValue's `parse` pointer takes, so
// WireInteger and WireFloat can pass them as function pointers.
int64_t ParseInteger(const std::string& text, const gcstring& name) { return ParseIntegerText(text, name); }
double ParseFloat(const std::string& text, const gcstring& name) { return ParseFloatText(text, name); }

}  // namespace

// Min/pMin, Max/pMax and Inc/pInc; without them, the node the value comes from gives its
// own limits, and without that the kind's range holds.
void Loader::WireIntegerLimits(CIntegerNode& node, const XMLElement* e, int64_t min, int64_t max, INode* valueNode) {
    const gcstring name = node.GetName();
    node.SetRepresentation(ParseRepresentation(Text(e, "Representation"), PureNumber));
    node.SetUnit(Text(e, "Unit"));
    // The kind's range and a step of 1 are set first. The `wire` lambda sets a source for a limit
    // only when a pointer, a literal or the value node gives one.
    node.SetLimits(min, max, 1);
    // For each limit, a pointer (pMin, pMax, pInc) wins over a literal (Min, Max, Inc), which wins
    // over the value node's own limit. `set` is a pointer to one of the node's setter members, so
    // this one lambda serves all three limits. A pointer's limit is read each time the source is
    // called, not once at load.
    const auto wire = [&](const char* literal, const char* pointer, Limit limit, auto set) {
        if (CNodeBase* target = LinkIfGiven(node, e, pointer, LinkKind::Reads)) {
            (node.*set)([target] { return ReadInteger(target); });
        } else if (const auto text = Text(e, literal); !text.empty()) {
            const int64_t value = ParseIntegerText(text, name);
            (node.*set)([value] { return value; });
        } else if (valueNode) {
            // The value used when the value node reports no limit of its own. For Min it is the
            // `min` argument (INT64_MIN from WireInteger), for Max it is `max`, and for Inc it is
            // 1.
            const int64_t fallback = limit == Limit::Min ? min : limit == Limit::Max ? max : 1;
            (node.*set)([valueNode, limit, fallback] {
                int64_t value = fallback;
                // `value` starts at the fallback, and the fallback is returned again whenever
                // IntegerLimitOf reports false.
                return IntegerLimitOf(valueNode, limit, value) ? value : fallback;
            });
        }
    };
    wire("Min", "pMin", Limit::Min, &CIntegerNode::SetMinSource);
    wire("Max", "pMax", Limit::Max, &CIntegerNode::SetMaxSource);
    wire("Inc", "pInc", Limit::Inc, &CIntegerNode::SetIncSource);
}


// `largest` bounds the kind's range: a 4-byte register's is that of a float.
void Loader::WireFloatLimits(CFloatNode& node, const XMLElement* e, INode* valueNode, double largest) {
    const gcstring name = node.GetName();
    node.SetRepresentation(ParseRepresentation(Text(e, "Representation"), PureNumber));
    node.SetUnit(Text(e, "Unit"));
    node.SetDisplayNotation(ParseDisplayNotation(Text(e, "DisplayNotation")));
    if (const auto digits = Text(e, "DisplayPrecision"); !digits.empty())
        node.SetDisplayPrecision(ParseIntegerText(digits, name));
    // Only Min and Max get the ±largest default here. The increment has no default value and is
    // optional throughout.
    node.SetLimits(-largest, largest);
    const auto wire = [&](const char* literal, const char* pointer, Limit limit, auto set) {
        // Min falls back to -largest, and Max to +largest. Inc is handled apart below, so only
        // those two limits use this.
        const double fallback = limit == Limit::Min ? -largest : largest;
        if (CNodeBase* target = LinkIfGiven(node, e, pointer, LinkKind::Reads)) {
            (node.*set)([target] { return ReadNumber(target); });
        } else if (const auto text = Text(e, literal); !text.empty()) {
            const double value = ParseFloatText(text, name);
            (node.*set)([value] { return value; });
        } else if (valueNode) {
            (node.*set)([valueNode, limit, fallback] {
                double value = fallback;
                return FloatLimitOf(valueNode, limit, value) ? value : fallback;
            });
        }
    };
    wire("Min", "pMin", Limit::Min, &CFloatNode::SetMinSource);
    wire("Max", "pMax", Limit::Max, &CFloatNode::SetMaxSource);
    // Inc sources return std::optional, so "no increment" can be expressed. When the value node
    // reports none, the source yields nullopt instead of a number. With no pInc, no Inc and no
    // value node, no Inc source is set at all.
    if (CNodeBase* target = LinkIfGiven(node, e, "pInc", LinkKind::Reads)) {
        node.SetIncSource([target]() -> std::optional<double> { return ReadNumber(target); });
    } else if (const auto text = Text(e, "Inc"); !text.empty()) {
        const double inc = ParseFloatText(text, name);
        node.SetIncSource([inc]() -> std::optional<double> { return inc; });
    } else if (valueNode) {
        node.SetIncSource([valueNode]() -> std::optional<double> {
            double inc = 0;
            return FloatLimitOf(valueNode, Limit::Inc, inc) ? std::optional<double>(inc) : std::nullopt;
        });
    }
}

// A value chosen by an index (pIndex with ValueIndexed/pValueIndexed, ValueDefault or
// pValueDefault), as tables and multiplexers are written: the entry for the index's value,
// else the default. Literal entries hold their value in the node map.
template <class T>
std::optional<ValueSource<T>> Loader::IndexedValue(CNodeBase& node, const XMLElement* e,
                                                   T (*parse)(const std::string&, const gcstring&), T (*read)(INode*),
                                                   void (*write)(INode*, T)) {
    // Without pIndex there is no indexed value. The caller then falls back to a literal Value.
    const std::string indexName = Text(e, "pIndex");
    if (indexName.empty())
        return std::nullopt;
    const gcstring name = node.GetName();
    // The index is linked as a value link, so it is recorded among the node's references.
    INode* index = &Link(node, "pIndex", indexName, LinkKind::Value);
    struct Choice {
        std::map<int64_t, INode*> pointers;
        std::map<int64_t, T> literals;
        INode* defaultNode = nullptr;
        T defaultValue{};
    };
    // Shared by the read and the write closures, so a write to a literal entry or to the literal
    // default is seen by later reads.
    auto choice = std::make_shared<Choice>();
    // A repeated Index overwrites the earlier literal entry with the same key.
    for (const XMLElement* v = e->FirstChildElement("ValueIndexed"); v; v = v->NextSiblingElement("ValueIndexed"))
        choice->literals[ParseIntegerText(v->Attribute("Index") ? v->Attribute("Index") : "", name)] =
            parse(v->GetText() ? v->GetText() : "", name);
    for (const XMLElement* v = e->FirstChildElement("pValueIndexed"); v; v = v->NextSiblingElement("pValueIndexed")) {
        const char* at = v->Attribute("Index");
        CNodeBase& target = Link(node, "pValueIndexed", v->GetText() ? v->GetText() : "", LinkKind::Value,
                                 gcstring("Index=") + (at ? at : ""));
        // Writes for this index go to the target node, so it is registered as a written child too.
        node.AddWritingChild(&target);
        // When a pointer and a literal share an index, the pointer wins, because the read and
        // write closures look up pointers first.
        choice->pointers[ParseIntegerText(at ? at : "", name)] = &target;
    }
    // pValueDefault is used when given; otherwise the literal ValueDefault is used, which itself
    // defaults to "0".
    if (const std::string fallback = Text(e, "pValueDefault"); !fallback.empty()) {
        choice->defaultNode = &Link(node, "pValueDefault", fallback, LinkKind::Value);
    } else {
        choice->defaultValue = parse(Text(e, "ValueDefault", "0"), name);
    }
    // The index is read on every call. Example: with pointers {2: A} and literals {2: 5, 3: 7}, an
    // index of 2 reads A, 3 gives 7, and 4 gives the default.
    return ValueSource<T>{[choice, index, read, name] {
                              DepthGuard guard(name);
                              const int64_t at = ReadInteger(index);
                              if (const auto found = choice->pointers.find(at); found != choice->pointers.end())
                                  return read(found->second);
                              if (const auto found = choice->literals.find(at); found != choice->literals.end())
                                  return found->second;
                              return choice->defaultNode ? read(choice->defaultNode) : choice->defaultValue;
                          },
                          [choice, index, write, name](T v) {
                              // Writes follow the same lookup order as reads: pointer entry, then
                              // literal entry, then default node, then the literal default.
                              DepthGuard guard(name);
                              const int64_t at = ReadInteger(index);
                              if (const auto found = choice->pointers.find(at); found != choice->pointers.end())
                                  return write(found->second, v);
                              if (const auto found = choice->literals.find(at); found != choice->literals.end()) {
                                  // The literal is updated in the shared `choice`, so the next
                                  // read at this index returns `v`.
                                  found->second = v;
                                  return;
                              }
                              if (choice->defaultNode)
                                  return write(choice->defaultNode, v);
                              choice->defaultValue = v;
                          }};
}

// A pValue wins over pIndex, which wins over a literal Value (default "0"). ValueTarget runs first
// so its node can lend WireIntegerLimits its limits. With pValue, access follows the target's own
// mode; otherwise the own mode is RW.
void Loader::WireInteger(CIntegerNode& node, const XMLElement* e) {
    CNodeBase* target = ValueTarget(node, e);
    WireIntegerLimits(node, e, INT64_MIN, INT64_MAX, target);
    if (target) {
        node.SetSource(Through<int64_t>(target, node.GetName(), ReadInteger, WriteInteger));
        WireAccess(node, e, AccessOf(target));
    } else if (auto indexed = IndexedValue<int64_t>(node, e, ParseInteger, ReadInteger, WriteInteger)) {
        node.SetSource(std::move(*indexed));
        WireAccess(node, e, [] { return RW; });
    } else {
        node.InitValue(ParseIntegerText(Text(e, "Value", "0"), node.GetName()));
        WireAccess(node, e, [] { return RW; });
    }
}

// The same precedence and access rules as WireInteger, with the float limits bounded by
// WireFloatLimits' `largest`.
void Loader::WireFloat(CFloatNode& node, const XMLElement* e) {
    CNodeBase* target = ValueTarget(node, e);
    WireFloatLimits(node, e, target);
    if (target) {
        node.SetSource(Through<double>(target, node.GetName(), ReadNumber, WriteNumber));
        WireAccess(node, e, AccessOf(target));
    } else if (auto indexed = IndexedValue<double>(node, e, ParseFloat, ReadNumber, WriteNumber)) {
        node.SetSource(std::move(*indexed));
        WireAccess(node, e, [] { return RW; });
    } else {
        node.InitValue(ParseFloatText(Text(e, "Value", "0"), node.GetName()));
        WireAccess(node, e, [] { return RW; });
    }
}

}  // namespace xml
}  // namespace GenApi
