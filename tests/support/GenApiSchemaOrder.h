// Checks a GenApi document against what the GenICam GenApi 1.1 schema fixes and lenient
// readers (aravis, our own loader) never look at, but readers built on the schema refuse:
// the one order of every node's child elements, the form of the root's ProductGuid and
// VersionGuid, and the form of its ModelName and VendorName. Written apart from every document writer, so
// that a writer's own order table cannot check itself.
#pragma once

#include <tinyxml2.h>

#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace testing_support {

// One place in a node's order: the elements that may stand there (alternatives such as Value
// or pValue) and whether the place may hold more than one element.
struct SchemaPlace {
    // These are the names that may stand at this one place; an element found in no place of its
    // node is reported as having none.
    std::vector<std::string> elements;
    // When unset, two children in a row that map to this place are a fault, even if they are
    // different alternatives such as Value and pValue.
    bool repeats = false;
};
using SchemaOrder = std::vector<SchemaPlace>;

inline SchemaPlace One(std::vector<std::string> elements) { return {std::move(elements), false}; }
inline SchemaPlace Many(std::vector<std::string> elements) { return {std::move(elements), true}; }

// The parts are concatenated in the order given, so the shared leading blocks keep their position
// ahead of each kind's own elements.
inline SchemaOrder Joined(std::initializer_list<SchemaOrder> parts) {
    SchemaOrder order;
    for (const SchemaOrder& part : parts) order.insert(order.end(), part.begin(), part.end());
    return order;
}

