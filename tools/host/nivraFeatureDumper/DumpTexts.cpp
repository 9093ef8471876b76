#include "DumpTexts.h"

#include <boost/algorithm/string/erase.hpp>
#include <boost/algorithm/string/replace.hpp>

#include <cstdio>
#include <locale>
#include <sstream>

namespace FeatureDumper {
namespace {

// The code point of the UTF-8 sequence at `at` and its length in bytes; length 0 when the
// bytes there are no UTF-8: a stray continuation byte, a sequence cut short, an overlong
// form, a surrogate, a code point past U+10FFFF.
size_t DecodeUtf8(const std::string& text, size_t at, char32_t& point) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        smallest = 0x80;
        point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        smallest = 0x800;
        point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        smallest = 0x10000;
        point = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        point = (point << 6) | (byte(at + i) & 0x3F);
    }
    if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return 0;
    return length;
}

// What a YAML reader takes between double quotes as it is. The line separators U+0085,
// U+2028 and U+2029 would be folded like a line break, and a byte order mark is only
// allowed at the start of a stream.
bool PrintableInYaml(char32_t point) {
    if (point == 0x2028 || point == 0x2029 || point == 0xFEFF)
        return false;
    return (point >= 0x20 && point <= 0x7E) || (point >= 0xA0 && point <= 0xD7FF) ||
           (point >= 0xE000 && point <= 0xFFFD) || point >= 0x10000;
}

std::string Escape(char32_t point) {
    switch (point) {
    case '\\': return "\\\\";
    case '"': return "\\\"";
    case '\0': return "\\0";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\r': return "\\r";
    }
    char text[12];
    if (point <= 0xFF)
        std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned>(point));
    else if (point <= 0xFFFF)
        std::snprintf(text, sizeof text, "\\u%04X", static_cast<unsigned>(point));
    else
        std::snprintf(text, sizeof text, "\\U%08X", static_cast<unsigned>(point));
    return text;
}

}  // namespace

std::string Indentation(int depth) { return depth < 1 ? std::string() : std::string(static_cast<size_t>(depth), ' '); }

const char* InterfaceTypeText(GenApi::EInterfaceType type) {
    switch (type) {
    case GenApi::intfIValue: return "IValue";
    case GenApi::intfIBase: return "IBase";
    case GenApi::intfIInteger: return "IInteger";
    case GenApi::intfIBoolean: return "IBoolean";
    case GenApi::intfICommand: return "ICommand";
    case GenApi::intfIFloat: return "IFloat";
    case GenApi::intfIString: return "IString";
    case GenApi::intfIRegister: return "IRegister";
    case GenApi::intfICategory: return "ICategory";
    case GenApi::intfIEnumeration: return "IEnumeration";
    case GenApi::intfIEnumEntry: return "IEnumEntry";
    case GenApi::intfIPort: return "IPort";
    }
    return "IBase";
}

const char* AccessModeText(GenApi::EAccessMode mode) {
    switch (mode) {
    case GenApi::NI: return "NI";
    case GenApi::NA: return "NA";
    case GenApi::WO: return "WO";
    case GenApi::RO: return "RO";
    case GenApi::RW: return "RW";
    // The misspelling is the name the access mode carries.
    case GenApi::_UndefinedAccesMode: return "_UndefinedAccesMode";
    case GenApi::_CycleDetectAccesMode: return "_CycleDetectAccesMode";
    }
    return "";
}

const char* VisibilityText(GenApi::EVisibility visibility) {
    switch (visibility) {
    case GenApi::Beginner: return "Beginner";
    case GenApi::Expert: return "Expert";
    case GenApi::Guru: return "Guru";
    case GenApi::Invisible: return "Invisible";
    default: return "_UndefinedVisibility";
    }
}

std::string FloatText(double value) {
    // A stream of its own, so neither the output stream's flags nor the global locale can
    // change the form.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << value;
    return text.str();
}

std::string YamlDoubleQuoted(const std::string& text) {
    std::string quoted = "\"";
    for (size_t at = 0; at < text.size();) {
        char32_t point = 0;
        const size_t length = DecodeUtf8(text, at, point);
        if (length == 0) {
            // The byte's value as the escape shows it; a YAML text cannot hold the byte itself.
            quoted += Escape(static_cast<unsigned char>(text[at]));
            ++at;
            continue;
        }
        if (PrintableInYaml(point) && point != '\\' && point != '"')
            quoted.append(text, at, length);
        else
            quoted += Escape(point);
        at += length;
    }
    return quoted + "\"";
}

std::string CleanSelectorText(std::string text) {
    boost::algorithm::erase_all(text, "[");
    boost::algorithm::erase_all(text, "]");
    boost::algorithm::replace_all(text, "=", "_");
    return text;
}

}  // namespace FeatureDumper
