#include "DumpTexts.h"

#include <boost/algorithm/string/erase.hpp>
#include <boost/algorithm/string/replace.hpp>

#include <locale>
#include <sstream>

namespace FeatureDumper {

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

std::string CleanSelectorText(std::string text) {
    boost::algorithm::erase_all(text, "[");
    boost::algorithm::erase_all(text, "]");
    boost::algorithm::replace_all(text, "=", "_");
    return text;
}

}  // namespace FeatureDumper