// The child elements of each node kind, in schema order.
inline const std::map<std::string, SchemaOrder>& SchemaOrders() {
    // The map is built once, on the first call, by an immediately invoked lambda; later calls
    // return the same map.
    static const std::map<std::string, SchemaOrder> orders = [] {
        // What every node has, before the elements of its kind.
        const SchemaOrder node{One({"Extension"}),      One({"ToolTip"}),       One({"Description"}),
                               One({"DisplayName"}),    One({"Visibility"}),    One({"DocuURL"}),
                               One({"IsDeprecated"}),   One({"EventID"}),       One({"pIsImplemented"}),
                               One({"pIsAvailable"}),   One({"pIsLocked"}),     One({"pBlockPolling"}),
                               One({"ImposedAccessMode"}), Many({"pError"}),    One({"pAlias"}),
                               One({"pCastAlias"})};
        // Each One group lists alternatives, so a node may hold Value or pValue but only one of
        // them.
        const SchemaOrder value{One({"Value", "pValue"}), Many({"pValueCopy"}), One({"pIndex"}),
                                Many({"ValueIndexed", "pValueIndexed"}), One({"ValueDefault", "pValueDefault"})};
        const SchemaOrder limits{One({"Min", "pMin"}), One({"Max", "pMax"}), One({"Inc", "pInc"})};
        const SchemaOrder numberHead{Many({"pInvalidator"}), One({"Streamable"})};
        // Address, IntSwissKnife and pAddress share one Many place, so a register may repeat them
        // in any mix.
        const SchemaOrder registerBody{One({"Streamable"}), Many({"Address", "IntSwissKnife", "pAddress"}),
                                       Many({"pIndex"}),    One({"Length", "pLength"}),
                                       One({"AccessMode"}), One({"pPort"}),
                                       One({"Cachable"}),   One({"PollingTime"}),
                                       Many({"pInvalidator"})};
        const SchemaOrder formula{Many({"pInvalidator"}), One({"Streamable"}), Many({"pVariable"}),
                                  Many({"Constant"}), Many({"Expression"})};
        // The map is keyed by element name; CheckNode looks each kind up here, and a kind missing
        // from the map is itself reported.
        return std::map<std::string, SchemaOrder>{
            {"Category", Joined({node, {Many({"pFeature"})}})},
            {"Integer", Joined({node, numberHead, value, limits,
                                {One({"Unit"}), One({"Representation"}), One({"ValidValueSet"}),
                                 Many({"pSelected"})}})},
            {"Float", Joined({node, numberHead, value, limits,
                              {One({"Unit"}), One({"Representation"}), One({"DisplayNotation"}),
                               One({"DisplayPrecision"})}})},
            {"Enumeration", Joined({node, numberHead,
                                    {Many({"EnumEntry"}), One({"Value", "pValue"}), Many({"pSelected"}),
                                     One({"PollingTime"})}})},
            {"EnumEntry",
             Joined({node, {One({"Value"}), Many({"NumericValue"}), One({"Symbolic"}), One({"IsSelfClearing"})}})},
            {"Boolean", Joined({node, numberHead,
                                {One({"Value", "pValue"}), One({"OnValue"}), One({"OffValue"}), Many({"pSelected"})}})},
            {"String", Joined({node, numberHead, {One({"Value", "pValue"})}})},
            {"Command", Joined({node,
                                {Many({"pInvalidator"}), One({"Value", "pValue"}),
                                 One({"CommandValue", "pCommandValue"}), One({"PollingTime"})}})},
            {"IntReg", Joined({node, registerBody,
                               {One({"Sign"}), One({"Endianess"}), One({"Unit"}), One({"Representation"}),
                                Many({"pSelected"})}})},
            {"MaskedIntReg", Joined({node, registerBody,
                                     {One({"Bit", "LSB"}), One({"MSB"}), One({"Sign"}), One({"Endianess"}),
                                      One({"Unit"}), One({"Representation"}), Many({"pSelected"})}})},
            {"FloatReg", Joined({node, registerBody,
                                 {One({"Endianess"}), One({"Unit"}), One({"Representation"}),
                                  One({"DisplayNotation"}), One({"DisplayPrecision"})}})},
            {"StringReg", Joined({node, registerBody})},
            {"Register", Joined({node, registerBody})},
            {"IntSwissKnife", Joined({node, formula, {One({"Formula"}), One({"Unit"}), One({"Representation"})}})},
            {"SwissKnife", Joined({node, formula,
                                   {One({"Formula"}), One({"Unit"}), One({"Representation"}),
                                    One({"DisplayNotation"}), One({"DisplayPrecision"})}})},
            {"Converter", Joined({node, formula,
                                  {One({"FormulaTo"}), One({"FormulaFrom"}), One({"pValue"}), One({"Unit"}),
                                   One({"Representation"}), One({"DisplayNotation"}), One({"DisplayPrecision"}),
                                   One({"Slope"}), One({"IsLinear"})}})},
            {"Port", Joined({node, {One({"ChunkID", "pChunkID"}), One({"SwapEndianess"}), One({"CacheChunkData"})}})},
        };
    }();
    return orders;
}

