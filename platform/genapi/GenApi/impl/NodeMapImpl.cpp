#include "GenApi/impl/NodeMapImpl.h"

#include "GenApi/impl/PortNode.h"
#include "GenICam/GCException.h"

#include <algorithm>

namespace GenApi {

CNodeMapImpl::CNodeMapImpl(const gcstring& deviceName) : deviceName_(deviceName) {}

CNodeMapImpl::~CNodeMapImpl() {
    GenICam::AutoLock guard(lock_);
    for (auto& node : nodes_)
        node->DestroyCallbacks();
}

void CNodeMapImpl::AddNode(std::unique_ptr<CNodeBase> node) {
    GenICam::AutoLock guard(lock_);
    const std::string name = node->GetName().str();
    if (byName_.count(name))
        GENICAM_THROW(InvalidArgumentException, "Node '%s' is declared twice.", name.c_str());
    byName_[name] = node.get();
    nodes_.push_back(std::move(node));
}

void CNodeMapImpl::GetNodes(NodeList_t& Nodes) const {
    GenICam::AutoLock guard(lock_);
    Nodes.clear();
    for (const auto& node : nodes_)
        Nodes.push_back(node.get());
}

INode* CNodeMapImpl::GetNode(const gcstring& Name) const { return FindNode(Name); }

CNodeBase* CNodeMapImpl::FindNode(const gcstring& name) const {
    GenICam::AutoLock guard(lock_);
    const auto found = byName_.find(name.str());
    return found == byName_.end() ? nullptr : found->second;
}

void CNodeMapImpl::InvalidateNodes() const {
    GenICam::AutoLock guard(lock_);
    for (const auto& node : nodes_)
        node->FireCallbacks();
}

void CNodeMapImpl::Poll(int64_t ElapsedTime) {
    GenICam::AutoLock guard(lock_);
    std::vector<CNodeBase*> due;
    for (const auto& node : nodes_)
        node->AccumulatePollTime(ElapsedTime, due);
    for (CNodeBase* node : due)
        node->FireCallbacks();
}

bool CNodeMapImpl::Connect(IPort* Port, const gcstring& PortName) const {
    GenICam::AutoLock guard(lock_);
    auto* port = dynamic_cast<CPortNode*>(FindNode(PortName));
    if (!port)
        return false;
    port->Connect(Port);
    return true;
}

bool CNodeMapImpl::Connect(IPort* Port) const { return Connect(Port, "Device"); }

void CNodeMapImpl::GetGenApiVersion(uint16_t& Major, uint16_t& Minor, uint16_t& SubMinor) {
    Major = 3;
    Minor = 1;
    SubMinor = 0;
}

void CNodeMapImpl::GetSchemaVersion(uint16_t& Major, uint16_t& Minor, uint16_t& SubMinor) {
    Major = 1;
    Minor = 1;
    SubMinor = 0;
}

void CNodeMapImpl::GetDeviceVersion(uint16_t& Major, uint16_t& Minor, uint16_t& SubMinor) {
    Major = deviceVersion_[0];
    Minor = deviceVersion_[1];
    SubMinor = deviceVersion_[2];
}

void CNodeMapImpl::SetDeviceVersion(uint16_t major, uint16_t minor, uint16_t subMinor) {
    deviceVersion_[0] = major;
    deviceVersion_[1] = minor;
    deviceVersion_[2] = subMinor;
}

INodeMap* CNodeMapImpl::ReleaseOwnership(std::unique_ptr<CNodeMapImpl> map) {
    map->heapOwned_ = true;
    return map.release();
}

void CNodeMapImpl::Destroy() {
    if (!heapOwned_)
        GENICAM_THROW(LogicalErrorException, "This node map is not owned by its user and cannot be destroyed.");
    std::unique_ptr<CNodeMapImpl> self(this);
}

void CNodeMapImpl::FireChanged(CNodeBase& changed) {
    GenICam::AutoLock guard(lock_);
    std::vector<CNodeBase*> order{&changed};
    for (size_t i = 0; i < order.size(); ++i)
        for (CNodeBase* dependent : order[i]->Dependents())
            if (std::find(order.begin(), order.end(), dependent) == order.end())
                order.push_back(dependent);
    for (CNodeBase* node : order)
        node->FireCallbacks();
}

}  // namespace GenApi
