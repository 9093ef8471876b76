// A node map: owns its nodes in declaration order, looks them up by name, and serialises
// every access through one recursive lock (entered by MapEntry). Destroying it tells every
// callback that is still registered on one of its nodes.
#pragma once

#include "GenApi/Interfaces.h"
#include "GenApi/impl/NodeBase.h"
#include "GenICam/GCSynch.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace GenApi {

class CNodeMapImpl : public INodeMap, public IDeviceInfo, public IDestroy {
public:
    explicit CNodeMapImpl(const gcstring& deviceName = "Device");
    ~CNodeMapImpl() override;
    CNodeMapImpl(const CNodeMapImpl&) = delete;
    CNodeMapImpl& operator=(const CNodeMapImpl&) = delete;

    // INodeMap
    void GetNodes(NodeList_t& Nodes) const override;
    INode* GetNode(const gcstring& Name) const override;
    void InvalidateNodes() const override;
    void Poll(int64_t ElapsedTime) override;
    bool Connect(IPort* Port, const gcstring& PortName) const override;
    bool Connect(IPort* Port) const override;
    gcstring GetDeviceName() override { return deviceName_; }

    // IDeviceInfo
    gcstring GetModelName() override { return modelName_; }
    gcstring GetVendorName() override { return vendorName_; }
    gcstring GetToolTip() override { return toolTip_; }
    gcstring GetStandardNameSpace() override { return standardNameSpace_; }
    void GetGenApiVersion(uint16_t& Major, uint16_t& Minor, uint16_t& SubMinor) override;
    void GetSchemaVersion(uint16_t& Major, uint16_t& Minor, uint16_t& SubMinor) override;
    void GetDeviceVersion(uint16_t& Major, uint16_t& Minor, uint16_t& SubMinor) override;

    // IDestroy: only for a map handed out as heap-owned (ReleaseOwnership).
    void Destroy() override;

    // Set-up.
    void SetModelName(const gcstring& name) { modelName_ = name; }
    void SetVendorName(const gcstring& name) { vendorName_ = name; }
    void SetToolTip(const gcstring& text) { toolTip_ = text; }
    void SetDeviceVersion(uint16_t major, uint16_t minor, uint16_t subMinor);
    // Takes the node; throws InvalidArgumentException for a duplicate name.
    template <class Node>
    Node& Add(std::unique_ptr<Node> node) {
        Node& added = *node;
        AddNode(std::move(node));
        return added;
    }
    CNodeBase* FindNode(const gcstring& name) const;
    // The caller gives up its unique_ptr; Destroy() then deletes the map.
    static INodeMap* ReleaseOwnership(std::unique_ptr<CNodeMapImpl> map);

    GenICam::CLock& GetLock() const { return lock_; }
    // After a change of `changed`: the cached values its dependents read through a selector
    // or invalidator are dropped, then the changed node's callbacks and its dependents' run,
    // each node once (cbPostOutsideLock ones when the operation leaves the map).
    void FireChanged(CNodeBase& changed) const;

private:
    friend class MapEntry;
    friend class CNodeBase;
    using PendingCallbacks = std::vector<std::pair<CallbackHandleType, std::shared_ptr<CNodeCallback>>>;

    void AddNode(std::unique_ptr<CNodeBase> node);
    void Leave() const;

    mutable GenICam::CLock lock_;
    // Operations entered by the thread that holds the lock, and the cbPostOutsideLock
    // callbacks they fired; both only touched under the lock.
    mutable int depth_ = 0;
    mutable PendingCallbacks pendingOutside_;
    // Nodes whose write is under way on the lock's thread, innermost last.
    mutable std::vector<const CNodeBase*> writing_;
    gcstring deviceName_;
    gcstring modelName_;
    gcstring vendorName_;
    gcstring toolTip_;
    gcstring standardNameSpace_ = "None";
    uint16_t deviceVersion_[3] = {1, 0, 0};
    std::vector<std::unique_ptr<CNodeBase>> nodes_;
    std::map<std::string, CNodeBase*> byName_;
    bool heapOwned_ = false;
};

}  // namespace GenApi