namespace schema_detail {

// Names a node in fault texts by its element and Name attribute, such as Integer 'Gain', or
// Integer '' when the attribute is absent.
inline std::string NodeText(const tinyxml2::XMLElement& node) {
    const char* name = node.Attribute("Name");
    return std::string(node.Name()) + " '" + (name ? name : "") + "'";
}

// Returns the first place whose alternatives include the element, or -1 when none does; CheckNode
// compares these indices to judge the order.
inline int PlaceOf(const SchemaOrder& order, const char* element) {
    for (size_t place = 0; place < order.size(); ++place) {
        for (const std::string& candidate : order[place].elements) {
            if (candidate == element) return static_cast<int>(place);
        }
    }
    return -1;
}

// Nested elements that are nodes of their own and follow an order of their own.
inline bool IsNestedNode(const char* element) {
    // Only these two kinds are descended into; every other child is checked just for its place in
    // its parent.
    return std::strcmp(element, "EnumEntry") == 0 || std::strcmp(element, "IntSwissKnife") == 0;
}

inline void CheckNode(const tinyxml2::XMLElement& node, std::vector<std::string>& faults) {
    const auto found = SchemaOrders().find(node.Name());
    // An unknown kind gets one fault, and its children are not examined at all.
    if (found == SchemaOrders().end()) {
        faults.push_back(NodeText(node) + ": no element order known for this kind");
        return;
    }
    const SchemaOrder& order = found->second;
    // Starting below every place lets the first child sit anywhere.
    int lastPlace = -1;
    const char* lastElement = nullptr;
    for (const tinyxml2::XMLElement* child = node.FirstChildElement(); child; child = child->NextSiblingElement()) {
        const int place = PlaceOf(order, child->Name());
        if (place < 0) {
            faults.push_back(NodeText(node) + ": " + child->Name() + " has no place in it");
            continue;
        }
        // A child whose place lies before the furthest place reached so far is out of order.
        if (place < lastPlace) {
            faults.push_back(NodeText(node) + ": " + child->Name() + " after " + lastElement);
        } else if (place == lastPlace && !order[static_cast<size_t>(place)].repeats) {
            faults.push_back(NodeText(node) + ": " + child->Name() + " after " + lastElement + " in the same place");
        }
        // The mark only moves forward, so children after a misplaced one are compared with the
        // furthest place reached, not with it. For Min, Value, Max in an Integer, only Value is
        // reported.
        if (place >= lastPlace) {
            lastPlace = place;
            lastElement = child->Name();
        }
        // A nested node is checked against its own kind's order after it has been placed in its
        // parent; an element with no place was skipped above and is never descended into.
        if (IsNestedNode(child->Name())) CheckNode(*child, faults);
    }
}

inline void CheckNodesBelow(const tinyxml2::XMLElement& parent, std::vector<std::string>& faults) {
    for (const tinyxml2::XMLElement* node = parent.FirstChildElement(); node; node = node->NextSiblingElement()) {
        // Group elements only wrap nodes and may nest, so they are walked through at any depth
        // rather than checked themselves.
        if (std::strcmp(node->Name(), "Group") == 0) {
            CheckNodesBelow(*node, faults);
        } else {
            CheckNode(*node, faults);
        }
    }
}

inline void CheckAttribute(const tinyxml2::XMLElement& root, const char* attribute, const std::regex& form,
                           std::vector<std::string>& faults) {
    // A missing attribute and a malformed one give different texts; regex_match requires the whole
    // value to fit, not just part of it.
    const char* value = root.Attribute(attribute);
    if (value == nullptr) {
        faults.push_back(std::string(attribute) + " missing");
    } else if (!std::regex_match(value, form)) {
        faults.push_back(std::string(attribute) + " \"" + value + "\" is not of the schema's form");
    }
}

}  // namespace schema_detail

// Every way the document strays from the schema's order and forms, one text each; empty for
// a document that keeps them.
inline std::vector<std::string> GenApiSchemaFaults(const std::string& document) {
    tinyxml2::XMLDocument xml;
    // A document that does not parse yields just one fault, carrying tinyxml2's error text when
    // there is one.
    if (xml.Parse(document.data(), document.size()) != tinyxml2::XML_SUCCESS) {
        return {std::string("not XML: ") + (xml.ErrorStr() ? xml.ErrorStr() : "")};
    }
    // The root must be a top-level RegisterDescription element; without it nothing else is
    // checked.
    const tinyxml2::XMLElement* root = xml.FirstChildElement("RegisterDescription");
    if (root == nullptr) return {"no RegisterDescription"};
    std::vector<std::string> faults;
    // The GUID form is five hex groups of 8, 4, 4, 4 and 12 digits joined by hyphens, in either
    // letter case; braces or any surrounding text fail the whole match.
    const std::regex guid("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
    schema_detail::CheckAttribute(*root, "ProductGuid", guid, faults);
    schema_detail::CheckAttribute(*root, "VersionGuid", guid, faults);
    // A name must be a letter followed by letters, digits or underscores, so a name with a space
    // or a leading digit is a fault.
    const std::regex name("[A-Za-z][0-9A-Za-z_]*");
    schema_detail::CheckAttribute(*root, "ModelName", name, faults);
    schema_detail::CheckAttribute(*root, "VendorName", name, faults);
    // Attribute faults are listed first, then node faults in document order.
    schema_detail::CheckNodesBelow(*root, faults);
    return faults;
}

}  // namespace testing_support
