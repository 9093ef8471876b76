// What every node of a node map has: names and texts, access and visibility (its own, from
// a source, and imposed), properties, the nodes it reads and writes and those that depend
// on it, callbacks, user data, read and write counters and a failure switch for tests.
// Every public operation enters the node map (its recursive lock) through CNodeMapImpl::Entry.
#pragma once

#include "GenApi/AccessMode.h"
#include "GenApi/Interfaces.h"
#include "GenApi/NodeCallback.h"
#include "GenICam/GCSynch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace GenApi {

class CNodeMapImpl;

// Holds the node map's recursive lock for one operation. When the outermost one ends, the
// lock is released first and then the callbacks registered with cbPostOutsideLock run
// for what the operation changed.
class MapEntry {
public:
    explicit MapEntry(const CNodeMapImpl& map);
    ~MapEntry();
    MapEntry(const MapEntry&) = delete;
    MapEntry& operator=(const MapEntry&) = delete;

private:
    const CNodeMapImpl& map_;
};

class CNodeBase : public virtual INode, public IUserData {
public:
    CNodeBase(CNodeMapImpl& map, const gcstring& name, EInterfaceType type);
    ~CNodeBase() override;
    CNodeBase(const CNodeBase&) = delete;
    CNodeBase& operator=(const CNodeBase&) = delete;

    // IBase
    EAccessMode GetAccessMode() const override;
    // INode
    gcstring GetName(bool FullQualified = false) const override;
    gcstring GetDisplayName() const override;
    gcstring GetToolTip() const override;
    gcstring GetDescription() const override;
    gcstring GetDocuURL() const override;
    EVisibility GetVisibility() const override;
    ECachingMode GetCachingMode() const override;
    bool IsCachable() const override;
    EInterfaceType GetPrincipalInterfaceType() const override;
    void GetChildren(NodeList_t& Children, ELinkType LinkType = ctReadingChildren) const override;
    INodeMap* GetNodeMap() const override;
    void GetPropertyNames(gcstring_vector& PropertyNames) const override;
    bool GetProperty(const gcstring& PropertyName, gcstring& ValueStr, gcstring& AttributeStr) const override;
    bool IsFeature() const override;
    bool IsStreamable() const override;
    INode* GetAlias() const override;
    int64_t GetPollingTime() const override;
    void InvalidateNode() override;
    CallbackHandleType RegisterCallback(std::unique_ptr<CNodeCallback> Callback) override;
    bool DeregisterCallback(CallbackHandleType Handle) override;
    void ImposeAccessMode(EAccessMode ImposedAccessMode) override;
    void ImposeVisibility(EVisibility ImposedVisibility) override;
    // IUserData: any pointer a user keeps with the node (the kind of a node map on "Root").
    void* GetUserData() override;
    void* SetUserData(void* UserData) override;

    // Set-up, used by builders.
    void SetDisplayName(const gcstring& text) { displayName_ = text; }
    void SetToolTip(const gcstring& text) { toolTip_ = text; }
    void SetDescription(const gcstring& text) { description_ = text; }
    void SetDocuURL(const gcstring& text) { docuUrl_ = text; }
    void SetVisibility(EVisibility visibility) { visibility_ = visibility; }
    // A register's caching mode; other nodes take theirs from the nodes they read.
    void SetCachingMode(ECachingMode mode) { cachingMode_ = mode; }
    void SetAccessMode(EAccessMode mode);
    // The node's own access mode from a function, asked at every access (a lock that
    // follows another feature, say).
    void SetAccessModeSource(std::function<EAccessMode()> source);
    void SetFeature(bool isFeature) { isFeature_ = isFeature; }
    void SetStreamable(bool streamable) { streamable_ = streamable; }
    void SetAlias(INode* alias) { alias_ = alias; }
    void SetPollingTime(int64_t milliseconds) { pollingTime_ = milliseconds; }
    // Adds a property; a second value of the same name joins the first, tab separated
    // (as do their attributes).
    void AddProperty(const gcstring& name, const gcstring& value, const gcstring& attribute = gcstring());
    // A node this one reads (its value, a limit, an address part, an access switch).
    void AddChild(INode* child);
    void AddWritingChild(INode* child);
    void AddInvalidatingChild(INode* child);
    // Changing this node fires the dependent's callbacks too. With `invalidates`, the values
    // the dependent reads may have changed on the device (a selector, an invalidator), so
    // their cached copies are dropped first.
    void AddDependent(CNodeBase* dependent, bool invalidates = false);
    const std::vector<std::pair<CNodeBase*, bool>>& Dependents() const { return dependents_; }
    // While set, every read and write of the node's value throws RuntimeException.
    void SetFailing(bool failing) { failing_ = failing; }
    // Drops what this node itself holds cached (a register's bytes); set by the loader.
    void SetCacheClearer(std::function<void()> clear) { clearCache_ = std::move(clear); }

