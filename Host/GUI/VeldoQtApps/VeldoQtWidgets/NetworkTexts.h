// Texts for a camera's network configuration: IP configuration modes and MAC addresses.
#pragma once

#include <QString>

// Bits of an IP configuration mode mask.
enum IpConfigMode : unsigned int {
    IpConfigStatic = 1,
    IpConfigDhcp = 2,
    IpConfigAutoIp = 4,
};

// Flag of the IP configuration texts: only the first mode present.
const int ipcFirstOnly = 1;

// The names of the modes present, in the order static, DHCP, Auto IP, joined by ", ".
QString ipConfigurationText(unsigned int modes, int flags = 0);
// The same for a mask given as decimal text (its leading digits; none read as 0).
QString ipConfigurationTextFromString(const char* modes, int flags = 0);

// Twelve hexadecimal digits (other characters are ignored) in pairs joined by `separator`
// ("-" when null), letter case kept; an empty text for any other number of digits.
QString macAddressText(const char* hexDigits, const char* separator = nullptr);
