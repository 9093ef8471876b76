/*
 * Implements the property store and the info objects built on it. CPropertyBag keeps name-to-text
 * pairs in a sorted map and records whether values were added or replaced. CInfoBase forwards
 * every IProperties call to a CInfoImpl it owns. The free functions rank device classes for
 * sorting.
 */
#include "Info.h"

#include <GenICam/GCException.h>

#include <climits>
#include <cstring>
#include <typeinfo>

namespace Veldo {

using GenICam::gcstring;
using GenICam::gcstring_vector;

namespace {
const char kNotAvailable[] = "N/A";
}

int CPropertyBag::GetPropertyNames(gcstring_vector& names) const {
    for (const auto& property : properties_) {
        if (!IsHiddenPropertyName(property.first)) names.push_back(property.first);
    }
    // The check covers the whole list, including names the caller passed in, since the size is
    // returned as int.
    if (names.size() > static_cast<size_t>(INT_MAX)) GENICAM_THROW(OutOfRangeException, "Property Name list too long");
    return static_cast<int>(names.size());
}

bool CPropertyBag::GetPropertyAvailable(const gcstring& name) const { return properties_.count(name) != 0; }

bool CPropertyBag::GetPropertyValue(const gcstring& name, gcstring& value) const {
    const auto found = properties_.find(name);
    if (found == properties_.end()) return false;
    value = found->second;
    return true;
}

CPropertyBag& CPropertyBag::SetPropertyValue(const gcstring& name, const gcstring& value) {
    const auto found = properties_.find(name);
    // An existing name keeps its entry and only sets replaced_; a new name sets added_. Both flags
    // stay set until ResetChangeFlags.
    if (found != properties_.end()) {
        found->second = value;
        replaced_ = true;
    } else {
        properties_.emplace(name, value);
        added_ = true;
    }
    return *this;
}

bool CPropertyBag::IsSubset(const IProperties& other) const { return IsSubset(other, nullptr); }

bool CPropertyBag::IsSubset(const IProperties& other, const IPropertyValueComparer* comparer) const {
    gcstring_vector names;
    // Only other's visible names are checked, so hidden properties on either side never decide the
    // result. An other with no visible properties is a subset of anything.
    other.GetPropertyNames(names);
    for (const gcstring& name : names) {
        const auto own = properties_.find(name);
        if (own == properties_.end()) return false;
        gcstring otherValue;
        other.GetPropertyValue(name, otherValue);
        const bool equal = comparer ? comparer->AreEqual(name, own->second, otherValue) : own->second == otherValue;
        if (!equal) return false;
    }
    return true;
}

bool CPropertyBag::IsHiddenPropertyName(const gcstring& name) { return !name.empty() && name.c_str()[0] == '_'; }

int CPropertyBag::GetVisiblePropertyCount() const {
    if (properties_.size() > static_cast<size_t>(INT_MAX)) throw std::bad_cast();
    int count = static_cast<int>(properties_.size());
    for (const auto& property : properties_) {
        if (IsHiddenPropertyName(property.first)) --count;
    }
    return count;
}

bool CPropertyBag::operator==(const CPropertyBag& other) const {
    return this == &other || properties_ == other.properties_;
}

CInfoBase::CInfoBase() : store_(std::make_unique<CInfoImpl>()) {}

// Copies the base part and builds a fresh CInfoImpl from other's store, so later changes to either
// object stay separate.
CInfoBase::CInfoBase(const CInfoBase& other) : IProperties(other), store_(std::make_unique<CInfoImpl>(*other.store_)) {}

CInfoBase& CInfoBase::operator=(const CInfoBase& other) {
    // Copies into the existing store, so references returned earlier by Store() stay valid and see
    // the new contents.
    if (this != &other) *store_ = *other.store_;
    return *this;
}

CInfoBase::~CInfoBase() = default;

int CInfoBase::GetPropertyNames(gcstring_vector& names) const { return store_->GetPropertyNames(names); }

bool CInfoBase::GetPropertyAvailable(const gcstring& name) const { return store_->GetPropertyAvailable(name); }

bool CInfoBase::GetPropertyValue(const gcstring& name, gcstring& value) const {
    return store_->GetPropertyValue(name, value);
}

CInfoBase& CInfoBase::SetPropertyValue(const gcstring& name, const gcstring& value) {
    store_->SetPropertyValue(name, value);
    return *this;
}

bool CInfoBase::IsSubset(const IProperties& other) const { return store_->IsSubset(other); }

bool CInfoBase::operator==(const CInfoBase& other) const { return *store_ == *other.store_; }

bool CInfoBase::operator<(const CInfoBase& other) const { return CompareByDeviceClass(*this, other); }

gcstring CInfoBase::PropertyNotAvailable() { return kNotAvailable; }

gcstring CInfoBase::GetValueOrNotAvailable(const char* name) const {
    gcstring value;
    // Absent properties read as "N/A", so only the Is...Available calls tell an absent value from
    // one set to that text.
    return GetPropertyValue(name, value) ? value : gcstring(kNotAvailable);
}

#define VELDO_INFO_BASE_KEY(Key)                                                                            \
    gcstring CInfoBase::Get##Key() const { return GetValueOrNotAvailable(#Key); }                          \
    bool CInfoBase::Is##Key##Available() const { return GetPropertyAvailable(#Key); }                      \
    CInfoBase& CInfoBase::Set##Key(const gcstring& value) { return SetPropertyValue(#Key, value); }
VELDO_INFO_BASE_KEY(FriendlyName)
VELDO_INFO_BASE_KEY(FullName)
VELDO_INFO_BASE_KEY(VendorName)
VELDO_INFO_BASE_KEY(DeviceClass)
VELDO_INFO_BASE_KEY(TLType)
#undef VELDO_INFO_BASE_KEY

CTlInfo::~CTlInfo() = default;

// A null or empty class ranks 0, like an unlisted one. Listed classes rank just below INT_MAX in
// table order, and the emulator ranks INT_MIN, so it sorts after every other class.
int DeviceClassRank(const char* deviceClass) {
    if (deviceClass == nullptr || *deviceClass == '\0') return 0;
    static const struct {
        const char* deviceClass;
        int rank;
    } kRanks[] = {
        {"KorvelUsb", INT_MAX},
        {"KorvelGigE", INT_MAX - 1},
        {"KorvelCameraLink", INT_MAX - 2},
        {"KorvelGTC/Korvel/U3V", INT_MAX - 3},
        {"KorvelGTC/Korvel/GEV", INT_MAX - 4},
        {"KorvelGTC/Korvel/CXP", INT_MAX - 5},
        {"KorvelIPCam", INT_MAX - 6},
        {"KorvelCamEmu", INT_MIN},
    };
    for (const auto& entry : kRanks) {
        if (std::strcmp(entry.deviceClass, deviceClass) == 0) return entry.rank;
    }
    return 0;
}

bool CompareByDeviceClass(const CInfoBase& a, const CInfoBase& b) {
    const gcstring classA = a.GetDeviceClass();
    const gcstring classB = b.GetDeviceClass();
    // Returning false for equal classes keeps the order strict: neither of two infos with the same
    // class precedes the other, and callers fall through to their own keys.
    if (classA == classB) return false;
    const int rankA = DeviceClassRank(classA.c_str());
    const int rankB = DeviceClassRank(classB.c_str());
    // The table's first entry (INT_MAX) sorts before its second (INT_MAX - 1). Two unlisted
    // classes both rank 0 and compare as texts.
    if (rankA != rankB) return rankA > rankB;
    return classA < classB;
}

}  // namespace Veldo
