/*
 * Builds GenApi XML nodes whose child elements come out in the schema's order for the node's kind.
 * A static table maps each supported kind to its ordered list of element names. Add looks up an
 * element's position in that table and stores it with the child. Write stable-sorts the children
 * by that position before writing them, so elements added in any order come out in table order.
 * Repeated elements, such as several EnumEntry children, keep the order they were added in, and
 * nested nodes are written recursively one level deeper.
 */
#include "GenApiNode.h"

#include "GenApiDocument.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <stdexcept>

namespace camsim {
namespace {

using ElementOrder = std::vector<std::string>;

// Joins the parts in the order given and keeps duplicates; if a name appeared in two parts, Rank
// would take the first place found.
ElementOrder Concat(std::initializer_list<ElementOrder> parts) {
    ElementOrder order;
    for (const ElementOrder& part : parts) order.insert(order.end(), part.begin(), part.end());
    return order;
}

// The schema's order of child elements per node kind that camsim writes: first the elements
// every node has, then the kind's own. Alternatives (Value or pValue, Min or pMin) stand side
// by side, since a node holds only one of them.
const std::map<std::string, ElementOrder>& ElementOrders() {
    // Built once, on the first call, as a function-local static that the language initialises once
    // even across threads; every node shares it afterwards.
    static const std::map<std::string, ElementOrder> orders = [] {
        const ElementOrder node{"Extension", "ToolTip", "Description", "DisplayName", "Visibility", "DocuURL",
                                "IsDeprecated", "EventID", "pIsImplemented", "pIsAvailable", "pIsLocked",
                                "pBlockPolling", "ImposedAccessMode", "pError", "pAlias", "pCastAlias"};
        const ElementOrder value{"Value", "pValue", "pValueCopy", "pIndex", "ValueIndexed", "pValueIndexed",
                                 "ValueDefault", "pValueDefault"};
        const ElementOrder limits{"Min", "pMin", "Max", "pMax", "Inc", "pInc"};
        const ElementOrder reg{"Streamable", "Address", "IntSwissKnife", "pAddress", "pIndex", "Length",
                               "pLength", "AccessMode", "pPort", "Cachable", "PollingTime", "pInvalidator"};
        return std::map<std::string, ElementOrder>{
            {"Category", Concat({node, {"pFeature"}})},
            {"Integer", Concat({node, {"pInvalidator", "Streamable"}, value, limits,
                                {"Unit", "Representation", "ValidValueSet", "pSelected"}})},
            {"Float", Concat({node, {"pInvalidator", "Streamable"}, value, limits,
                              {"Unit", "Representation", "DisplayNotation", "DisplayPrecision"}})},
            {"Enumeration", Concat({node, {"pInvalidator", "Streamable", "EnumEntry", "Value", "pValue", "pSelected",
                                           "PollingTime"}})},
            {"EnumEntry", Concat({node, {"Value", "NumericValue", "Symbolic", "IsSelfClearing"}})},
            {"Command",
             Concat({node, {"pInvalidator", "Value", "pValue", "CommandValue", "pCommandValue", "PollingTime"}})},
            {"IntReg", Concat({node, reg, {"Sign", "Endianess", "Unit", "Representation", "pSelected"}})},
            {"MaskedIntReg",
             Concat({node, reg, {"Bit", "LSB", "MSB", "Sign", "Endianess", "Unit", "Representation", "pSelected"}})},
            {"FloatReg",
             Concat({node, reg, {"Endianess", "Unit", "Representation", "DisplayNotation", "DisplayPrecision"}})},
            {"StringReg", Concat({node, reg})},
            {"Port", Concat({node, {"ChunkID", "pChunkID", "SwapEndianess", "CacheChunkData"}})},
        };
    }();
    return orders;
}

// Both the constructor and Rank look a kind up here, so an unknown kind fails with the same
// logic_error wherever it is met.
const ElementOrder& OrderOf(const std::string& kind) {
    const auto found = ElementOrders().find(kind);
    if (found == ElementOrders().end()) throw std::logic_error("no element order for a " + kind + " node");
    return found->second;
}

void Indent(std::ostringstream& xml, int depth) {
    for (int i = 0; i < depth; ++i) xml << "  ";
}

}  // namespace

GenApiNode::GenApiNode(std::string kind, std::string attributes)
    : kind_(std::move(kind)), attributes_(std::move(attributes)) {
    // Called only for its throw, so an unknown kind fails when the node is built rather than when
    // elements are added.
    OrderOf(kind_);
}

// The result is the element's index in the kind's order: Extension is 0 in every kind, and
// pFeature in a Category is 16, because the common node list before it has 16 entries.
std::size_t GenApiNode::Rank(const std::string& element) const {
    const ElementOrder& order = OrderOf(kind_);
    const auto found = std::find(order.begin(), order.end(), element);
    if (found == order.end()) throw std::logic_error("a " + kind_ + " node has no place for " + element);
    return static_cast<std::size_t>(found - order.begin());
}

GenApiNode& GenApiNode::Add(const std::string& element, const std::string& text) {
    children_.push_back(Child{element, Rank(element), text, {}});
    return *this;
}

// A nested node is ranked by its own kind, so an EnumEntry sorts at the EnumEntry place of its
// Enumeration; the child is moved into the one-element nested vector.
GenApiNode& GenApiNode::Add(GenApiNode child) {
    const std::size_t rank = Rank(child.kind_);
    std::string element = child.kind_;
    children_.push_back(Child{std::move(element), rank, {}, {std::move(child)}});
    return *this;
}

void GenApiNode::Write(std::ostringstream& xml, int depth) const {
    Indent(xml, depth);
    xml << '<' << kind_ << attributes_;
    // A node without children closes itself, e.g. `<Category Name="Root"/>`.
    if (children_.empty()) {
        xml << "/>\n";
        return;
    }
    xml << ">\n";
    // Sorting pointers leaves children_ as added, so Write stays const and can run again;
    // stable_sort keeps equal ranks (several EnumEntry or pFeature) in insertion order.
    std::vector<const Child*> ordered;
    for (const Child& child : children_) ordered.push_back(&child);
    std::stable_sort(ordered.begin(), ordered.end(), [](const Child* a, const Child* b) { return a->rank < b->rank; });
    for (const Child* child : ordered) {
        if (!child->nested.empty()) {
            child->nested.front().Write(xml, depth + 1);
            continue;
        }
        Indent(xml, depth + 1);
        // Only the text is escaped; element names come from the order table, and attributes are
        // written as given.
        xml << '<' << child->element << '>' << XmlEscape(child->text) << "</" << child->element << ">\n";
    }
    Indent(xml, depth);
    xml << "</" << kind_ << ">\n";
}

}  // namespace camsim
