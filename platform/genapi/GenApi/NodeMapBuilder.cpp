/*
 * Each node method creates one node in the map being built, sets its starting value or access
 * mode, and returns it so the caller can set it up further. Relations that name other nodes
 * (category features, selections, aliases, dependencies) are only recorded as links, because the
 * named node may be added later. Build resolves every link by name through Require and writes the
 * selection properties. It then passes on the Root user data and hands over the map, leaving a new
 * empty map under the same device name.
 */
#include "GenApi/NodeMapBuilder.h"

#include "GenICam/GCException.h"

#include <map>

namespace GenApi {

CNodeMapBuilder::CNodeMapBuilder(const gcstring& deviceName) : map_(std::make_unique<CNodeMapImpl>(deviceName)) {}

CIntegerNode& CNodeMapBuilder::Integer(const gcstring& name, int64_t value) {
    auto& node = map_->Add(std::make_unique<CIntegerNode>(*map_, name));
    node.InitValue(value);
    return node;
}

CFloatNode& CNodeMapBuilder::Float(const gcstring& name, double value) {
    auto& node = map_->Add(std::make_unique<CFloatNode>(*map_, name));
    node.InitValue(value);
    return node;
}

CBooleanNode& CNodeMapBuilder::Boolean(const gcstring& name, bool value) {
    auto& node = map_->Add(std::make_unique<CBooleanNode>(*map_, name));
    node.InitValue(value);
    return node;
}

// A command has no starting value; it is only made write-only.
CCommandNode& CNodeMapBuilder::Command(const gcstring& name) {
    auto& node = map_->Add(std::make_unique<CCommandNode>(*map_, name));
    node.SetAccessMode(WO);
    return node;
}

CStringNode& CNodeMapBuilder::String(const gcstring& name, const gcstring& value) {
    auto& node = map_->Add(std::make_unique<CStringNode>(*map_, name));
    node.InitValue(value);
    return node;
}

CRegisterNode& CNodeMapBuilder::Register(const gcstring& name, int64_t address, int64_t length) {
    return map_->Add(std::make_unique<CRegisterNode>(*map_, name, address, length));
}

// Each entry becomes its own node in the map and is linked to the enumeration both as an entry and
// as a child. Only the first spec's value goes to InitValue, so {{"Mono8", 1}, {"Mono16", 2}}
// starts at 1. With no entries, InitValue is never called.
CEnumerationNode& CNodeMapBuilder::Enumeration(const gcstring& name, std::initializer_list<EnumEntrySpec> entries) {
    auto& node = map_->Add(std::make_unique<CEnumerationNode>(*map_, name));
    bool first = true;
    for (const auto& spec : entries) {
        auto& entry = map_->Add(std::make_unique<CEnumEntryNode>(*map_, name, spec.symbolic, spec.value));
        entry.SetAccessMode(spec.access);
        entry.SetVisibility(spec.visibility);
        node.AddEntry(&entry);
        node.AddChild(&entry);
        if (first)
            node.InitValue(spec.value);
        first = false;
    }
    return node;
}

// The category is read-only, and its features are only linked at Build, since they may be added
// after the category.
CCategoryNode& CNodeMapBuilder::Category(const gcstring& name, std::initializer_list<gcstring> features) {
    auto& node = map_->Add(std::make_unique<CCategoryNode>(*map_, name));
    node.SetAccessMode(RO);
    for (const auto& feature : features)
        links_.push_back(Link{Link::CategoryFeature, name, feature});
    return node;
}

CPortNode& CNodeMapBuilder::Port(const gcstring& name) {
    auto& node = map_->Add(std::make_unique<CPortNode>(*map_, name));
    node.SetFeature(false);
    return node;
}

void CNodeMapBuilder::Selector(const gcstring& selector, std::initializer_list<gcstring> selected) {
    for (const auto& feature : selected)
        links_.push_back(Link{Link::Selection, selector, feature});
}

void CNodeMapBuilder::Alias(const gcstring& node, const gcstring& alias) {
    links_.push_back(Link{Link::AliasOf, node, alias});
}

void CNodeMapBuilder::DependsOn(const gcstring& dependent, const gcstring& changed) {
    links_.push_back(Link{Link::Dependency, dependent, changed});
}

// Both ends of every link go through here, so a misspelt name throws at Build instead of leaving a
// null link.
CNodeBase& CNodeMapBuilder::Require(const gcstring& name) const {
    CNodeBase* node = map_->FindNode(name);
    if (!node)
        GENICAM_THROW(InvalidArgumentException, "The node map names node '%s', which it does not have.", name.c_str());
    return *node;
}

std::unique_ptr<CNodeMapImpl> CNodeMapBuilder::Build() {
    // Tab-separated lists, in the order the links were given.
    std::map<std::string, std::pair<std::string, std::string>> selection;  // name -> (pSelected, pSelecting)
    // The map is keyed by name and therefore sorted. This list keeps the order in which names
    // first appeared, so properties are added in link order.
    std::vector<std::string> selectionOrder;
    // Joins names with tabs: appending "A" and then "B" gives "A\tB".
    const auto appendTo = [](std::string& list, const gcstring& name) {
        if (!list.empty())
            list += '\t';
        list += name.str();
    };
    for (const auto& link : links_) {
        CNodeBase& from = Require(link.from);
        CNodeBase& to = Require(link.to);
        switch (link.kind) {
        case Link::CategoryFeature:
            // The reference cast throws std::bad_cast when the node named first is not a category.
            dynamic_cast<CCategoryNode&>(from).AddFeature(&to);
            break;
        case Link::Selection:
            from.AddDependent(&to, true);
            // Both names get a slot, so each node appears once in selectionOrder, even one that is
            // only selected.
            for (const auto* name : {&link.from, &link.to})
                if (!selection.count(name->str())) {
                    selection[name->str()];
                    selectionOrder.push_back(name->str());
                }
            // Selector("S", {"A", "B"}) gives S the list "A\tB" in its first slot, and gives A and
            // B the list "S" in their second slot.
            appendTo(selection[link.from.str()].first, link.to);
            appendTo(selection[link.to.str()].second, link.from);
            break;
        case Link::AliasOf:
            from.SetAlias(&to);
            break;
        case Link::Dependency:
            // The direction is reversed: DependsOn(d, c) registers d as a dependent of c, the node
            // whose change matters.
            to.AddDependent(&from);
            break;
        }
    }
    for (const auto& name : selectionOrder) {
        CNodeBase& node = Require(name);
        const auto& [selected, selecting] = selection[name];
        // An empty list is skipped, so a node that is only a selector gets only pSelected, and a
        // node that is only selected gets only pSelecting.
        if (!selected.empty())
            node.AddProperty("pSelected", selected);
        if (!selecting.empty())
            node.AddProperty("pSelecting", selecting);
    }
    // Without a category named "Root", the user data is not stored anywhere.
    if (auto* root = dynamic_cast<CCategoryNode*>(map_->FindNode("Root")))
        root->SetUserData(rootUserData_);
    links_.clear();
    // Node references returned by the builder methods now point into the returned map. Later calls
    // work on the new empty map.
    auto built = std::move(map_);
    map_ = std::make_unique<CNodeMapImpl>(built->GetDeviceName());
    return built;
}

}  // namespace GenApi
