// Locale-aware number texts for editors and spin boxes: fixed or general notation, trimmed
// zeros, optional group separators, and values scaled by decimal or binary unit prefixes.
#pragma once

#include <QLocale>
#include <QString>

#include <array>
#include <cstdint>

// Bits of the `flags` argument; combinable.
enum FormatFlag : unsigned int {
    ffTrimZeros = 1,         // drop trailing fraction zeros, keeping one digit (fixed notation)
    ffGeneral = 2,           // 'g' instead of 'f'
    ffNoZeroFraction = 4,    // a whole value loses its decimal point (fixed notation)
    ffGroupSeparators = 8,   // keep the locale's group separators
    ffBinaryPrefix = 16,     // powers of 1024 instead of 1000
    ffShowPrefix = 32,       // the prefix goes before the unit
    ffLongPrefixName = 64,   // "kilo" instead of "k"
};

struct UnitPrefix {
    double decimalDivisor;
    double binaryDivisor;  // 1 where there is no binary form
    const wchar_t* symbol;
    const wchar_t* longName;
    const wchar_t* binarySymbol;  // empty where there is none
    const wchar_t* binaryLongName;
};

// Indexed by prefix index: 0 none, 1..8 kilo..yotta (with binary forms), 9..16 milli..yocto.
extern const std::array<UnitPrefix, 17> UnitPrefixTable;

// The system locale, taken once and kept for the program's lifetime.
const QLocale& systemLocale();

QString formatDouble(double value, int precision, unsigned int flags, const QLocale& locale);
// Only ffGroupSeparators counts here.
QString formatInt64(int64_t value, unsigned int flags, const QLocale& locale);
QString formatUInt64(uint64_t value, unsigned int flags, const QLocale& locale);

// The value divided by the prefix's divisor (a prefix index outside the table scales
// nothing), formatted as formatDouble does, then " <prefix><unit>" with ffShowPrefix or
// " <unit>" without it; an empty unit without a shown prefix adds nothing.
QString formatDoubleWithUnit(double value, int precision, int prefixIndex, const QString& unit,
                             unsigned int flags, const QLocale& locale);
QString formatInt64WithUnit(int64_t value, int precision, int prefixIndex, const QString& unit,
                            unsigned int flags, const QLocale& locale);
QString formatUInt64WithUnit(uint64_t value, int precision, int prefixIndex, const QString& unit,
                             unsigned int flags, const QLocale& locale);
