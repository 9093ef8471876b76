/*
 * Formats numbers for display with a QLocale. formatDouble chooses fixed or general notation, then
 * strips group separators, the zero fraction or trailing zeros as the flags ask. The integer
 * formatters only apply the separator flag. The WithUnit variants divide the value by a row of
 * UnitPrefixTable, format it through formatDouble and append the prefix and unit.
 */
#include "NumberFormatting.h"

#include <cmath>

// 0x1pN is the hexadecimal floating literal for 2 to the N, so row 1 divides by 1024 exactly. Rows
// 9 to 16 keep 1.0 and empty binary names, and binary scaling never reaches them.
const std::array<UnitPrefix, 17> UnitPrefixTable = {{
    {1.0, 1.0, L"", L"", L"", L""},
    {1e3, 0x1p10, L"k", L"kilo", L"Ki", L"kibi"},
    {1e6, 0x1p20, L"M", L"mega", L"Mi", L"mebi"},
    {1e9, 0x1p30, L"G", L"giga", L"Gi", L"gibi"},
    {1e12, 0x1p40, L"T", L"tera", L"Ti", L"tebi"},
    {1e15, 0x1p50, L"P", L"peta", L"Pi", L"pebi"},
    {1e18, 0x1p60, L"E", L"exa", L"Ei", L"exbi"},
    {1e21, 0x1p70, L"Z", L"zetta", L"Zi", L"zebi"},
    {1e24, 0x1p80, L"Y", L"yotta", L"Yi", L"yobi"},
    {1e-3, 1.0, L"m", L"milli", L"", L""},
    {1e-6, 1.0, L"\u00B5", L"micro", L"", L""},
    {1e-9, 1.0, L"n", L"nano", L"", L""},
    {1e-12, 1.0, L"p", L"pico", L"", L""},
    {1e-15, 1.0, L"f", L"femto", L"", L""},
    {1e-18, 1.0, L"a", L"atto", L"", L""},
    {1e-21, 1.0, L"z", L"zepto", L"", L""},
    {1e-24, 1.0, L"y", L"yocto", L"", L""},
}};

namespace {

// The index of yotta, the last row that has binary forms. With ffBinaryPrefix, any higher index
// neither scales the value nor names a prefix.
const unsigned lastBinaryPrefix = 8;

QString withoutGroupSeparators(QString text, const QLocale& locale)
{
    text.remove(locale.groupSeparator());
    return text;
}

// Removes trailing zeros of the fraction, never the digit right after the decimal point.
QString trimmedZeros(QString text, const QLocale& locale)
{
    const int point = text.indexOf(locale.decimalPoint());
    if (point < 0) {
        return text;
    }
    int last = text.size() - 1;
    // The loop stops at point + 1, so "2.500" becomes "2.5" and "3.000" becomes "3.0", never "3.".
    while (last > point + 1 && text.at(last) == QLatin1Char('0')) {
        --last;
    }
    text.truncate(last + 1);
    return text;
}

}  // namespace

const QLocale& systemLocale()
{
    // A function-local static is built once on first call and is thread-safe to initialise. Later
    // changes to the system locale are not seen.
    static const QLocale locale = QLocale::system();
    return locale;
}

QString formatDouble(double value, int precision, unsigned int flags, const QLocale& locale)
{
    const bool general = (flags & ffGeneral) != 0;
    // With 'g' the precision counts significant digits; with 'f' it counts digits after the
    // decimal point.
    QString text = locale.toString(value, general ? 'g' : 'f', precision);
    // The value decides, not the text: 999.96 rounds to "1,000.0" and keeps its separator.
    if (!(flags & ffGroupSeparators) && std::fabs(value) >= 1000.0) {
        text = withoutGroupSeparators(text, locale);
    }
    if (flags & ffNoZeroFraction) {
        if (general) {
            return text;
        }
        double whole = 0.0;
        const double fraction = std::modf(value, &whole);
        // The check uses the value, not the text. With precision 2, 5.0 gives "5.00" and then "5",
        // but 4.999 also prints "5.00" and keeps its point because its fraction is not zero. A NaN
        // value loses any point its text has.
        if (fraction == 0.0 || std::isnan(fraction)) {
            const int point = text.indexOf(locale.decimalPoint());
            if (point >= 0) {
                text.truncate(point);
            }
        }
    }
    // General notation skips trimming, and so does a text without ffTrimZeros. 4.999 from above
    // becomes "5.0" with ffTrimZeros.
    if (general || !(flags & ffTrimZeros)) {
        return text;
    }
    return trimmedZeros(text, locale);
}

QString formatInt64(int64_t value, unsigned int flags, const QLocale& locale)
{
    const QString text = locale.toString(static_cast<qlonglong>(value));
    return (flags & ffGroupSeparators) ? text : withoutGroupSeparators(text, locale);
}

QString formatUInt64(uint64_t value, unsigned int flags, const QLocale& locale)
{
    const QString text = locale.toString(static_cast<qulonglong>(value));
    return (flags & ffGroupSeparators) ? text : withoutGroupSeparators(text, locale);
}

QString formatDoubleWithUnit(double value, int precision, int prefixIndex, const QString& unit,
                             unsigned int flags, const QLocale& locale)
{
    const bool longName = (flags & ffLongPrefixName) != 0;
    // A negative prefixIndex becomes a huge unsigned value, so it falls outside both range checks
    // and leaves the value unscaled.
    const unsigned index = static_cast<unsigned>(prefixIndex);
    const wchar_t* prefix = L"";
    if (flags & ffBinaryPrefix) {
        if (index <= lastBinaryPrefix) {
            const UnitPrefix& row = UnitPrefixTable[index];
            value /= row.binaryDivisor;
            prefix = longName ? row.binaryLongName : row.binarySymbol;
        }
    } else if (index < UnitPrefixTable.size()) {
        const UnitPrefix& row = UnitPrefixTable[index];
        value /= row.decimalDivisor;
        prefix = longName ? row.longName : row.symbol;
    }

    QString text = formatDouble(value, precision, flags, locale);
    // Take 1536 with prefix 1, precision 1, unit "B" and the flags ffBinaryPrefix and
    // ffShowPrefix: 1536 / 1024 = 1.5, giving "1.5 KiB". Take 2500 with precision 2, unit "Hz" and
    // ffShowPrefix: this gives "2.50 kHz". An index with no prefix name falls back to " <unit>".
    if ((flags & ffShowPrefix) && index != 0 && *prefix != L'\0') {
        text += QLatin1Char(' ') + QString::fromWCharArray(prefix) + unit;
    } else if (!unit.isEmpty()) {
        text += QLatin1Char(' ') + unit;
    }
    return text;
}

QString formatInt64WithUnit(int64_t value, int precision, int prefixIndex, const QString& unit,
                            unsigned int flags, const QLocale& locale)
{
    // Converting to double loses exactness for magnitudes above 2^53.
    return formatDoubleWithUnit(static_cast<double>(value), precision, prefixIndex, unit, flags, locale);
}

QString formatUInt64WithUnit(uint64_t value, int precision, int prefixIndex, const QString& unit,
                             unsigned int flags, const QLocale& locale)
{
    return formatDoubleWithUnit(static_cast<double>(value), precision, prefixIndex, unit, flags, locale);
}
