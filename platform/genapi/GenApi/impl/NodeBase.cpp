/*
 * Implements what every node of a node map shares: texts, an access mode built from the node's own
 * setting, an optional source function and accumulated impositions, properties whose repeated
 * values join with tabs, and the link lists that tie nodes together. Most public operations hold a
 * MapEntry on the owning map, so they run under its recursive lock. The derived link kinds are
 * recomputed from the stored lists on each call. The map calls FireCallbacks, InvalidateReadValues
 * and DestroyCallbacks, and WriteScope puts a node on the map's writing_ list so that FireChanged
 * skips it until its write ends.
 */
#include "GenApi/impl/NodeBase.h"

#include "GenApi/impl/NodeMapImpl.h"
#include "GenICam/GCException.h"

#include <algorithm>
#include <atomic>
#include <string_view>

namespace GenApi {
namespace {

// One counter for the whole process, so handles are unique across nodes and maps; it starts at 1,
// which leaves 0 for RegisterCallback's null case.
CallbackHandleType NextCallbackHandle() {
    static std::atomic<CallbackHandleType> next{1};
    return next.fetch_add(1);
}

// Counts the active CacheBypass scopes per thread, so one thread's bypass never reaches another
// thread's reads.
thread_local int cacheBypassDepth = 0;

// Skips null and anything already present, so the list keeps first-insertion order.
void AppendOnce(std::vector<INode*>& list, INode* node) {
    if (node && std::find(list.begin(), list.end(), node) == list.end())
        list.push_back(node);
}

// Yields tab-separated names with no leading or trailing tab; nodes A and B give "A\tB", and an
// empty list gives an empty string.
gcstring JoinNames(const NodeList_t& nodes) {
    std::string text;
    for (INode* node : nodes) {
        if (!text.empty())
            text += '\t';
        text += node->GetName().str();
    }
    return text;
}

}  // namespace

// An inactive scope changes nothing, and the destructor decrements only when the constructor
// incremented, so the depth stays balanced.
CacheBypass::CacheBypass(bool active) : active_(active) {
    if (active_)
        ++cacheBypassDepth;
}

CacheBypass::~CacheBypass() {
    if (active_)
        --cacheBypassDepth;
}

bool CacheBypass::Active() { return cacheBypassDepth > 0; }

CNodeBase::CNodeBase(CNodeMapImpl& map, const gcstring& name, EInterfaceType type)
    : map_(map), name_(name), type_(type), displayName_(name) {}

CNodeBase::~CNodeBase() = default;

// A source function, when set, is asked on every call instead of the stored mode; the result is
// combined with the accumulated imposition.
EAccessMode CNodeBase::GetAccessMode() const {
    MapEntry guard(map_);
    const EAccessMode own = accessModeSource_ ? accessModeSource_() : accessMode_;
    return CombineAccessModes(own, imposedAccessMode_);
}

gcstring CNodeBase::GetName(bool FullQualified) const {
    return FullQualified ? gcstring("Device::") + name_ : name_;
}

gcstring CNodeBase::GetDisplayName() const { return displayName_; }
gcstring CNodeBase::GetToolTip() const { return toolTip_; }
gcstring CNodeBase::GetDescription() const { return description_; }
gcstring CNodeBase::GetDocuURL() const { return docuUrl_; }

EVisibility CNodeBase::GetVisibility() const {
    MapEntry guard(map_);
    return CombineVisibilities(visibility_, imposedVisibility_);
}

// Registers answer with their explicit mode. For other nodes, terminals WriteThrough and
// WriteAround give WriteAround, a single NoCache terminal ends the loop with NoCache, and a node
// without terminals gets WriteThrough.
ECachingMode CNodeBase::GetCachingMode() const {
    MapEntry guard(map_);
    if (cachingMode_ != _UndefinedCachingMode)
        return cachingMode_;
    // As cachable as the least cachable node read through (the modes are ordered so);
    // a node that reads nothing keeps its own value.
    NodeList_t terminals;
    GetChildren(terminals, ctTerminalNodes);
    ECachingMode mode = WriteThrough;
    for (INode* terminal : terminals) {
        const ECachingMode own = dynamic_cast<CNodeBase*>(terminal)->cachingMode_;
        if (own == NoCache)
            return NoCache;
        if (own == WriteAround)
            mode = WriteAround;
    }
    return mode;
}

// pollingTime_ defaults to -1, so only a positive polling period makes a node uncachable.
bool CNodeBase::IsCachable() const { return GetCachingMode() != NoCache && pollingTime_ <= 0; }

EInterfaceType CNodeBase::GetPrincipalInterfaceType() const { return type_; }

// The output is cleared first; the three stored lists come back in the order they were added.
void CNodeBase::GetChildren(NodeList_t& Children, ELinkType LinkType) const {
    MapEntry guard(map_);
    Children.clear();
    switch (LinkType) {
    case ctReadingChildren:
        Children = children_;
        break;
    case ctWritingChildren:
        Children = writingChildren_;
        break;
    case ctInvalidatingChildren:
        Children = invalidatingChildren_;
        break;
    case ctDependingNodes: {
        // Every node whose value or callbacks follow this one, nearest first.
        std::vector<const CNodeBase*> order{this};
        // Walks dependents_ breadth first, with this node in the walk but not in the result, and
        // takes each node once even through cycles: if A has B and C and B has C and D, A gets B,
        // C, D.
        for (size_t i = 0; i < order.size(); ++i)
            for (const auto& dependent : order[i]->dependents_)
                if (std::find(order.begin(), order.end(), dependent.first) == order.end()) {
                    order.push_back(dependent.first);
                    Children.push_back(dependent.first);
                }
        break;
    }
    case ctTerminalNodes: {
        // Registers read through, found breadth first along the reading children; a register
        // is a terminal of itself.
        std::vector<const CNodeBase*> seen{this};
        for (size_t i = 0; i < seen.size(); ++i) {
            const CNodeBase* node = seen[i];
            // The walk does not stop at a register; its own reading children are followed too.
            if (node->cachingMode_ != _UndefinedCachingMode)
                AppendOnce(Children, const_cast<CNodeBase*>(node));
            for (INode* child : node->children_) {
                const auto* next = dynamic_cast<const CNodeBase*>(child);
                if (next && std::find(seen.begin(), seen.end(), next) == seen.end())
                    seen.push_back(next);
            }
        }
        break;
    }
    // Scans every node of the map; parents come back in the map's node order.
    case ctParentNodes: {
        NodeList_t nodes;
        map_.GetNodes(nodes);
        for (INode* node : nodes) {
            const auto& children = dynamic_cast<CNodeBase*>(node)->children_;
            if (std::find(children.begin(), children.end(), this) != children.end())
                Children.push_back(node);
        }
        break;
    }
    }
}

INodeMap* CNodeBase::GetNodeMap() const { return &map_; }

// Stored names come first, in the order added. A register is its own terminal, so it always lists
// pTerminal.
void CNodeBase::GetPropertyNames(gcstring_vector& PropertyNames) const {
    MapEntry guard(map_);
    PropertyNames.clear();
    for (const auto& property : properties_)
        PropertyNames.push_back(property.name);
    if (!dependents_.empty())
        PropertyNames.push_back("pDependent");
    NodeList_t terminals;
    GetChildren(terminals, ctTerminalNodes);
    if (!terminals.empty())
        PropertyNames.push_back("pTerminal");
}

bool CNodeBase::GetProperty(const gcstring& PropertyName, gcstring& ValueStr, gcstring& AttributeStr) const {
    MapEntry guard(map_);
    const auto found = std::find_if(properties_.begin(), properties_.end(),
                                    [&](const Property& property) { return property.name == PropertyName; });
    if (found != properties_.end()) {
        ValueStr = found->value;
        AttributeStr = found->attribute;
        return true;
    }
    // Links the node map derives rather than the document states.
    NodeList_t nodes;
    // A stored property of the same name wins over these. pDependent gives direct dependents only
    // and pTerminal gives the full terminal walk, both tab-joined with an empty attribute; an
    // unknown name or an empty list gives false.
    if (PropertyName == "pDependent")
        for (const auto& dependent : dependents_)
            AppendOnce(nodes, dependent.first);
    else if (PropertyName == "pTerminal")
        GetChildren(nodes, ctTerminalNodes);
    if (nodes.empty())
        return false;
    ValueStr = JoinNames(nodes);
    AttributeStr = gcstring();
    return true;
}

bool CNodeBase::IsFeature() const { return isFeature_; }
bool CNodeBase::IsStreamable() const { return streamable_; }
INode* CNodeBase::GetAlias() const { return alias_; }
int64_t CNodeBase::GetPollingTime() const { return pollingTime_; }

void* CNodeBase::GetUserData() {
    MapEntry guard(map_);
    return userData_;
}

void* CNodeBase::SetUserData(void* UserData) {
    MapEntry guard(map_);
    void* previous = userData_;
    userData_ = UserData;
    return previous;
}

// Clears this node and everything reachable through its reading children, then fires callbacks for
// this node and its dependents.
void CNodeBase::InvalidateNode() {
    MapEntry guard(map_);
    std::unordered_set<const CNodeBase*> visited;
    InvalidateReadValues(visited);
    Changed();
}

void CNodeBase::InvalidateReadValues(std::unordered_set<const CNodeBase*>& visited) {
    // A node already in the set returns at once, which ends cycles and clears a shared child only
    // once; FireChanged passes one set through a whole change.
    if (!visited.insert(this).second)
        return;
    ClearOwnCache();
    for (INode* child : children_)
        if (auto* node = dynamic_cast<CNodeBase*>(child))
            node->InvalidateReadValues(visited);
}

void CNodeBase::ClearOwnCache() {
    if (clearCache_)
        clearCache_();
}

CallbackHandleType CNodeBase::RegisterCallback(std::unique_ptr<CNodeCallback> Callback) {
    if (!Callback)
        return 0;
    MapEntry guard(map_);
    const CallbackHandleType handle = NextCallbackHandle();
    // Held by a shared_ptr, so FireCallbacks' snapshot and the map's pending list can keep a
    // callback alive after it is deregistered.
    callbacks_.emplace_back(handle, std::shared_ptr<CNodeCallback>(std::move(Callback)));
    detail::RememberCallback(handle, this);
    return handle;
}

size_t CNodeBase::CallbackCount() const {
    MapEntry guard(map_);
    return callbacks_.size();
}

// Only this node's list is searched, so an unknown handle, or one from another node, gives false.
bool CNodeBase::DeregisterCallback(CallbackHandleType Handle) {
    std::shared_ptr<CNodeCallback> removed;  // destroyed after the lock is left
    {
        MapEntry guard(map_);
        const auto found = std::find_if(callbacks_.begin(), callbacks_.end(),
                                        [Handle](const auto& entry) { return entry.first == Handle; });
        if (found == callbacks_.end())
            return false;
        removed = std::move(found->second);
        callbacks_.erase(found);
        detail::ForgetCallback(Handle);
    }
    return true;
}

void CNodeBase::ImposeAccessMode(EAccessMode ImposedAccessMode) {
    MapEntry guard(map_);
    // Each call combines with the impositions made before, with an undefined start counted as RW,
    // so impositions accumulate.
    imposedAccessMode_ = CombineAccessModes(
        imposedAccessMode_ == _UndefinedAccesMode ? RW : imposedAccessMode_, ImposedAccessMode);
}

void CNodeBase::ImposeVisibility(EVisibility ImposedVisibility) {
    MapEntry guard(map_);
    imposedVisibility_ = CombineVisibilities(imposedVisibility_, ImposedVisibility);
}

void CNodeBase::SetAccessMode(EAccessMode mode) {
    MapEntry guard(map_);
    accessMode_ = mode;
    // Drops the source function, which would otherwise keep overriding the fixed mode.
    accessModeSource_ = nullptr;
}

void CNodeBase::SetAccessModeSource(std::function<EAccessMode()> source) {
    MapEntry guard(map_);
    accessModeSource_ = std::move(source);
}

void CNodeBase::AddProperty(const gcstring& name, const gcstring& value, const gcstring& attribute) {
    const auto found = std::find_if(properties_.begin(), properties_.end(),
                                    [&](const Property& property) { return property.name == name; });
    if (found == properties_.end()) {
        properties_.push_back(Property{name, value, attribute});
        return;
    }
    // The same link named twice (a variable both formulas of a converter use) counts once.
    // The lists are read in place: a category of thousands of features adds them one by one.
    const std::string_view values(found->value.c_str(), found->value.size());
    const std::string_view attributes(found->attribute.c_str(), found->attribute.size());
    const std::string_view newValue(value.c_str(), value.size());
    const std::string_view newAttribute(attribute.c_str(), attribute.size());
    size_t valueCount = 0;
    for (size_t start = 0, attributeStart = 0;; ++valueCount) {
        const size_t tab = values.find('\t', start);
        const std::string_view part = values.substr(start, tab == std::string_view::npos ? tab : tab - start);
        std::string_view partAttribute;
        // The attribute list may be shorter than the value list. Once it runs out, attributeStart
        // passes its end by one and later values pair with an empty attribute; <= still reads an
        // empty field after a final tab.
        if (attributeStart <= attributes.size()) {
            const size_t attributeTab = attributes.find('\t', attributeStart);
            partAttribute = attributes.substr(
                attributeStart, attributeTab == std::string_view::npos ? attributeTab : attributeTab - attributeStart);
            attributeStart = attributeTab == std::string_view::npos ? attributes.size() + 1 : attributeTab + 1;
        }
        if (part == newValue && partAttribute == newAttribute)
            return;
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    // The loop leaves valueCount at the index of the last value, so this yields the count of
    // stored values: "A\tB" stops at 1, which gives 2.
    ++valueCount;
    found->value += gcstring("\t") + value;
    // When neither the new attribute nor any stored one has text, the attribute string is left
    // alone and may hold fewer fields than there are values.
    if (attribute.empty() && attributes.find_first_not_of('\t') == std::string_view::npos)
        return;
    // Attributes stay aligned with their values: one per value once any is given.
    std::string aligned;
    size_t attributeStart = 0;
    // Copies one stored attribute per stored value and pads missing ones with empty fields: values
    // A and B with no attributes, plus C with x, give the fields empty, empty, x.
    for (size_t i = 0; i < valueCount; ++i) {
        if (i > 0)
            aligned += '\t';
        if (attributeStart < attributes.size()) {
            const size_t attributeTab = attributes.find('\t', attributeStart);
            aligned += attributes.substr(attributeStart, attributeTab == std::string_view::npos
                                                             ? attributeTab
                                                             : attributeTab - attributeStart);
            attributeStart = attributeTab == std::string_view::npos ? attributes.size() : attributeTab + 1;
        }
    }
    aligned += '\t';
    aligned += newAttribute;
    found->attribute = gcstring(std::move(aligned));
}

void CNodeBase::AddChild(INode* child) { AppendOnce(children_, child); }
void CNodeBase::AddWritingChild(INode* child) { AppendOnce(writingChildren_, child); }
void CNodeBase::AddInvalidatingChild(INode* child) { AppendOnce(invalidatingChildren_, child); }

// A repeated dependent keeps its first position, and its invalidates flag is ORed in, so an
// invalidating link stays invalidating.
void CNodeBase::AddDependent(CNodeBase* dependent, bool invalidates) {
    for (auto& known : dependents_)
        if (known.first == dependent) {
            known.second = known.second || invalidates;
            return;
        }
    dependents_.emplace_back(dependent, invalidates);
}

void CNodeBase::BeginRead() const {
    // The failure switch is tested before the access mode, and the counter moves only after both
    // pass, so refused reads are not counted.
    if (failing_)
        GENICAM_THROW(RuntimeException, "Reading node '%s' failed.", name_.c_str());
    if (!IsReadable(GetAccessMode()))
        GENICAM_THROW(AccessException, "Node '%s' is not readable.", name_.c_str());
    ++reads_;
}

void CNodeBase::BeginWrite() {
    if (failing_)
        GENICAM_THROW(RuntimeException, "Writing node '%s' failed.", name_.c_str());
    if (!IsWritable(GetAccessMode()))
        GENICAM_THROW(AccessException, "Node '%s' is not writable.", name_.c_str());
    ++writes_;
}

CNodeBase::WriteScope::WriteScope(CNodeBase& node) : node_(node) {
    // BeginWrite runs before the push. A refused write therefore throws with nothing pushed, and
    // the destructor never runs.
    node_.BeginWrite();
    node_.map_.writing_.push_back(&node_);
}

CNodeBase::WriteScope::~WriteScope() {
    auto& writing = node_.map_.writing_;
    // Removes the latest entry for this node, so nested writes of one node unwind in order;
    // std::next(found).base() points at that same element.
    const auto found = std::find(writing.rbegin(), writing.rend(), &node_);
    if (found != writing.rend())
        writing.erase(std::next(found).base());
}

void CNodeBase::Changed() { map_.FireChanged(*this); }

void CNodeBase::FireCallbacks(std::vector<std::pair<CallbackHandleType, std::shared_ptr<CNodeCallback>>>& outside) {
    // A callback may register or deregister callbacks, itself included: run over a copy and
    // skip those that left meanwhile.
    const auto snapshot = callbacks_;
    for (const auto& entry : snapshot) {
        const bool stillThere = std::any_of(callbacks_.begin(), callbacks_.end(),
                                            [&entry](const auto& current) { return current.first == entry.first; });
        if (!stillThere)
            continue;
        // Inside-lock callbacks run now. Outside-lock ones go onto the map's pending list for
        // Leave. A callback registered during the loop is not in the snapshot and waits for the
        // next change.
        if (entry.second->GetCallbackType() == cbPostOutsideLock)
            outside.push_back(entry);
        else
            (*entry.second)(cbPostInsideLock);
    }
}

// Nodes without a positive period are never due. With a period of 100 and steps of 60, the calls
// give false at 60 and true at 120, and then the count restarts at 0, so the excess 20 is dropped.
bool CNodeBase::AccumulatePollTime(int64_t elapsed) {
    if (pollingTime_ <= 0)
        return false;
    pollElapsed_ += elapsed;
    if (pollElapsed_ < pollingTime_)
        return false;
    pollElapsed_ = 0;
    return true;
}

void CNodeBase::DestroyCallbacks() {
    // The list is moved out before NodeDestroyed runs, so no callback is found on the node any
    // more; clear() leaves the moved-from vector definitely empty.
    auto callbacks = std::move(callbacks_);
    callbacks_.clear();
    for (auto& entry : callbacks) {
        detail::ForgetCallback(entry.first);
        entry.second->NodeDestroyed();
    }
}

}  // namespace GenApi
