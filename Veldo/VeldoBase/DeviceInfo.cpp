/*
 * Implements device and interface info. Typed accessors generated from the key list store texts in
 * the inherited property store. Filter matching compares address properties as IPv4 numbers
 * through GigEPropertyValueComparer. The less-than operators order by device class rank first,
 * then by serial number or interface id.
 */
#include "DeviceInfo.h"

#include <GenICam/GCException.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Veldo {

using GenICam::gcstring;

namespace {

bool IsAddressKey(const gcstring& name) {
    return name == "IpAddress" || name == "DefaultGateway" || name == "SubnetMask";
}

// The number after the first ':', or 0 when there is none.
unsigned short PortOf(const gcstring& value) {
    unsigned short port = 0;
    if (std::sscanf(value.c_str(), "%*[^:]:%hu", &port) != 1) return 0;
    return port;
}

// Digits only and within a signed 64-bit number.
bool ParseSerialNumber(const gcstring& text, long long& number) {
    if (text.empty()) return false;
    // Any sign, blank or other non-digit makes the text non-numeric, so "-5" and " 12" sort as
    // texts.
    for (const char c : text.str()) {
        if (c < '0' || c > '9') return false;
    }
    errno = 0;
    number = std::strtoll(text.c_str(), nullptr, 10);
    // errno is cleared before the call so that only an overflow in this strtoll, such as twenty
    // nines, reports ERANGE.
    return errno != ERANGE;
}

}  // namespace

uint32_t ParseIpv4Address(const gcstring& text) {
    if (text.empty()) return 0;
    // Read wide so that a part too large for an int fails the range check instead of wrapping.
    long long parts[4] = {};
    if (std::sscanf(text.c_str(), " %lli . %lli . %lli . %lli ", &parts[0], &parts[1], &parts[2], &parts[3]) != 4) {
        GENICAM_THROW(RuntimeException, "Invalid address: %s", text.c_str());
    }
    uint32_t address = 0;
    for (const long long part : parts) {
        if (part < 0 || part > 255) GENICAM_THROW(RuntimeException, "Invalid address: %s", text.c_str());
        address = (address << 8) | static_cast<uint32_t>(part);
    }
    return address;
}

bool GigEPropertyValueComparer::AreEqual(const gcstring& name, const gcstring& ownValue,
                                         const gcstring& otherValue) const {
    // Both empty counts as equal even for address names. With only one side empty, that side
    // parses as address 0.
    if (ownValue.empty() && otherValue.empty()) return true;
    if (name == "Address") {
        if (ParseIpv4Address(ownValue) != ParseIpv4Address(otherValue)) return false;
        return PortOf(ownValue) == PortOf(otherValue);
    }
    if (IsAddressKey(name)) return ParseIpv4Address(ownValue) == ParseIpv4Address(otherValue);
    return ownValue == otherValue;
}

CDeviceInfo::~CDeviceInfo() = default;

CDeviceInfo& CDeviceInfo::SetPropertyValue(const gcstring& name, const gcstring& value) {
    CInfoBase::SetPropertyValue(name, value);
    return *this;
}

bool CDeviceInfo::IsSubset(const IProperties& other) const {
    const GigEPropertyValueComparer comparer;
    // Runs the store's subset test with the address-aware comparer instead of the exact text match
    // that CInfoBase::IsSubset uses.
    return Store().IsSubset(other, &comparer);
}

#define VELDO_DEFINE_DEVICE_KEY(Key)                                                                   \
    gcstring CDeviceInfo::Get##Key() const { return GetValueOrNotAvailable(#Key); }                   \
    bool CDeviceInfo::Is##Key##Available() const { return GetPropertyAvailable(#Key); }               \
    CDeviceInfo& CDeviceInfo::Set##Key(const gcstring& value) { return SetPropertyValue(#Key, value); }
VELDO_DEVICE_INFO_KEYS(VELDO_DEFINE_DEVICE_KEY)
#undef VELDO_DEFINE_DEVICE_KEY

CDeviceInfo& CDeviceInfo::SetFriendlyName(const gcstring& value) { return SetPropertyValue("FriendlyName", value); }
// Like SetFriendlyName, these return CDeviceInfo& where the base setters return CInfoBase&, so
// chained calls stay on the device type.
CDeviceInfo& CDeviceInfo::SetFullName(const gcstring& value) { return SetPropertyValue("FullName", value); }
CDeviceInfo& CDeviceInfo::SetVendorName(const gcstring& value) { return SetPropertyValue("VendorName", value); }
CDeviceInfo& CDeviceInfo::SetDeviceClass(const gcstring& value) { return SetPropertyValue("DeviceClass", value); }

bool CDeviceInfo::IsIpConfigBitSet(const char* hiddenName, unsigned bit) const {
    gcstring word;
    if (!GetPropertyValue(hiddenName, word)) {
        GENICAM_THROW(InvalidArgumentException,
                      "Device info object doesn't contain information about the IP configuration");
    }
    // Read as base-10 text: "1792" is 256 + 512 + 1024 and sets bits 8, 9 and 10. Text that is not
    // a number reads as 0, so every bit is clear.
    const long value = std::strtol(word.c_str(), nullptr, 10);
    return (static_cast<unsigned long>(value) >> bit) & 1u;
}

bool CDeviceInfo::IsIpConfigCurrentBit8() const { return IsIpConfigBitSet("_PortableIpConfigCurrent", 8); }
bool CDeviceInfo::IsIpConfigCurrentBit9() const { return IsIpConfigBitSet("_PortableIpConfigCurrent", 9); }
bool CDeviceInfo::IsIpConfigCurrentBit10() const { return IsIpConfigBitSet("_PortableIpConfigCurrent", 10); }
bool CDeviceInfo::IsIpConfigOptionsBit8() const { return IsIpConfigBitSet("_PortableIpConfigOptions", 8); }
bool CDeviceInfo::IsIpConfigOptionsBit9() const { return IsIpConfigBitSet("_PortableIpConfigOptions", 9); }
bool CDeviceInfo::IsIpConfigOptionsBit10() const { return IsIpConfigBitSet("_PortableIpConfigOptions", 10); }

bool CDeviceInfo::operator<(const CDeviceInfo& other) const {
    if (GetDeviceClass() != other.GetDeviceClass()) return CompareByDeviceClass(*this, other);
    const gcstring serialA = GetSerialNumber();
    const gcstring serialB = other.GetSerialNumber();
    long long numberA = 0;
    long long numberB = 0;
    const bool numericA = ParseSerialNumber(serialA, numberA);
    const bool numericB = ParseSerialNumber(serialB, numberB);
    // Numbers compare by value, so "9" sorts before "10".
    if (numericA && numericB) return numberA < numberB;
    // When only one side is numeric, that side comes first. An absent serial reads as "N/A" and so
    // sorts after every numeric one.
    if (numericA != numericB) return numericA;
    return serialA < serialB;
}

CInterfaceInfo::~CInterfaceInfo() = default;

gcstring CInterfaceInfo::GetInterfaceID() const { return GetValueOrNotAvailable("InterfaceID"); }
bool CInterfaceInfo::IsInterfaceIDAvailable() const { return GetPropertyAvailable("InterfaceID"); }
CInterfaceInfo& CInterfaceInfo::SetInterfaceID(const gcstring& value) {
    SetPropertyValue("InterfaceID", value);
    return *this;
}

bool CInterfaceInfo::operator<(const CInterfaceInfo& other) const {
    if (GetDeviceClass() != other.GetDeviceClass()) return CompareByDeviceClass(*this, other);
    return GetInterfaceID() < other.GetInterfaceID();
}

}  // namespace Veldo
