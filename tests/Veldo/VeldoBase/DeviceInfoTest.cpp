/*
 * Tests device and interface records. It covers parsing IPv4 text part by part as C integers,
 * matching a device against a filter with address keys compared by value, reading IP configuration
 * bits from hidden properties, chained setters, and the order used to sort devices and interfaces.
 */
#include "DeviceInfo.h"

#include <GenICam/GCException.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using GenICam::gcstring;
using Veldo::CDeviceInfo;
using Veldo::CInterfaceInfo;

// Each part is read as a C integer with its base prefix, so 010 is 8 and 0xC0 is 192. Spaces
// around parts are allowed, a port after ':' is ignored, and empty text gives 0.
TEST(Ipv4Address, ParsesCIntegerParts) {
    const struct {
        const char* text;
        uint32_t address;
    } cases[] = {
        {"", 0},
        {"192.168.8.1", 0xC0A80801},
        {"192.168.010.1", 0xC0A80801},  // 010 is octal
        {"0xC0.168.0.1", 0xC0A80001},
        {" 10 . 0 . 0 . 5 ", 0x0A000005},
        {"10.0.0.5:3956", 0x0A000005},
        {"255.255.255.255", 0xFFFFFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(c.address, Veldo::ParseIpv4Address(c.text)) << c.text;
}

TEST(Ipv4Address, RejectsMalformedTextsNamingThem) {
    // Rejected: a part over 255, letters, only three parts, a sign, and a part beyond 32 bits. The
    // message quotes the whole text.
    for (const char* text : {"300.1.1.1", "a.b.c.d", "1.2.3", "-1.2.3.4", "4294967296.1.1.1"}) {
        try {
            Veldo::ParseIpv4Address(text);
            ADD_FAILURE() << text << " parsed";
        } catch (const GenICam::RuntimeException& e) {
            EXPECT_EQ("Invalid address: " + std::string(text), e.GetDescription());
        }
    }
}

TEST(DeviceInfo, FilterMatchesAddressesByValue) {
    const struct {
        const char* key;
        const char* deviceValue;
        const char* filterValue;
        bool subset;
    } cases[] = {
        {"IpAddress", "192.168.8.1", "192.168.010.1", true},
        {"IpAddress", "192.168.0.1", "0xC0.168.0.1", true},
        {"SubnetMask", "255.255.0.0", "255.255.0.0", true},
        {"DefaultGateway", "10.0.0.1", "10.0.0.2", false},
        {"Address", "10.0.0.5", "10.0.0.5:3956", false},
        {"Address", "10.0.0.5:3956", "10.0.0.5:3956", true},
        {"Address", "10.0.0.5:3956", "10.0.0.6:3956", false},
        {"IpAddress", "0.0.0.0", "", true},
        {"IpAddress", "", "", true},
        {"ModelName", "N1", "", false},
        {"ModelName", "", "", true},
        {"ModelName", "010", "8", false},  // other keys compare as texts
    };
    for (const auto& c : cases) {
        CDeviceInfo device;
        // The device also carries a SerialNumber that the filter does not name, which does not
        // stop the match.
        device.SetPropertyValue(c.key, c.deviceValue).SetSerialNumber("1");
        CDeviceInfo filter;
        filter.SetPropertyValue(c.key, c.filterValue);
        EXPECT_EQ(c.subset, device.IsSubset(filter)) << c.key << " " << c.deviceValue << " / " << c.filterValue;
    }
    // A filter holding only the hidden _PortableIpConfigCurrent key matches the way an empty
    // filter does.
    CDeviceInfo anyDevice;
    anyDevice.SetIpAddress("1.2.3.4");
    CDeviceInfo hiddenOnly;
    hiddenOnly.SetPropertyValue("_PortableIpConfigCurrent", "1");
    EXPECT_TRUE(anyDevice.IsSubset(hiddenOnly));
    EXPECT_TRUE(anyDevice.IsSubset(CDeviceInfo()));
}

TEST(DeviceInfo, InvalidAddressOnEitherSideThrowsFromSubset) {
    // Addresses are parsed on both sides, so a bad one throws whichever record holds it, with the
    // same message as ParseIpv4Address.
    for (const bool onDevice : {true, false}) {
        for (const char* bad : {"300.1.1.1", "a.b.c.d"}) {
            CDeviceInfo device;
            device.SetIpAddress(onDevice ? bad : "1.1.1.1");
            CDeviceInfo filter;
            filter.SetIpAddress(onDevice ? "1.1.1.1" : bad);
            try {
                device.IsSubset(filter);
                ADD_FAILURE() << bad;
            } catch (const GenICam::RuntimeException& e) {
                EXPECT_EQ("Invalid address: " + std::string(bad), e.GetDescription());
            }
        }
    }
}

TEST(DeviceInfo, IpConfigurationBitsComeFromHiddenWords) {
    // The word is read as a leading decimal integer after optional space and sign, so " +512xyz"
    // is 512 and "abc1792" is 0. 1792 is 256 + 512 + 1024, which sets bits 8, 9 and 10.
    const struct {
        const char* word;
        bool bit8, bit9, bit10;
    } cases[] = {
        {"1792", true, true, true},
        {"256", true, false, false},
        {" +512xyz", false, true, false},
        {"abc1792", false, false, false},
    };
    for (const auto& c : cases) {
        CDeviceInfo info;
        info.SetPropertyValue("_PortableIpConfigCurrent", c.word).SetPropertyValue("_PortableIpConfigOptions", c.word);
        EXPECT_EQ(c.bit8, info.IsIpConfigCurrentBit8()) << c.word;
        EXPECT_EQ(c.bit9, info.IsIpConfigCurrentBit9()) << c.word;
        EXPECT_EQ(c.bit10, info.IsIpConfigCurrentBit10()) << c.word;
        EXPECT_EQ(c.bit8, info.IsIpConfigOptionsBit8()) << c.word;
        EXPECT_EQ(c.bit9, info.IsIpConfigOptionsBit9()) << c.word;
        EXPECT_EQ(c.bit10, info.IsIpConfigOptionsBit10()) << c.word;
        // Hidden words are left out of the property names, so the count is zero.
        GenICam::gcstring_vector names;
        EXPECT_EQ(0, info.GetPropertyNames(names));
    }
    CDeviceInfo withoutWords;
    withoutWords.SetIpConfigCurrent("1792");  // the visible key is not the word
    // Without the hidden word, the bit queries throw rather than read false.
    EXPECT_THROW(withoutWords.IsIpConfigCurrentBit8(), GenICam::InvalidArgumentException);
    EXPECT_THROW(withoutWords.IsIpConfigOptionsBit10(), GenICam::InvalidArgumentException);
}

TEST(DeviceInfo, KeysAndSettersChain) {
    CDeviceInfo info;
    // Each setter returns the record, so calls chain. A key never set reports itself unavailable
    // and reads "N/A".
    info.SetVendorName("Korvel").SetModelName("Nivra").SetDeviceClass("KorvelGigE").SetMacAddress("00:11");
    EXPECT_EQ(gcstring("Korvel"), info.GetVendorName());
    EXPECT_EQ(gcstring("Nivra"), info.GetModelName());
    EXPECT_EQ(gcstring("00:11"), info.GetMacAddress());
    EXPECT_TRUE(info.IsMacAddressAvailable());
    EXPECT_FALSE(info.IsPortSpecificStringAvailable());
    EXPECT_EQ(gcstring("N/A"), info.GetPortSpecificString());
}

TEST(DeviceInfo, OrdersByClassThenSerialNumbersNumericFirst) {
    auto device = [](const char* deviceClass, const char* serial) {
        CDeviceInfo info;
        info.SetDeviceClass(deviceClass);
        if (serial) info.SetSerialNumber(serial);
        return info;
    };
    // Devices sort by class, then by serial. Serials that read as plain unsigned 64-bit numbers
    // come first and compare by value, so 25 precedes 100. " 1", "+1", an overlong number and a
    // missing serial ("N/A") compare as text. 0123 and 123 have equal values, so neither precedes
    // the other. The last pair sorts against text order, so class order is a ranking, not plain
    // text.
    const struct {
        const char* classA;
        const char* serialA;
        const char* classB;
        const char* serialB;
        bool aFirst, bFirst;
    } cases[] = {
        {"C", "25", "C", "100", true, false},
        {"C", "25", "C", "A12", true, false},
        {"C", "0123", "C", "123", false, false},
        {"C", "99", "C", " 1", true, false},
        {"C", "99", "C", "+1", true, false},
        {"C", "99", "C", "99999999999999999999", true, false},  // beyond 64 bits is text
        {"C", "99", "C", nullptr, true, false},
        {"C", "A", "C", nullptr, true, false},  // "A" < "N/A" as text
        {"C", "Z", "C", "Z", false, false},
        {"KorvelGigE", "999", "KorvelCameraLink", "1", true, false},
    };
    for (const auto& c : cases) {
        const CDeviceInfo a = device(c.classA, c.serialA);
        const CDeviceInfo b = device(c.classB, c.serialB);
        EXPECT_EQ(c.aFirst, a < b) << a.GetSerialNumber() << " vs " << b.GetSerialNumber();
        EXPECT_EQ(c.bFirst, b < a) << b.GetSerialNumber() << " vs " << a.GetSerialNumber();
    }
}

// Interfaces sort by class, with the same ranked class placed ahead of X, and then by interface ID
// as text. A missing ID reads "N/A". SetInterfaceID returns the record.
TEST(InterfaceInfo, OrdersByClassThenInterfaceId) {
    CInterfaceInfo first;
    first.SetDeviceClass("X").SetPropertyValue("InterfaceID", "eth0");
    CInterfaceInfo withoutId;
    withoutId.SetDeviceClass("X");
    CInterfaceInfo ranked;
    ranked.SetDeviceClass("KorvelGigE");
    ranked.SetInterfaceID("zz");
    EXPECT_EQ(gcstring("N/A"), withoutId.GetInterfaceID());
    EXPECT_TRUE(withoutId < first);  // "N/A" < "eth0"
    EXPECT_FALSE(first < withoutId);
    EXPECT_TRUE(ranked < withoutId);
    EXPECT_EQ(gcstring("zz"), ranked.SetInterfaceID("zz").GetInterfaceID());
}

}  // namespace
