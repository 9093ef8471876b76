// The walk of a document: its description, every node declared (groups and StructReg
// entries included), each created and then wired by its kind, and the checks of the whole
// (no loop of value references; which nodes are features).
#include "GenApi/xml/DocumentLoader.h"

#include "GenApi/impl/CategoryNode.h"
#include "GenApi/impl/EnumerationNodes.h"
#include "GenApi/impl/NumberNodes.h"
#include "GenApi/impl/PortNode.h"
#include "GenApi/impl/SimpleNodes.h"
#include "GenApi/xml/Loader.h"
#include "GenICam/GCException.h"

#include <tinyxml2.h>
#include <xmlbounds/DocumentBounds.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace GenApi {
namespace xml {

// The map is created from the device name before anything else. The size bounds are checked on the
// raw text before tinyxml2 parses it, so an oversized document is refused unparsed. An empty
// result from ExceededBound means no bound was exceeded.
Loader::Loader(const std::string& document, const gcstring& deviceName)
    : map_(std::make_unique<CNodeMapImpl>(deviceName)) {
    if (const std::string exceeded = xmlbounds::ExceededBound(document); !exceeded.empty())
        GENICAM_THROW(RuntimeException, "The GenApi document is refused: %s", exceeded.c_str());
    // ErrorStr may be null, so the message falls back to a fixed text.
    if (document_.Parse(document.c_str(), document.size()) != tinyxml2::XML_SUCCESS)
        GENICAM_THROW(RuntimeException, "The GenApi document cannot be read: %s",
                      document_.ErrorStr() ? document_.ErrorStr() : "unknown error");
    // Only the first top-level RegisterDescription is used; any later one is ignored.
    root_ = document_.FirstChildElement("RegisterDescription");
    if (!root_)
        GENICAM_THROW(RuntimeException, "The GenApi document has no RegisterDescription.");
}

// Every node is created before any is wired, so a link by name can reach a node declared later in
// the document. The checks of the whole document run only on the fully wired map. Load moves map_
// out, so each Loader yields its map once.
std::unique_ptr<CNodeMapImpl> Loader::Load() {
    ReadDescription();
    Collect(root_);
    for (const XMLElement* element : order_)
        Create(element);
    for (const XMLElement* element : order_)
        Wire(element);
    CheckCycles();
    MarkFeatures();
    return std::move(map_);
}

void Loader::ReadDescription() {
    if (const char* model = root_->Attribute("ModelName"))
        map_->SetModelName(model);
    if (const char* vendor = root_->Attribute("VendorName"))
        map_->SetVendorName(vendor);
    if (const char* tip = root_->Attribute("ToolTip"))
        map_->SetToolTip(tip);
    // A missing version attribute reads as 0. A value above 65535 keeps only its low 16 bits, so
    // 70000 becomes 4464.
    map_->SetDeviceVersion(static_cast<uint16_t>(root_->UnsignedAttribute("MajorVersion")),
                           static_cast<uint16_t>(root_->UnsignedAttribute("MinorVersion")),
                           static_cast<uint16_t>(root_->UnsignedAttribute("SubMinorVersion")));
}

// Names are unique across every declared kind, StructEntry and named address swiss knives
// included. order_ keeps the depth-first document order, with groups entered in place.
void Loader::Declare(const char* name, const XMLElement* e) {
    if (!elements_.emplace(name, e).second)
        GENICAM_THROW(InvalidArgumentException, "Node '%s' is declared twice.", name);
    order_.push_back(e);
}

void Loader::Collect(const XMLElement* parent) {
    // An element without a Name is not declared, but its IntSwissKnife children still are. A
    // StructEntry without a Name is skipped.
    for (const XMLElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (std::strcmp(e->Name(), "Group") == 0) {
            Collect(e);
            continue;
        }
        // A StructReg is no node itself (the schema gives it no name): each of its entries
        // is a masked register of the register it describes.
        if (std::strcmp(e->Name(), "StructReg") == 0) {
            for (const XMLElement* entry = e->FirstChildElement("StructEntry"); entry;
                 entry = entry->NextSiblingElement("StructEntry"))
                if (const char* name = entry->Attribute("Name")) {
                    Declare(name, entry);
                    // The StructReg is remembered so that wiring a StructEntry can read the
                    // register it describes from it.
                    structParents_[entry] = e;
                }
            continue;
        }
        if (const char* name = e->Attribute("Name"))
            Declare(name, e);
        // A swiss knife that computes a register's address may carry a name of its own.
        for (const XMLElement* knife = e->FirstChildElement("IntSwissKnife"); knife;
             knife = knife->NextSiblingElement("IntSwissKnife"))
            if (const char* name = knife->Attribute("Name"))
                Declare(name, knife);
    }
}

// The node class follows from the element kind alone. A kind not listed creates nothing and gets
// no texts, and Wire later skips it. A Register's Length defaults to "0", and parse errors name
// the node. An Enumeration also creates its entries here, so they exist before any wiring.
void Loader::Create(const XMLElement* e) {
    const std::string kind = e->Name();
    const gcstring name = e->Attribute("Name");
    CNodeBase* node = nullptr;
    if (kind == "Integer" || kind == "IntReg" || kind == "MaskedIntReg" || kind == "IntSwissKnife" ||
        kind == "IntConverter" || kind == "StructEntry")
        node = &map_->Add(std::make_unique<CIntegerNode>(*map_, name));
    else if (kind == "Float" || kind == "FloatReg" || kind == "SwissKnife" || kind == "Converter")
        node = &map_->Add(std::make_unique<CFloatNode>(*map_, name));
    else if (kind == "StringReg" || kind == "String")
        node = &map_->Add(std::make_unique<CStringNode>(*map_, name));
    else if (kind == "Register")
        node = &map_->Add(std::make_unique<CRegisterNode>(*map_, name, 0, ParseIntegerText(Text(e, "Length", "0"), name)));
    else if (kind == "Boolean")
        node = &map_->Add(std::make_unique<CBooleanNode>(*map_, name));
    else if (kind == "Command")
        node = &map_->Add(std::make_unique<CCommandNode>(*map_, name));
    else if (kind == "Category")
        node = &map_->Add(std::make_unique<CCategoryNode>(*map_, name));
    else if (kind == "Port")
        node = &map_->Add(std::make_unique<CPortNode>(*map_, name));
    else if (kind == "Enumeration")
        node = &CreateEnumeration(e, name);
    if (node)
        ApplyTexts(*node, e);
}

// WireCommon runs first for every kind that was built, and the kind-specific wiring follows. Each
// dynamic_cast matches the class Create chose for the same kind.
void Loader::Wire(const XMLElement* e) {
    const std::string kind = e->Name();
    CNodeBase* base = map_->FindNode(e->Attribute("Name"));
    if (!base)
        return;  // a kind this loader does not build
    WireCommon(*base, e);
    const gcstring name = base->GetName();
    if (kind == "Category") {
        // A pFeature naming no known node is skipped, so the category lists only what resolved.
        // Categories are always read-only.
        auto& category = dynamic_cast<CCategoryNode&>(*base);
        for (const auto& feature : Texts(e, "pFeature"))
            if (CNodeBase* found = FindLinked(feature, name, "pFeature"))
                category.AddFeature(found);
        WireAccess(*base, e, [] { return RO; });
    } else if (kind == "Integer") {
        WireInteger(dynamic_cast<CIntegerNode&>(*base), e);
    } else if (kind == "IntReg") {
        WireIntReg(dynamic_cast<CIntegerNode&>(*base), e);
    } else if (kind == "MaskedIntReg") {
        WireMasked(dynamic_cast<CIntegerNode&>(*base), e, e);
    } else if (kind == "StructEntry") {
        // The masked bits come from the entry, and the register from its StructReg. Collect
        // recorded a parent for every declared entry, so at() finds one.
        WireMasked(dynamic_cast<CIntegerNode&>(*base), e, structParents_.at(e));
    } else if (kind == "IntSwissKnife" || kind == "SwissKnife") {
        // Address swiss knives nested in another element are wired here like top-level
        // IntSwissKnife nodes.
        WireSwissKnife(*base, e, kind == "IntSwissKnife");
    } else if (kind == "Converter" || kind == "IntConverter") {
        WireConverter(*base, e, kind == "IntConverter");
    } else if (kind == "Float") {
        WireFloat(dynamic_cast<CFloatNode&>(*base), e);
    } else if (kind == "FloatReg") {
        WireFloatReg(dynamic_cast<CFloatNode&>(*base), e);
    } else if (kind == "StringReg") {
        WireStringReg(dynamic_cast<CStringNode&>(*base), e);
    } else if (kind == "String") {
        WireString(dynamic_cast<CStringNode&>(*base), e);
    } else if (kind == "Register") {
        WireRegister(dynamic_cast<CRegisterNode&>(*base), e);
    } else if (kind == "Boolean") {
        WireBoolean(dynamic_cast<CBooleanNode&>(*base), e);
    } else if (kind == "Command") {
        WireCommand(dynamic_cast<CCommandNode&>(*base), e);
    } else if (kind == "Enumeration") {
        WireEnumeration(dynamic_cast<CEnumerationNode&>(*base), e);
    } else if (kind == "Port") {
        // Ports are readable and writable unless WireAccess finds otherwise in the element.
        WireAccess(*base, e, [] { return RW; });
    }
}

// Value references must not loop; a loop would only show as a failure at run time.
void Loader::CheckCycles() const {
    // Depth-first search: a name is marked 1 on entry and 2 once all its references are done.
    // Meeting a 1 again means the name is on the current path. For example, with A referring to B
    // and B referring to A, the search visits A, then B, then A again and throws naming A.
    std::map<std::string, int> state;  // 1 visiting, 2 done
    std::function<void(const std::string&)> visit = [&](const std::string& name) {
        int& mark = state[name];
        if (mark == 2)
            return;
        if (mark == 1)
            GENICAM_THROW(InvalidArgumentException, "Node '%s' is part of a cycle of references.", name.c_str());
        mark = 1;
        const auto found = references_.find(name);
        if (found != references_.end())
            for (const auto& next : found->second)
                visit(next);
        state[name] = 2;
    };
    for (const auto& entry : references_)
        visit(entry.first);
}

// Features are the nodes a category reachable from "Root" lists, and those categories.
// Each selected feature names its selectors in "pSelecting".
void Loader::MarkFeatures() {
    // Every flag is cleared first, so only nodes reachable from Root end up as features. seen
    // stops categories that list each other. If there is no Root, nothing is marked. Each name in
    // selecting_ is expected to exist in the map.
    NodeList_t nodes;
    map_->GetNodes(nodes);
    for (INode* node : nodes)
        dynamic_cast<CNodeBase*>(node)->SetFeature(false);
    std::set<INode*> seen;
    std::function<void(INode*)> visit = [&](INode* node) {
        if (!node || !seen.insert(node).second)
            return;
        dynamic_cast<CNodeBase*>(node)->SetFeature(true);
        if (auto* category = dynamic_cast<CCategoryNode*>(node)) {
            NodeList_t children;
            category->GetChildren(children);
            for (INode* child : children)
                visit(child);
        }
    };
    visit(map_->FindNode("Root"));
    for (const auto& [name, selectors] : selecting_)
        for (const auto& selector : selectors)
            map_->FindNode(name)->AddProperty("pSelecting", selector);
}

// The Loader is a temporary; its map is moved out before the Loader is destroyed.
std::unique_ptr<CNodeMapImpl> LoadDocument(const std::string& document, const gcstring& deviceName) {
    return Loader(document, deviceName).Load();
}

}  // namespace xml
}  // namespace GenApi
