#include "GenApi/impl/NodeBase.h"

#include "GenApi/impl/NodeMapImpl.h"
#include "GenICam/GCException.h"

#include <algorithm>
#include <atomic>

namespace GenApi {
namespace {

CallbackHandleType NextCallbackHandle() {
    static std::atomic<CallbackHandleType> next{1};
    return next.fetch_add(1);
}

}  // namespace

CNodeBase::CNodeBase(CNodeMapImpl& map, const gcstring& name, EInterfaceType type)
    : map_(map), name_(name), type_(type), displayName_(name) {}

CNodeBase::~CNodeBase() = default;

GenICam::CLock& CNodeBase::Lock() const { return map_.GetLock(); }

EAccessMode CNodeBase::GetAccessMode() const {
    GenICam::AutoLock guard(Lock());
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
    GenICam::AutoLock guard(Lock());
    return CombineVisibilities(visibility_, imposedVisibility_);
}

ECachingMode CNodeBase::GetCachingMode() const { return cachingMode_; }
EInterfaceType CNodeBase::GetPrincipalInterfaceType() const { return type_; }

void CNodeBase::GetChildren(NodeList_t& Children, ELinkType LinkType) const {
    GenICam::AutoLock guard(Lock());
    Children.clear();
    if (LinkType == ctReadingChildren)
        Children = children_;
}

INodeMap* CNodeBase::GetNodeMap() const { return &map_; }

void CNodeBase::GetPropertyNames(gcstring_vector& PropertyNames) const {
    GenICam::AutoLock guard(Lock());
    PropertyNames.clear();
    for (const auto& property : properties_)
        PropertyNames.push_back(property.name);
}

bool CNodeBase::GetProperty(const gcstring& PropertyName, gcstring& ValueStr, gcstring& AttributeStr) const {
    GenICam::AutoLock guard(Lock());
    const auto found = std::find_if(properties_.begin(), properties_.end(),
                                    [&](const Property& property) { return property.name == PropertyName; });
    if (found == properties_.end())
        return false;
    ValueStr = found->value;
    AttributeStr = found->attribute;
    return true;
}

bool CNodeBase::IsFeature() const { return isFeature_; }
bool CNodeBase::IsStreamable() const { return streamable_; }
INode* CNodeBase::GetAlias() const { return alias_; }
int64_t CNodeBase::GetPollingTime() const { return pollingTime_; }

void CNodeBase::InvalidateNode() {
    GenICam::AutoLock guard(Lock());
    FireCallbacks();
}

CallbackHandleType CNodeBase::RegisterCallback(std::unique_ptr<CNodeCallback> Callback) {
    if (!Callback)
        return 0;
    GenICam::AutoLock guard(Lock());
    const CallbackHandleType handle = NextCallbackHandle();
    callbacks_.emplace_back(handle, std::shared_ptr<CNodeCallback>(std::move(Callback)));
    detail::RememberCallback(handle, this);
    return handle;
}

bool CNodeBase::DeregisterCallback(CallbackHandleType Handle) {
    std::shared_ptr<CNodeCallback> removed;  // destroyed after the lock is left
    {
        GenICam::AutoLock guard(Lock());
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
    GenICam::AutoLock guard(Lock());
    imposedAccessMode_ = CombineAccessModes(
        imposedAccessMode_ == _UndefinedAccesMode ? RW : imposedAccessMode_, ImposedAccessMode);
}

void CNodeBase::ImposeVisibility(EVisibility ImposedVisibility) {
    GenICam::AutoLock guard(Lock());
    imposedVisibility_ = CombineVisibilities(imposedVisibility_, ImposedVisibility);
}

void CNodeBase::SetAccessMode(EAccessMode mode) {
    GenICam::AutoLock guard(Lock());
    accessMode_ = mode;
    accessModeSource_ = nullptr;
}

void CNodeBase::SetAccessModeSource(std::function<EAccessMode()> source) {
    GenICam::AutoLock guard(Lock());
    accessModeSource_ = std::move(source);
}

void CNodeBase::AddProperty(const gcstring& name, const gcstring& value, const gcstring& attribute) {
    properties_.push_back(Property{name, value, attribute});
}

void CNodeBase::BeginRead() const {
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

void CNodeBase::Changed() { map_.FireChanged(*this); }

void CNodeBase::FireCallbacks() {
    // A callback may register or deregister callbacks, itself included: run over a copy and
    // skip those that left meanwhile.
    const auto snapshot = callbacks_;
    for (const auto& entry : snapshot) {
        const bool stillThere = std::any_of(callbacks_.begin(), callbacks_.end(),
                                            [&entry](const auto& current) { return current.first == entry.first; });
        if (stillThere)
            (*entry.second)(cbPostInsideLock);
    }
}

void CNodeBase::AccumulatePollTime(int64_t elapsed, std::vector<CNodeBase*>& due) {
    if (pollingTime_ <= 0)
        return;
    pollElapsed_ += elapsed;
    if (pollElapsed_ >= pollingTime_) {
        pollElapsed_ = 0;
        due.push_back(this);
    }
}

void CNodeBase::DestroyCallbacks() {
    auto callbacks = std::move(callbacks_);
    callbacks_.clear();
    for (auto& entry : callbacks) {
        detail::ForgetCallback(entry.first);
        entry.second->NodeDestroyed();
    }
}

}  // namespace GenApi
