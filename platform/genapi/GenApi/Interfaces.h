// The node interfaces. A node object derives from INode and from the value interface of its
// kind, so callers reach one from the other with dynamic_cast. IBase is a virtual base
// throughout, so every path to GetAccessMode meets the same object.
#pragma once

#include "GenApi/Types.h"
#include "GenICam/GCString.h"

#include <cstdint>
#include <memory>

namespace GenApi {

using GenICam::gcstring;
using GenICam::gcstring_vector;

class INodeMap;
class CNodeCallback;

class IBase {
public:
    virtual ~IBase() = default;
    virtual EAccessMode GetAccessMode() const = 0;
};

class INode : virtual public IBase {
public:
    virtual gcstring GetName(bool FullQualified = false) const = 0;
    virtual gcstring GetDisplayName() const = 0;
    virtual gcstring GetToolTip() const = 0;
    virtual gcstring GetDescription() const = 0;
    virtual gcstring GetDocuURL() const = 0;
    virtual EVisibility GetVisibility() const = 0;
    // A register's own mode; a node computed from others is as cachable as the least
    // cachable node it reads.
    virtual ECachingMode GetCachingMode() const = 0;
    virtual bool IsCachable() const = 0;
    virtual EInterfaceType GetPrincipalInterfaceType() const = 0;
    // ctReadingChildren: the nodes this one reads (its pValue, limits, access and address
    // nodes; a category's features, an enumeration's entries); ctWritingChildren: those it
    // writes; ctInvalidatingChildren: its pInvalidator nodes; ctDependingNodes: every node
    // whose value or callbacks follow this one; ctTerminalNodes: the registers and ports
    // it reads through; ctParentNodes: the nodes that read this one.
    virtual void GetChildren(NodeList_t& Children, ELinkType LinkType = ctReadingChildren) const = 0;
    virtual INodeMap* GetNodeMap() const = 0;
    // Names of the properties the node has, in the order it declares them.
    virtual void GetPropertyNames(gcstring_vector& PropertyNames) const = 0;
    // Several node names or attributes are separated by tabs. False when the node has no
    // property of that name.
    virtual bool GetProperty(const gcstring& PropertyName, gcstring& ValueStr, gcstring& AttributeStr) const = 0;
    virtual bool IsFeature() const = 0;
    virtual bool IsStreamable() const = 0;
    virtual INode* GetAlias() const = 0;
    virtual int64_t GetPollingTime() const = 0;
    // Forgets the values cached for this node (those of the registers it reads) and fires
    // its callbacks and those of the nodes that depend on it.
    virtual void InvalidateNode() = 0;
    // The node owns the callback until DeregisterCallback or until the node map goes.
    virtual CallbackHandleType RegisterCallback(std::unique_ptr<CNodeCallback> Callback) = 0;
    virtual bool DeregisterCallback(CallbackHandleType Handle) = 0;
    // The effective value is the more restrictive of the node's own and the imposed one.
    virtual void ImposeAccessMode(EAccessMode ImposedAccessMode) = 0;
    virtual void ImposeVisibility(EVisibility ImposedVisibility) = 0;
};

class IValue : virtual public IBase {
public:
    virtual INode* GetNode() = 0;
    virtual gcstring ToString(bool Verify = false, bool IgnoreCache = false) = 0;
    virtual void FromString(const gcstring& ValueStr, bool Verify = true) = 0;
};

class IInteger : virtual public IValue {
public:
    virtual void SetValue(int64_t Value, bool Verify = true) = 0;
    virtual int64_t GetValue(bool Verify = false, bool IgnoreCache = false) = 0;
    virtual int64_t GetMin() = 0;
    virtual int64_t GetMax() = 0;
    virtual int64_t GetInc() = 0;
    virtual ERepresentation GetRepresentation() = 0;
    virtual gcstring GetUnit() const = 0;
    IInteger& operator=(int64_t Value) {
        SetValue(Value);
        return *this;
    }
    int64_t operator()() { return GetValue(); }
};

class IFloat : virtual public IValue {
public:
    virtual void SetValue(double Value, bool Verify = true) = 0;
    virtual double GetValue(bool Verify = false, bool IgnoreCache = false) = 0;
    virtual double GetMin() = 0;
    virtual double GetMax() = 0;
    virtual bool HasInc() = 0;
    virtual double GetInc() = 0;
    virtual ERepresentation GetRepresentation() = 0;
    virtual gcstring GetUnit() const = 0;
    virtual int64_t GetDisplayPrecision() const = 0;
    virtual EDisplayNotation GetDisplayNotation() const = 0;
};

class IBoolean : virtual public IValue {
public:
    virtual void SetValue(bool Value, bool Verify = true) = 0;
    virtual bool GetValue(bool Verify = false, bool IgnoreCache = false) const = 0;
};

class ICommand : virtual public IValue {
public:
    virtual void Execute(bool Verify = true) = 0;
    virtual bool IsDone(bool Verify = true) = 0;
};

class IString : virtual public IValue {
public:
    virtual void SetValue(const gcstring& Value, bool Verify = true) = 0;
    virtual gcstring GetValue(bool Verify = false, bool IgnoreCache = false) = 0;
    virtual int64_t GetMaxLength() = 0;
};

class IRegister : virtual public IValue {
public:
    virtual void Set(const uint8_t* Buffer, int64_t Length, bool Verify = true) = 0;
    virtual void Get(uint8_t* Buffer, int64_t Length, bool Verify = false, bool IgnoreCache = false) = 0;
    virtual int64_t GetLength() = 0;
    virtual int64_t GetAddress() = 0;
};

class IEnumEntry : virtual public IValue {
public:
    virtual int64_t GetValue() = 0;
    virtual gcstring GetSymbolic() const = 0;
    virtual double GetNumericValue() = 0;
};

class IEnumeration : virtual public IValue {
public:
    // The symbolics of the entries that are available now, in declaration order.
    virtual void GetSymbolics(gcstring_vector& Symbolics) = 0;
    // Every entry, available or not, in declaration order.
    virtual void GetEntries(NodeList_t& Entries) = 0;
    virtual void SetIntValue(int64_t Value, bool Verify = true) = 0;
    virtual int64_t GetIntValue(bool Verify = false, bool IgnoreCache = false) = 0;
    virtual IEnumEntry* GetEntryByName(const gcstring& Symbolic) = 0;
    virtual IEnumEntry* GetEntry(int64_t IntValue) = 0;
    virtual IEnumEntry* GetCurrentEntry(bool Verify = false, bool IgnoreCache = false) = 0;
};

class ICategory : virtual public IValue {
public:
    // May hold null entries for features that are no values.
    virtual void GetFeatures(FeatureList_t& Features) = 0;
};

class IPort : virtual public IBase {
public:
    virtual void Read(void* Buffer, int64_t Address, int64_t Length) = 0;
    virtual void Write(const void* Buffer, int64_t Address, int64_t Length) = 0;
};

class INodeMap {
public:
    virtual ~INodeMap() = default;
    virtual void GetNodes(NodeList_t& Nodes) const = 0;
    virtual INode* GetNode(const gcstring& Name) const = 0;
    // Every cached value is forgotten and every node fires its callbacks.
    virtual void InvalidateNodes() const = 0;
    // Nodes whose polling time has elapsed forget their cached values and fire their
    // callbacks (and those of the nodes that depend on them).
    virtual void Poll(int64_t ElapsedTime) = 0;
    virtual bool Connect(IPort* Port, const gcstring& PortName) const = 0;
    virtual bool Connect(IPort* Port) const = 0;
    virtual gcstring GetDeviceName() = 0;
};

class IDeviceInfo {
public:
    virtual ~IDeviceInfo() = default;
    virtual gcstring GetModelName() = 0;
    virtual gcstring GetVendorName() = 0;
    virtual gcstring GetToolTip() = 0;
    virtual gcstring GetStandardNameSpace() = 0;
    virtual void GetGenApiVersion(uint16_t& Major, uint16_t& Minor, uint16_t& SubMinor) = 0;
    virtual void GetSchemaVersion(uint16_t& Major, uint16_t& Minor, uint16_t& SubMinor) = 0;
    virtual void GetDeviceVersion(uint16_t& Major, uint16_t& Minor, uint16_t& SubMinor) = 0;
};

class IUserData {
public:
    virtual ~IUserData() = default;
    virtual void* GetUserData() = 0;
    virtual void* SetUserData(void* UserData) = 0;
};

class IDestroy {
public:
    virtual ~IDestroy() = default;
    virtual void Destroy() = 0;
};

}  // namespace GenApi
