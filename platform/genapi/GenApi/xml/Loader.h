// The document loader's passes and the state they share, private to this library. Its
// reading is split as the nodes are: DocumentLoader.cpp walks the document, creates and
// wires each node by its kind and checks the whole; LoadLinks.cpp reads what every node has
// (texts, links to other nodes, access); LoadNumbers.cpp, LoadRegisters.cpp,
// LoadSimpleNodes.cpp, LoadEnumerations.cpp and LoadFormulaNodes.cpp read their families.
#pragma once

#include "GenApi/impl/NodeMapImpl.h"
#include "GenApi/impl/NumberNodes.h"
#include "GenApi/xml/NodeText.h"

#include <tinyxml2.h>

#include <cfloat>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace GenApi {

class CBooleanNode;
class CCommandNode;
class CEnumEntryNode;
class CEnumerationNode;
class CRegisterNode;
class CStringNode;

namespace xml {

// How a node refers to another: whether the reference is part of its value (so that a loop
// of such references is an error), and whether a change of the other one means the values
// this node reads may have changed on the device.
enum class LinkKind { Value, Reads, Invalidates };

struct RegisterPlace;

class Loader {
public:
    Loader(const std::string& document, const gcstring& deviceName);

    std::unique_ptr<CNodeMapImpl> Load();

private:
    // The walk and the checks of the whole (DocumentLoader.cpp).
    void ReadDescription();
    void Declare(const char* name, const XMLElement* e);
    void Collect(const XMLElement* parent);
    void Create(const XMLElement* e);
    void Wire(const XMLElement* e);
    void CheckCycles() const;
    void MarkFeatures();

    // What every node has (LoadLinks.cpp).
    void ApplyTexts(CNodeBase& node, const XMLElement* e);
    CNodeBase& Require(const std::string& name, const gcstring& from) const;
    CNodeBase& Link(CNodeBase& node, const char* property, const std::string& target, LinkKind kind,
                    const gcstring& attribute = gcstring());
    CNodeBase* LinkIfGiven(CNodeBase& node, const XMLElement* e, const char* property, LinkKind kind);
    CNodeBase* FindLinked(const std::string& name, const gcstring& from, const char* property) const;
    void WireCommon(CNodeBase& node, const XMLElement* e);
    void WireAccess(CNodeBase& node, const XMLElement* e, std::function<EAccessMode()> own);
    static std::function<EAccessMode()> AccessOf(INode* target);
    CNodeBase* ValueTarget(CNodeBase& node, const XMLElement* e);

    // A value that is another node's, read and written through it under the cycle guard.
    template <class T, class Read, class Write>
    static ValueSource<T> Through(INode* target, const gcstring& name, Read read, Write write) {
        return {[target, name, read] {
                    DepthGuard guard(name);
                    return static_cast<T>(read(target));
                },
                [target, name, write](T v) {
                    DepthGuard guard(name);
                    write(target, v);
                }};
    }

    // Integers and floats (LoadNumbers.cpp).
    void WireIntegerLimits(CIntegerNode& node, const XMLElement* e, int64_t min, int64_t max, INode* valueNode);
    void WireFloatLimits(CFloatNode& node, const XMLElement* e, INode* valueNode, double largest = DBL_MAX);
    template <class T>
    std::optional<ValueSource<T>> IndexedValue(CNodeBase& node, const XMLElement* e,
                                               T (*parse)(const std::string&, const gcstring&), T (*read)(INode*),
                                               void (*write)(INode*, T));
    void WireInteger(CIntegerNode& node, const XMLElement* e);
    void WireFloat(CFloatNode& node, const XMLElement* e);

    // Nodes whose value lives in a register of a port (LoadRegisters.cpp).
    RegisterPlace PlaceOf(CNodeBase& node, const XMLElement* e);
    void WireIntReg(CIntegerNode& node, const XMLElement* e);
    void WireMasked(CIntegerNode& node, const XMLElement* e, const XMLElement* registerElement);
    void WireFloatReg(CFloatNode& node, const XMLElement* e);
    void WireStringReg(CStringNode& node, const XMLElement* e);
    void WireRegister(CRegisterNode& node, const XMLElement* e);

    // Strings, booleans and commands (LoadSimpleNodes.cpp).
    void WireString(CStringNode& node, const XMLElement* e);
    void WireBoolean(CBooleanNode& node, const XMLElement* e);
    void WireCommand(CCommandNode& node, const XMLElement* e);

    // Enumerations and their entries (LoadEnumerations.cpp).
    CEnumerationNode& CreateEnumeration(const XMLElement* e, const gcstring& name);
    void WireEnumeration(CEnumerationNode& node, const XMLElement* e);

    // Formulas, swiss knives and converters (LoadFormulaNodes.cpp).
    std::function<double()> FormulaOf(CNodeBase& node, const XMLElement* e, const char* child,
                                      std::map<std::string, std::function<double()>> extra = {});
    std::function<int64_t()> IntegerFormulaOf(CNodeBase& node, const XMLElement* e, const char* child);
    void WireSwissKnife(CNodeBase& base, const XMLElement* e, bool integer);
    void WireConverter(CNodeBase& base, const XMLElement* e, bool integer);

    tinyxml2::XMLDocument document_;
    const XMLElement* root_ = nullptr;
    std::unique_ptr<CNodeMapImpl> map_;
    std::map<std::string, const XMLElement*> elements_;
    std::vector<const XMLElement*> order_;
    std::vector<std::pair<CEnumEntryNode*, const XMLElement*>> entries_;
    std::map<const XMLElement*, const XMLElement*> structParents_;
    std::map<std::string, std::vector<std::string>> references_;
    std::map<std::string, std::vector<std::string>> selecting_;
};

}  // namespace xml
}  // namespace GenApi