    // The callbacks registered on this node now.
    size_t CallbackCount() const;
    uint64_t ReadCount() const { return reads_; }
    uint64_t WriteCount() const { return writes_; }

    // Called by the node map, under its lock.
    void FireCallbacks(std::vector<std::pair<CallbackHandleType, std::shared_ptr<CNodeCallback>>>& outside);
    bool AccumulatePollTime(int64_t elapsed);
    void DestroyCallbacks();
    // Drops the cached values of this node and of every node it reads, each once.
    void InvalidateReadValues(std::unordered_set<const CNodeBase*>& visited);
    // Drops what this node itself holds cached, and nothing it reads.
    void ClearOwnCache();
    const std::vector<INode*>& ReadingChildren() const { return children_; }

protected:
    CNodeMapImpl& Map() const { return map_; }
    // Checks before a value is read or written; each counts one access.
    void BeginRead() const;
    void BeginWrite();
    // One write of the node's value: checked and counted as BeginWrite does. While it lasts,
    // a change of a node it writes through (its pValue register) does not fire this node's
    // callbacks, which its own Changed() fires once at the end.
    class WriteScope {
    public:
        explicit WriteScope(CNodeBase& node);
        ~WriteScope();
        WriteScope(const WriteScope&) = delete;
        WriteScope& operator=(const WriteScope&) = delete;

    private:
        CNodeBase& node_;
    };
    // After a change: this node's callbacks and those of its dependents.
    void Changed();

private:
    struct Property {
        gcstring name;
        gcstring value;
        gcstring attribute;
    };

    CNodeMapImpl& map_;
    gcstring name_;
    EInterfaceType type_;
    gcstring displayName_;
    gcstring toolTip_;
    gcstring description_;
    gcstring docuUrl_;
    EVisibility visibility_ = Beginner;
    EVisibility imposedVisibility_ = _UndefinedVisibility;
    ECachingMode cachingMode_ = _UndefinedCachingMode;
    EAccessMode accessMode_ = RW;
    std::function<EAccessMode()> accessModeSource_;
    EAccessMode imposedAccessMode_ = _UndefinedAccesMode;
    bool isFeature_ = true;
    bool streamable_ = true;
    INode* alias_ = nullptr;
    int64_t pollingTime_ = -1;
    int64_t pollElapsed_ = 0;
    void* userData_ = nullptr;
    std::vector<Property> properties_;
    std::vector<INode*> children_;
    std::vector<INode*> writingChildren_;
    std::vector<INode*> invalidatingChildren_;
    std::vector<std::pair<CNodeBase*, bool>> dependents_;
    std::vector<std::pair<CallbackHandleType, std::shared_ptr<CNodeCallback>>> callbacks_;
    std::function<void()> clearCache_;
    bool failing_ = false;
    mutable uint64_t reads_ = 0;
    uint64_t writes_ = 0;
};

// The IValue side shared by every value node.
template <class Interface>
class CValueNode : public CNodeBase, public Interface {
public:
    using CNodeBase::CNodeBase;
    INode* GetNode() override { return this; }
};

// Reads below this scope go to the device, past any cached value, and refresh the cache
// (a value read with IgnoreCache).
class CacheBypass {
public:
    explicit CacheBypass(bool active);
    ~CacheBypass();
    CacheBypass(const CacheBypass&) = delete;
    CacheBypass& operator=(const CacheBypass&) = delete;
    static bool Active();

private:
    bool active_;
};

}  // namespace GenApi
