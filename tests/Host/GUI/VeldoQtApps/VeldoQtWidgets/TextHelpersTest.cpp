/*
 * Checks the text helpers against tables of inputs and exact expected texts. The helpers covered
 * are getSection, which splits a string by a case-sensitive separator of any length, the
 * locale-grouped image and error counts, and the names of the IP configuration bits, read from a
 * number or from the leading digits of a string. MAC addresses are regrouped in pairs. Refused
 * input gives an empty QString.
 */
#include "NetworkTexts.h"
#include "TextHelpers.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

TEST(GetSection, FindsTheSectionBetweenSeparators)
{
    struct Case {
        const char* text;
        int index;
        const char* separator;
        bool found;
        const char* section;
    };
    const Case cases[] = {
        {"aa,bbbb", 0, ",", true, "aa"},
        {"aa,bbbb", 1, ",", true, "bbbb"},
        {"aa,bbbb", 2, ",", false, ""},
        {"aa,,c", 1, ",", true, ""},
        {"aa,,c", 2, ",", true, "c"},
        {"a::b::c", 1, "::", true, "b"},
        {"a::b::c", 2, "::", true, "c"},
        {"aXb", 1, "x", false, ""},  // case-sensitive
        {"no separator", 0, ";", true, "no separator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " [" << c.index << "] by " << c.separator);
        // Seeded with text so each table case shows that out is overwritten: a found section
        // replaces it, and an index past the last section clears it, as for index 2 of "aa,bbbb".
        QString out = QStringLiteral("previous");
        EXPECT_EQ(getSection(out, QString::fromLatin1(c.text), c.index, QString::fromLatin1(c.separator)), c.found);
        EXPECT_EQ(out, QString::fromLatin1(c.section));
    }
    // An empty text or an empty separator is refused before out is touched, unlike an index out of
    // range.
    QString untouched = QStringLiteral("previous");
    EXPECT_FALSE(getSection(untouched, QString(), 0, QStringLiteral(",")));
    EXPECT_FALSE(getSection(untouched, QStringLiteral("a,b"), 0, QString()));
    EXPECT_EQ(untouched, QStringLiteral("previous"));
}

TEST(StatisticsText, CountsInTheDefaultLocale)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(statisticsText(1234567, 3), QStringLiteral("Images: 1,234,567; Errors: 3"));
    EXPECT_EQ(statisticsText(0, 0), QStringLiteral("Images: 0; Errors: 0"));
}

TEST(IpConfigurationText, NamesTheModesInOrder)
{
    // Bit 1 names Static IP, 2 DHCP and 4 Auto IP, as 5 and 6 show, in that order; ipcFirstOnly
    // keeps the first name only.
    EXPECT_EQ(ipConfigurationText(7), QStringLiteral("Static IP, DHCP, Auto IP"));
    EXPECT_EQ(ipConfigurationText(7, ipcFirstOnly), QStringLiteral("Static IP"));
    EXPECT_EQ(ipConfigurationText(6), QStringLiteral("DHCP, Auto IP"));
    EXPECT_EQ(ipConfigurationText(6, ipcFirstOnly), QStringLiteral("DHCP"));
    // Bits beyond those three are ignored: 8 alone names nothing.
    EXPECT_EQ(ipConfigurationText(IpConfigAutoIp | 8), QStringLiteral("Auto IP"));
    EXPECT_EQ(ipConfigurationText(0), QString());
    EXPECT_EQ(ipConfigurationText(8), QString());

    // The string's leading digits are read and text after them is ignored; a leading space or no
    // digit at all gives an empty text.
    EXPECT_EQ(ipConfigurationTextFromString("5"), QStringLiteral("Static IP, Auto IP"));
    EXPECT_EQ(ipConfigurationTextFromString("6 (DHCP)"), QStringLiteral("DHCP, Auto IP"));
    EXPECT_EQ(ipConfigurationTextFromString("3", ipcFirstOnly), QStringLiteral("Static IP"));
    EXPECT_EQ(ipConfigurationTextFromString("DHCP"), QString());
    EXPECT_EQ(ipConfigurationTextFromString(" 7"), QString());
    EXPECT_EQ(ipConfigurationTextFromString(""), QString());
    EXPECT_EQ(ipConfigurationTextFromString(nullptr), QString());
    EXPECT_EQ(ipConfigurationTextFromString("99999999999999999999999"), QStringLiteral("Static IP, DHCP, Auto IP"));
}

TEST(MacAddressText, TwelveDigitsInPairs)
{
    EXPECT_EQ(macAddressText("0030531A2B3C"), QStringLiteral("00-30-53-1A-2B-3C"));
    EXPECT_EQ(macAddressText("00:30:53:1a:2b:3c"), QStringLiteral("00-30-53-1a-2b-3c"));
    EXPECT_EQ(macAddressText("0030531A2B3C", ":"), QStringLiteral("00:30:53:1A:2B:3C"));
    EXPECT_EQ(macAddressText("0030531A2B3C", ""), QStringLiteral("0030531A2B3C"));
    EXPECT_EQ(macAddressText("0030531A2B3"), QString());
    EXPECT_EQ(macAddressText("0030531A2B3C4"), QString());
    EXPECT_EQ(macAddressText("00-30-53-1A-2B-3G"), QString());
    EXPECT_EQ(macAddressText(""), QString());
    EXPECT_EQ(macAddressText(nullptr), QString());
}

}  // namespace
