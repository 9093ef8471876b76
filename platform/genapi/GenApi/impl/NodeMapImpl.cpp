/*
 * Implements the node map. It owns its nodes, finds them by short name, and guards them with one
 * recursive lock entered through MapEntry, whose depth_ counts nesting. FireChanged spreads a
 * change breadth first along dependents, dropping caches where links invalidate and firing each
 * node's callbacks once. Outside-lock callbacks collect in pendingOutside_, and the outermost
 * Leave runs them after unlocking.
 */
#include "GenApi/impl/NodeMapImpl.h"

#include "GenApi/impl/PortNode.h"
#include "GenICam/GCException.h"

#include <algorithm>
#include <unordered_set>

namespace GenApi {

// The lock is taken before depth_ changes, so the counter is only touched under the lock.
MapEntry::MapEntry(const CNodeMapImpl& map) : map_(map) {
    map_.lock_.Lock();
    ++map_.depth_;
}

MapEntry::~MapEntry() { map_.Leave(); }

void CNodeMapImpl::Leave() const {
    // Nested entries, or nothing pending, just unlock. The outermost entry swaps the pending list
    // out while still locked and runs it unlocked, so callbacks can re-enter the map; anything
    // they queue waits for their own outermost entry.
    if (--depth_ > 0 || pendingOutside_.empty()) {
        lock_.Unlock();
        return;
    }
    PendingCallbacks pending;
    pending.swap(pendingOutside_);
    lock_.Unlock();
    for (const auto& [handle, callback] : pending) {
        // Deregistered (or its node map destroyed) since it was due: it no longer wants it.
        if (!detail::IsRegistered(handle))
            continue;
        try {
            (*callback)(cbPostOutsideLock);
        } catch (...) {
            // Leaving an operation cannot fail; a callback's own error stays its own.
        }
    }
}

CNodeMapImpl::CNodeMapImpl(const gcstring& deviceName) : deviceName_(deviceName) {}

CNodeMapImpl::~CNodeMapImpl() {
    // AutoLock rather than MapEntry, so no pending callback runs; those are discarded, and each
    // node's callbacks receive NodeDestroyed instead.
    GenICam::AutoLock guard(lock_);
    pendingOutside_.clear();
    for (auto& node : nodes_)
        node->DestroyCallbacks();
}

// A duplicate short name throws, and the rejected node is destroyed with the parameter. The index
// keeps the raw pointer, which stays valid after the move.
void CNodeMapImpl::AddNode(std::unique_ptr<CNodeBase> node) {
    MapEntry guard(*this);
    const std::string name = node->GetName().str();
    if (byName_.count(name))
        GENICAM_THROW(InvalidArgumentException, "Node '%s' is declared twice.", name.c_str());
    byName_[name] = node.get();
    nodes_.push_back(std::move(node));
}

void CNodeMapImpl::GetNodes(NodeList_t& Nodes) const {
    MapEntry guard(*this);
    Nodes.clear();
    for (const auto& node : nodes_)
        Nodes.push_back(node.get());
}

INode* CNodeMapImpl::GetNode(const gcstring& Name) const { return FindNode(Name); }

CNodeBase* CNodeMapImpl::FindNode(const gcstring& name) const {
    MapEntry guard(*this);
    const auto found = byName_.find(name.str());
    return found == byName_.end() ? nullptr : found->second;
}

// All caches are cleared before any callback fires, so every callback sees a fully invalidated
// map.
void CNodeMapImpl::InvalidateNodes() const {
    MapEntry guard(*this);
    // Every node is invalidated, so none needs its reading children followed.
    for (const auto& node : nodes_)
        node->ClearOwnCache();
    for (const auto& node : nodes_)
        node->FireCallbacks(pendingOutside_);
}

void CNodeMapImpl::Poll(int64_t ElapsedTime) {
    MapEntry guard(*this);
    // Due nodes are collected first, so every timer advances by the same elapsed time before any
    // invalidation fires callbacks.
    std::vector<CNodeBase*> due;
    for (const auto& node : nodes_)
        if (node->AccumulatePollTime(ElapsedTime))
            due.push_back(node.get());
    for (CNodeBase* node : due)
        node->InvalidateNode();
}

bool CNodeMapImpl::Connect(IPort* Port, const gcstring& PortName) const {
    MapEntry guard(*this);
    auto* port = dynamic_cast<CPortNode*>(FindNode(PortName));
    // A missing name and a node that is not a port both give false.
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

// Only maps handed out through ReleaseOwnership may be destroyed. The map is deleted when self
// leaves scope and must not be used afterwards.
void CNodeMapImpl::Destroy() {
    if (!heapOwned_)
        GENICAM_THROW(LogicalErrorException, "This node map is not owned by its user and cannot be destroyed.");
    std::unique_ptr<CNodeMapImpl> self(this);
}

void CNodeMapImpl::FireChanged(CNodeBase& changed) const {
    MapEntry guard(*this);
    std::vector<CNodeBase*> order{&changed};
    std::unordered_set<const CNodeBase*> ordered{&changed};
    std::unordered_set<const CNodeBase*> invalidated;
    // If A's dependents are B (invalidating) and C, and B's dependent is C, the order becomes A,
    // B, C: B's read values are dropped, and C fires once. A node in the middle of a write still
    // has its caches dropped, but it is neither fired nor walked through.
    for (size_t i = 0; i < order.size(); ++i)
        for (const auto& [dependent, invalidates] : order[i]->Dependents()) {
            // Selected features and invalidated nodes read the device anew; nodes that merely
            // read the changed one keep their cached registers (those were written through).
            if (invalidates)
                dependent->InvalidateReadValues(invalidated);
            // A node being written through the changed one fires itself, and its dependents,
            // once its own write is done.
            if (std::find(writing_.begin(), writing_.end(), dependent) != writing_.end())
                continue;
            if (ordered.insert(dependent).second)
                order.push_back(dependent);
        }
    for (CNodeBase* node : order)
        node->FireCallbacks(pendingOutside_);
}

}  // namespace GenApi
