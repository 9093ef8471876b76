// Info objects: sets of named text properties that describe transport layers, interfaces
// and devices. Names starting with '_' are hidden: stored and readable, never listed.
#pragma once

#include <GenICam/GCString.h>

#include <map>
#include <memory>

namespace Veldo {

// No virtual destructor: objects are never deleted through this interface.
class IProperties {
public:
    virtual int GetPropertyNames(GenICam::gcstring_vector& names) const = 0;
    virtual bool GetPropertyAvailable(const GenICam::gcstring& name) const = 0;
    virtual bool GetPropertyValue(const GenICam::gcstring& name, GenICam::gcstring& value) const = 0;
    virtual IProperties& SetPropertyValue(const GenICam::gcstring& name, const GenICam::gcstring& value) = 0;
    virtual bool IsSubset(const IProperties& other) const = 0;

protected:
    ~IProperties() = default;
};

// Compares one property's value held by the store under test with the other set's value.
class IPropertyValueComparer {
public:
    virtual bool AreEqual(const GenICam::gcstring& name, const GenICam::gcstring& ownValue,
                          const GenICam::gcstring& otherValue) const = 0;

protected:
    ~IPropertyValueComparer() = default;
};

class CPropertyBag : public IProperties {
public:
    CPropertyBag() = default;
    CPropertyBag(const CPropertyBag&) = default;
    CPropertyBag& operator=(const CPropertyBag&) = default;

    // Appends the visible names in ascending order, without clearing; returns the list's size.
    int GetPropertyNames(GenICam::gcstring_vector& names) const override;
    bool GetPropertyAvailable(const GenICam::gcstring& name) const override;
    bool GetPropertyValue(const GenICam::gcstring& name, GenICam::gcstring& value) const override;
    CPropertyBag& SetPropertyValue(const GenICam::gcstring& name, const GenICam::gcstring& value) override;
    bool IsSubset(const IProperties& other) const override;
    virtual ~CPropertyBag() = default;

    // Every visible property of other exists here with a value the comparer calls equal
    // (texts compared exactly without one).
    bool IsSubset(const IProperties& other, const IPropertyValueComparer* comparer) const;

    bool HasReplacedValues() const { return replaced_; }
    bool HasAddedProperties() const { return added_; }
    void ResetChangeFlags() { replaced_ = added_ = false; }

    static bool IsHiddenPropertyName(const GenICam::gcstring& name);
    int GetVisiblePropertyCount() const;

    // Same properties, hidden ones included; change flags play no part.
    bool operator==(const CPropertyBag& other) const;
    bool operator!=(const CPropertyBag& other) const { return !(*this == other); }

private:
    std::map<GenICam::gcstring, GenICam::gcstring> properties_;
    bool replaced_ = false;
    bool added_ = false;
};

class CInfoImpl : public CPropertyBag {
public:
    CInfoImpl() = default;
    CInfoImpl(const CInfoImpl&) = default;
    CInfoImpl& operator=(const CInfoImpl&) = default;
    ~CInfoImpl() override = default;
};

// Owns its store; copies are deep, so two info objects never share one.
class CInfoBase : public IProperties {
public:
    CInfoBase();
    CInfoBase(const CInfoBase& other);
    CInfoBase& operator=(const CInfoBase& other);

    int GetPropertyNames(GenICam::gcstring_vector& names) const override;
    bool GetPropertyAvailable(const GenICam::gcstring& name) const override;
    bool GetPropertyValue(const GenICam::gcstring& name, GenICam::gcstring& value) const override;
    CInfoBase& SetPropertyValue(const GenICam::gcstring& name, const GenICam::gcstring& value) override;
    bool IsSubset(const IProperties& other) const override;
    virtual ~CInfoBase();

    bool operator==(const CInfoBase& other) const;
    bool operator!=(const CInfoBase& other) const { return !(*this == other); }
    bool operator<(const CInfoBase& other) const;

    // What every typed getter returns for an absent property.
    static GenICam::gcstring PropertyNotAvailable();

    GenICam::gcstring GetFriendlyName() const;
    bool IsFriendlyNameAvailable() const;
    CInfoBase& SetFriendlyName(const GenICam::gcstring& value);
    GenICam::gcstring GetFullName() const;
    bool IsFullNameAvailable() const;
    CInfoBase& SetFullName(const GenICam::gcstring& value);
    GenICam::gcstring GetVendorName() const;
    bool IsVendorNameAvailable() const;
    CInfoBase& SetVendorName(const GenICam::gcstring& value);
    GenICam::gcstring GetDeviceClass() const;
    bool IsDeviceClassAvailable() const;
    CInfoBase& SetDeviceClass(const GenICam::gcstring& value);
    GenICam::gcstring GetTLType() const;
    bool IsTLTypeAvailable() const;
    CInfoBase& SetTLType(const GenICam::gcstring& value);

protected:
    // The value through the object's own virtual getter, or "N/A".
    GenICam::gcstring GetValueOrNotAvailable(const char* name) const;
    const CInfoImpl& Store() const { return *store_; }

private:
    std::unique_ptr<CInfoImpl> store_;
};

class CTlInfo : public CInfoBase {
public:
    CTlInfo() = default;
    CTlInfo(const CTlInfo&) = default;
    CTlInfo& operator=(const CTlInfo&) = default;
    ~CTlInfo() override;
};

// Higher ranks sort first; classes outside the table rank 0, the emulator lowest.
int DeviceClassRank(const char* deviceClass);
// Less-than by device class rank, then by class text among the unranked classes.
bool CompareByDeviceClass(const CInfoBase& a, const CInfoBase& b);

}  // namespace Veldo
