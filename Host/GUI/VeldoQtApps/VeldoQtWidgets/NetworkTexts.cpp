/*
 * Turns camera network settings into display texts: names for an IP configuration mode mask, given
 * as a number or as decimal text, and a MAC address written as separated hex pairs. The text form
 * parses its digits into a mask and then goes through the numeric form. An input that cannot be
 * used gives an empty QString, never an error.
 */
#include "NetworkTexts.h"

#include <QObject>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>

namespace {

const int macAddressDigits = 12;

bool isHexDigit(char c)
{
    // The cast to unsigned char is needed because std::isxdigit is undefined for negative char
    // values other than EOF.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

QString ipConfigurationText(unsigned int modes, int flags)
{
    const struct {
        IpConfigMode mode;
        const char* name;
    } names[] = {
        {IpConfigStatic, QT_TR_NOOP("Static IP")},
        {IpConfigDhcp, QT_TR_NOOP("DHCP")},
        {IpConfigAutoIp, QT_TR_NOOP("Auto IP")},
    };
    // The table order sets the text order. Bits other than 1, 2 and 4 are ignored, so modes 0 or 8
    // give an empty text.
    QString text;
    for (const auto& named : names) {
        if (!(modes & named.mode)) {
            continue;
        }
        if (!text.isEmpty()) {
            text += QStringLiteral(", ");
        }
        text += QObject::tr(named.name);
        // For modes 6 this gives "DHCP, Auto IP", but with ipcFirstOnly only "DHCP".
        if (flags & ipcFirstOnly) {
            break;
        }
    }
    return text;
}

QString ipConfigurationTextFromString(const char* modes, int flags)
{
    if (!modes || !*modes) {
        return QString();
    }
    // Digits beyond what a mask holds saturate rather than wrap.
    uint64_t mask = 0;
    for (const char* digit = modes; *digit >= '0' && *digit <= '9'; ++digit) {
        // Capping each step at UINT_MAX keeps mask * 10 + 9 within uint64_t. "99999999999" becomes
        // 4294967295, which has all three bits set. "x" reads as 0 and gives an empty text.
        mask = std::min<uint64_t>(mask * 10 + uint64_t(*digit - '0'), std::numeric_limits<unsigned int>::max());
    }
    return ipConfigurationText(static_cast<unsigned int>(mask), flags);
}

QString macAddressText(const char* hexDigits, const char* separator)
{
    if (!hexDigits) {
        return QString();
    }
    QString digits;
    for (const char* c = hexDigits; *c; ++c) {
        if (isHexDigit(*c)) {
            // A thirteenth hex digit ends the parse at once, so longer input never grows digits
            // past twelve.
            if (digits.size() == macAddressDigits) {
                return QString();
            }
            digits += QLatin1Char(*c);
        }
    }
    if (digits.size() != macAddressDigits) {
        return QString();
    }
    // An empty separator joins the pairs with nothing between them. "00:1A:2b:3c:4d:5e" with a
    // null separator gives "00-1A-2b-3c-4d-5e".
    const QString joint = separator ? QString::fromUtf8(separator) : QStringLiteral("-");
    QString text;
    for (int pair = 0; pair < macAddressDigits; pair += 2) {
        if (pair > 0) {
            text += joint;
        }
        text += digits.midRef(pair, 2);
    }
    return text;
}
