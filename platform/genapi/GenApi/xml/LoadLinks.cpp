// What the loader reads alike for every node: its texts, its links to other nodes (those a
// value needs, and those it can do without), its selected features, invalidators and alias,
// its access, and the node its pValue names.
#include "GenApi/xml/Loader.h"

#include "GenICam/CLog.h"
#include "GenICam/GCException.h"

#include <log4cpp/Category.hh>

namespace GenApi {
namespace xml {

void Loader::ApplyTexts(CNodeBase& node, const XMLElement* e) {
    if (const auto tip = Text(e, "ToolTip"); !tip.empty())
        node.SetToolTip(tip);
    if (const auto description = Text(e, "Description"); !description.empty())
        node.SetDescription(description);
    if (const auto display = Text(e, "DisplayName"); !display.empty())
        node.SetDisplayName(display);
    if (const auto url = Text(e, "DocuURL"); !url.empty())
        node.SetDocuURL(url);
    node.SetVisibility(ParseVisibility(Text(e, "Visibility", "Beginner")));
    node.SetStreamable(Text(e, "Streamable", "No") == "Yes");
    if (const auto polling = Text(e, "PollingTime"); !polling.empty())
        node.SetPollingTime(ParseIntegerText(polling, node.GetName()));
}

CNodeBase& Loader::Require(const std::string& name, const gcstring& from) const {
    CNodeBase* node = map_->FindNode(name);
    if (!node)
        GENICAM_THROW(InvalidArgumentException, "Node '%s' refers to node '%s', which does not exist.",
                      from.c_str(), name.c_str());
    return *node;
}

// Records a pointer of `node` to the node named `target`: as its property of that name,
// as a node it reads (or, for an invalidator, is invalidated by), and as a node whose
// change reaches this one's callbacks.
CNodeBase& Loader::Link(CNodeBase& node, const char* property, const std::string& target, LinkKind kind,
                        const gcstring& attribute) {
    CNodeBase& found = Require(target, node.GetName());
    node.AddProperty(property, target, attribute);
    if (kind == LinkKind::Invalidates) {
        node.AddInvalidatingChild(&found);
    } else {
        node.AddChild(&found);
        if (kind == LinkKind::Value)
            references_[node.GetName().str()].push_back(target);
    }
    found.AddDependent(&node, kind == LinkKind::Invalidates);
    return found;
}

// The optional pointer child of that name.
CNodeBase* Loader::LinkIfGiven(CNodeBase& node, const XMLElement* e, const char* property, LinkKind kind) {
    const std::string target = Text(e, property);
    return target.empty() ? nullptr : &Link(node, property, target, kind);
}

// A link no value needs (a category's feature, a selected feature, an invalidator, an
// alias) to a node the document lacks is left out with a warning: the rest of the
// document is still sound, and other GenICam readers load such documents.
CNodeBase* Loader::FindLinked(const std::string& name, const gcstring& from, const char* property) const {
    CNodeBase* node = map_->FindNode(name);
    if (!node)
        GenICam::CLog::GetLogger("GenApi.DocumentLoader")
            ->warn("Node '%s' refers to node '%s' (%s), which does not exist; the link is left out.",
                   from.c_str(), name.c_str(), property);
    return node;
}

void Loader::WireCommon(CNodeBase& node, const XMLElement* e) {
    const gcstring name = node.GetName();
    // Writing a selector changes what its selected features read on the device.
    for (const auto& selected : Texts(e, "pSelected")) {
        CNodeBase* feature = FindLinked(selected, name, "pSelected");
        if (!feature)
            continue;
        node.AddProperty("pSelected", selected);
        node.AddDependent(feature, true);
        selecting_[selected].push_back(name.str());
    }
    for (const auto& invalidator : Texts(e, "pInvalidator"))
        if (FindLinked(invalidator, name, "pInvalidator"))
            Link(node, "pInvalidator", invalidator, LinkKind::Invalidates);
    if (const std::string alias = Text(e, "pAlias"); !alias.empty())
        if (CNodeBase* target = FindLinked(alias, name, "pAlias")) {
            node.SetAlias(target);
            node.AddProperty("pAlias", alias);
        }
}

// Access from pIsImplemented, pIsAvailable, pIsLocked and ImposedAccessMode around the
// node's own mode.
void Loader::WireAccess(CNodeBase& node, const XMLElement* e, std::function<EAccessMode()> own) {
    const gcstring name = node.GetName();
    INode* implemented = LinkIfGiven(node, e, "pIsImplemented", LinkKind::Reads);
    INode* available = LinkIfGiven(node, e, "pIsAvailable", LinkKind::Reads);
    INode* locked = LinkIfGiven(node, e, "pIsLocked", LinkKind::Reads);
    const EAccessMode imposed = ParseAccess(Text(e, "ImposedAccessMode"), _UndefinedAccesMode);
    node.SetAccessModeSource([implemented, available, locked, imposed, own, name]() {
        DepthGuard guard(name);
        if (implemented && ReadNumber(implemented) == 0)
            return NI;
        if (available && ReadNumber(available) == 0)
            return NA;
        EAccessMode mode = own ? own() : RW;
        if (locked && ReadNumber(locked) != 0)
            mode = mode == RW ? RO : mode == WO ? NA : mode;
        return CombineAccessModes(mode, imposed);
    });
}

std::function<EAccessMode()> Loader::AccessOf(INode* target) {
    return [target] { return target->GetAccessMode(); };
}

// pValue, when given: the node's value is that node's, which it also writes.
CNodeBase* Loader::ValueTarget(CNodeBase& node, const XMLElement* e) {
    CNodeBase* target = LinkIfGiven(node, e, "pValue", LinkKind::Value);
    if (target)
        node.AddWritingChild(target);
    return target;
}

}  // namespace xml
}  // namespace GenApi
