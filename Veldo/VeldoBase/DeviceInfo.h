// Device and interface info: the properties a transport layer reports per device, with
// address-aware matching for device filters and an order by class and serial number.
#pragma once

#include "Info.h"

#include <cstdint>

namespace Veldo {

// The device keys; each gets Get<Key>, Is<Key>Available and Set<Key>.
#define VELDO_DEVICE_INFO_KEYS(KEY)                                                               \
    KEY(SerialNumber) KEY(UserDefinedName) KEY(ModelName) KEY(DeviceVersion) KEY(DeviceFactory)   \
    KEY(XMLSource) KEY(InterfaceID) KEY(DeviceID) KEY(Address) KEY(IpAddress) KEY(DefaultGateway) \
    KEY(SubnetMask) KEY(SubnetAddress) KEY(PortNr) KEY(MacAddress) KEY(Interface)                 \
    KEY(IpConfigOptions) KEY(IpConfigCurrent) KEY(DeviceGUID) KEY(ManufacturerInfo) KEY(DeviceIdx) \
    KEY(VendorId) KEY(ProductId) KEY(DriverKeyName) KEY(UsbDriverTypeName) KEY(TransferModeKey)   \
    KEY(PortID) KEY(InitialBaudRate) KEY(DeviceXMLFileOverride) KEY(DeviceSpecificString)         \
    KEY(PortSpecificString)

// Addresses compare as IPv4 numbers (and ports for "Address"); other values as texts.
class GigEPropertyValueComparer : public IPropertyValueComparer {
public:
    bool AreEqual(const GenICam::gcstring& name, const GenICam::gcstring& ownValue,
                  const GenICam::gcstring& otherValue) const override;
};

// Four C integer parts (so 0x.. is hex, 0.. octal) separated by dots, each 0..255; text after
// the fourth part is ignored. The empty text is 0; anything else throws RuntimeException.
uint32_t ParseIpv4Address(const GenICam::gcstring& text);

class CDeviceInfo : public CInfoBase {
public:
    CDeviceInfo() = default;
    CDeviceInfo(const CDeviceInfo&) = default;
    CDeviceInfo& operator=(const CDeviceInfo&) = default;

    CDeviceInfo& SetPropertyValue(const GenICam::gcstring& name, const GenICam::gcstring& value) override;
    bool IsSubset(const IProperties& other) const override;
    ~CDeviceInfo() override;

#define VELDO_DECLARE_DEVICE_KEY(Key)                          \
    GenICam::gcstring Get##Key() const;                        \
    bool Is##Key##Available() const;                           \
    CDeviceInfo& Set##Key(const GenICam::gcstring& value);
    VELDO_DEVICE_INFO_KEYS(VELDO_DECLARE_DEVICE_KEY)
#undef VELDO_DECLARE_DEVICE_KEY

    CDeviceInfo& SetFriendlyName(const GenICam::gcstring& value);
    CDeviceInfo& SetFullName(const GenICam::gcstring& value);
    CDeviceInfo& SetVendorName(const GenICam::gcstring& value);
    CDeviceInfo& SetDeviceClass(const GenICam::gcstring& value);

    // Bits of the hidden IP-configuration words; InvalidArgumentException when the word is absent.
    bool IsIpConfigCurrentBit8() const;
    bool IsIpConfigCurrentBit9() const;
    bool IsIpConfigCurrentBit10() const;
    bool IsIpConfigOptionsBit8() const;
    bool IsIpConfigOptionsBit9() const;
    bool IsIpConfigOptionsBit10() const;

    // By device class, then numeric serial numbers ascending before text ones.
    bool operator<(const CDeviceInfo& other) const;

private:
    bool IsIpConfigBitSet(const char* hiddenName, unsigned bit) const;
};

class CInterfaceInfo : public CInfoBase {
public:
    CInterfaceInfo() = default;
    CInterfaceInfo(const CInterfaceInfo&) = default;
    CInterfaceInfo& operator=(const CInterfaceInfo&) = default;
    ~CInterfaceInfo() override;

    GenICam::gcstring GetInterfaceID() const;
    bool IsInterfaceIDAvailable() const;
    CInterfaceInfo& SetInterfaceID(const GenICam::gcstring& value);

    // By device class, then by interface id text.
    bool operator<(const CInterfaceInfo& other) const;
};

}  // namespace Veldo
