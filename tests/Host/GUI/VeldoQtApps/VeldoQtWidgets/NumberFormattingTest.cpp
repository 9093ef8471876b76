/*
 * Tests the number formatting helpers against fixed US English and German locales. It covers
 * formatDouble with a precision and ff flags, the 64-bit integer formatters, and the unit
 * formatters, which scale by a decimal or binary prefix chosen by index from UnitPrefixTable. It
 * also covers systemLocale. Table tests run each row under SCOPED_TRACE, so a failure names its
 * value, precision and flags. The expected strings fix how trimming, dropping a zero fraction and
 * group separators combine.
 */
#include "NumberFormatting.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The locale is fixed rather than taken from the system, so the comma that groups and the point
// that marks the fraction hold on any machine.
const QLocale english(QLocale::English, QLocale::UnitedStates);

// One row holds the value, the precision, the ff flags ORed together, and the exact Latin-1 text
// expected.
struct DoubleCase {
    double value;
    int precision;
    unsigned flags;
    const char* expected;
};

TEST(FormatDouble, EnglishLocaleTable)
{
    // ffTrimZeros drops trailing zeros but keeps one digit after the point, so 2 at precision 3
    // gives 2.0. Adding ffNoZeroFraction removes that .0 to give 2, while 2.5 is left alone.
    // Precision 0 writes no point, whatever flags are set.
    const DoubleCase cases[] = {
        {999.96, 1, 0, "1,000.0"},  // below 1000: the separator that rounding made stays
        {-1234.25, 2, 0, "-1234.25"},
        {1234.5, 3, ffTrimZeros, "1234.5"},
        {2, 3, ffTrimZeros, "2.0"},
        {0.125, 3, ffTrimZeros, "0.125"},
        {1.5, 3, ffTrimZeros, "1.5"},
        {2, 3, ffTrimZeros | ffNoZeroFraction, "2"},
        {2.5, 3, ffTrimZeros | ffNoZeroFraction, "2.5"},
        {1234.5, 3, ffTrimZeros | ffGroupSeparators, "1,234.5"},
        {1234567.0, 1, ffGroupSeparators | ffNoZeroFraction, "1,234,567"},
        {1234567.0, 1, ffNoZeroFraction, "1234567"},
        {2.9999, 2, ffTrimZeros | ffNoZeroFraction, "3.0"},  // a fraction keeps its point
        {1e10, 6, ffGeneral | ffTrimZeros | ffNoZeroFraction, "1e+10"},
        {1500.0, 6, ffGeneral | ffTrimZeros, "1500"},
        {3.0, 0, 0, "3"},
        {3.0, 0, ffTrimZeros, "3"},
        {3.0, 0, ffTrimZeros | ffNoZeroFraction | ffGroupSeparators, "3"},
        {3.0, 0, ffGeneral | ffTrimZeros | ffNoZeroFraction, "3"},
    };
    for (const DoubleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " precision " << c.precision << " flags " << c.flags);
        EXPECT_EQ(formatDouble(c.value, c.precision, c.flags, english), QString::fromLatin1(c.expected));
    }
    // In general notation with both trimming flags, the result is exactly what QLocale writes for
    // 'g' at precision 6.
    EXPECT_EQ(formatDouble(1e10, 6, ffGeneral | ffTrimZeros | ffNoZeroFraction, english),
              english.toString(1e10, 'g', 6));
}

TEST(FormatDouble, FollowsTheLocalesCharacters)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    // German swaps the characters: a point groups the thousands and a comma marks the fraction, so
    // 1234.5 reads 1.234,5.
    EXPECT_EQ(formatDouble(1234.5, 3, ffTrimZeros | ffGroupSeparators, german), QStringLiteral("1.234,5"));
    EXPECT_EQ(formatDouble(1234.5, 3, ffTrimZeros, german), QStringLiteral("1234,5"));
    EXPECT_EQ(formatDouble(7.0, 2, ffNoZeroFraction, german), QStringLiteral("7"));
    // NaN passes through unchanged: with trimming flags the text is exactly what QLocale writes at
    // two places.
    EXPECT_EQ(formatDouble(std::numeric_limits<double>::quiet_NaN(), 2, ffNoZeroFraction | ffTrimZeros, english),
              english.toString(std::numeric_limits<double>::quiet_NaN(), 'f', 2));
}

TEST(FormatInteger, SeparatorsOnlyOnRequest)
{
    // Integers get group separators only from ffGroupSeparators. ffTrimZeros changes nothing for
    // them, and 12 has no group to split.
    EXPECT_EQ(formatInt64(-1234567, 0, english), QStringLiteral("-1234567"));
    EXPECT_EQ(formatInt64(-1234567, ffGroupSeparators | ffTrimZeros, english), QStringLiteral("-1,234,567"));
    EXPECT_EQ(formatInt64(12, ffGroupSeparators, english), QStringLiteral("12"));
    // The largest unsigned 64-bit value, 2^64 - 1, must come out with all twenty digits, and with
    // separators every three of them.
    EXPECT_EQ(formatUInt64(18446744073709551615ull, 0, english), QStringLiteral("18446744073709551615"));
    EXPECT_EQ(formatUInt64(18446744073709551615ull, ffGroupSeparators, english),
              QStringLiteral("18,446,744,073,709,551,615"));
}

TEST(FormatWithUnit, PrefixesScaleAndPrecedeTheUnit)
{
    // The third argument is the precision and the fourth the prefix index, where 1 is kilo, so
    // 1500 / 1000 = 1.5 and the prefix is k. Without ffShowPrefix the value is still divided but
    // no prefix is written, which gives 1.5 Hz. ffLongPrefixName writes the name kilo in place of
    // the symbol.
    const unsigned shown = ffShowPrefix | ffTrimZeros;
    EXPECT_EQ(formatDoubleWithUnit(1500, 2, 1, "Hz", shown, english), QStringLiteral("1.5 kHz"));
    EXPECT_EQ(formatDoubleWithUnit(1500, 2, 1, "Hz", ffTrimZeros, english), QStringLiteral("1.5 Hz"));
    EXPECT_EQ(formatDoubleWithUnit(1500, 2, 1, "Hz", shown | ffLongPrefixName, english), QStringLiteral("1.5 kiloHz"));
    EXPECT_EQ(formatDoubleWithUnit(1500, 2, 1, QString(), shown, english), QStringLiteral("1.5 k"));
    // Index 0 neither scales nor adds text. With no unit the result also has no trailing space,
    // while a unit is still set off by one space.
    EXPECT_EQ(formatDoubleWithUnit(1500, 2, 0, QString(), shown, english), QStringLiteral("1500.0"));
    EXPECT_EQ(formatDoubleWithUnit(1500, 2, 0, "Hz", shown, english), QStringLiteral("1500.0 Hz"));
    // Index 10 is micro, so 0.0015 / 1e-6 = 1500. Without ffGroupSeparators it is written as
    // 1500.0.
    EXPECT_EQ(formatDoubleWithUnit(0.0015, 1, 10, "s", shown, english), QStringLiteral("1500.0 \u00B5s"));
    EXPECT_EQ(formatDoubleWithUnit(2500000, 1, 2, "B", shown | ffGroupSeparators, english), QStringLiteral("2.5 MB"));
    // Separators apply to the scaled value: 1234567 / 1000 = 1234.567, which rounds to 1234.6 and
    // groups as 1,234.6.
    EXPECT_EQ(formatDoubleWithUnit(1234567, 1, 1, "m", shown | ffGroupSeparators, english), QStringLiteral("1,234.6 km"));
    EXPECT_EQ(formatDoubleWithUnit(1234567, 1, 1, "m", shown, english), QStringLiteral("1234.6 km"));
    // An index outside 0 to 16 neither scales nor prefixes. The value is formatted as it came,
    // keeping both decimals with flags 0 and one decimal with ffTrimZeros.
    for (int outside : {17, -1}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(formatDoubleWithUnit(1500, 2, outside, "Hz", 0, english), QStringLiteral("1500.00 Hz"));
        EXPECT_EQ(formatDoubleWithUnit(1500, 2, outside, "Hz", shown | ffBinaryPrefix, english), QStringLiteral("1500.0 Hz"));
    }
}

TEST(FormatWithUnit, BinaryPrefixesReachOnlyToYobi)
{
    // Binary prefixes divide by powers of 1024, so 1536 / 1024 = 1.5 KiB. Without ffShowPrefix the
    // value is still divided and written with the bare unit.
    const unsigned shown = ffShowPrefix | ffBinaryPrefix | ffTrimZeros | ffNoZeroFraction;
    EXPECT_EQ(formatDoubleWithUnit(1536, 2, 1, "B", shown, english), QStringLiteral("1.5 KiB"));
    EXPECT_EQ(formatDoubleWithUnit(1536, 2, 1, "B", shown | ffLongPrefixName, english), QStringLiteral("1.5 kibiB"));
    EXPECT_EQ(formatDoubleWithUnit(1536, 2, 1, "B", ffBinaryPrefix | ffTrimZeros, english), QStringLiteral("1.5 B"));
    // Indexes 9 to 16 have no binary form: no scaling and no prefix.
    EXPECT_EQ(formatDoubleWithUnit(0.5, 2, 9, "s", shown, english), QStringLiteral("0.5 s"));
    // The integer variants scale the same way: -2048 / 1024 = -2 and 3 * 2^40 / 2^40 = 3.
    // ffNoZeroFraction then drops the .0 that trimming leaves.
    EXPECT_EQ(formatInt64WithUnit(-2048, 1, 1, "B", shown, english), QStringLiteral("-2 KiB"));
    EXPECT_EQ(formatUInt64WithUnit(3ull << 40, 1, 4, "B", shown, english), QStringLiteral("3 TiB"));
    // The largest unsigned value over exbi, 2^60, is written as a whole 16 with no fraction.
    EXPECT_EQ(formatUInt64WithUnit(18446744073709551615ull, 1, 6, "B", shown, english), QStringLiteral("16 EiB"));
}

TEST(FormatWithUnit, EveryPrefixOfTheTable)
{
    const char* const symbols[] = {"", "k", "M", "G", "T", "P", "E", "Z", "Y",
                                   "m", "\u00B5", "n", "p", "f", "a", "z", "y"};
    const char* const names[] = {"", "kilo", "mega", "giga", "tera", "peta", "exa", "zetta", "yotta",
                                 "milli", "micro", "nano", "pico", "femto", "atto", "zepto", "yocto"};
    const char* const binarySymbols[] = {"", "Ki", "Mi", "Gi", "Ti", "Pi", "Ei", "Zi", "Yi"};
    const char* const binaryNames[] = {"", "kibi", "mebi", "gibi", "tebi", "pebi", "exbi", "zebi", "yobi"};
    const unsigned shown = ffShowPrefix | ffTrimZeros;
    // The table has seventeen rows. Index 0 is plain, 1 to 8 are the powers of 1000 up to yotta,
    // and 9 to 16 are their reciprocals down to yocto. Each value is chosen to format as exactly
    // 1.0 with its row's symbol or name.
    ASSERT_EQ(UnitPrefixTable.size(), 17u);
    for (int index = 1; index < 17; ++index) {
        SCOPED_TRACE(index);
        // Index 3 gives exponent 9, which is giga; index 11 gives -3 * 3 = -9, which is nano.
        const double exponent = index <= 8 ? 3.0 * index : -3.0 * (index - 8);
        const double value = std::pow(10.0, exponent);
        EXPECT_EQ(formatDoubleWithUnit(value, 3, index, "x", shown, english),
                  QStringLiteral("1.0 ") + QString::fromUtf8(symbols[index]) + QStringLiteral("x"));
        EXPECT_EQ(formatDoubleWithUnit(value, 3, index, "x", shown | ffLongPrefixName, english),
                  QStringLiteral("1.0 ") + QString::fromUtf8(names[index]) + QStringLiteral("x"));
        if (index <= 8) {
            // ldexp(1, 10 * index) is exactly 1024^index, so index 2 gives 1048576, which divides
            // to 1.0 Mi.
            const double binaryValue = std::ldexp(1.0, 10 * index);
            EXPECT_EQ(formatDoubleWithUnit(binaryValue, 3, index, "x", shown | ffBinaryPrefix, english),
                      QStringLiteral("1.0 ") + QString::fromUtf8(binarySymbols[index]) + QStringLiteral("x"));
            EXPECT_EQ(formatDoubleWithUnit(binaryValue, 3, index, "x", shown | ffBinaryPrefix | ffLongPrefixName, english),
                      QStringLiteral("1.0 ") + QString::fromUtf8(binaryNames[index]) + QStringLiteral("x"));
        } else {
            // Rows past 8 keep a divisor of 1 and an empty binary symbol, which is why the binary
            // flag changes nothing there.
            EXPECT_EQ(UnitPrefixTable[index].binaryDivisor, 1.0);
            EXPECT_EQ(UnitPrefixTable[index].binarySymbol[0], L'\0');
        }
    }
}

TEST(SystemLocale, IsTakenOnce)
{
    // Both calls must return the same object, so the locale is built once. Its name must match the
    // one the system reports.
    EXPECT_EQ(&systemLocale(), &systemLocale());
    EXPECT_EQ(systemLocale().name(), QLocale::system().name());
}

}  // namespace
