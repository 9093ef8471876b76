#include "FeatureDump.h"

#include "DumpTexts.h"
#include "KeyLines.h"
#include "SelectorRestorer.h"

#include <GenApi/AccessMode.h>
#include <GenApi/Pointer.h>
#include <GenApi/SelectorSet.h>
#include <GenICam/GCException.h>

#include <optional>
#include <string>

namespace FeatureDumper {
namespace {

using GenApi::gcstring;

constexpr const char* kDeviceInformation[] = {"DeviceVendorName", "DeviceModelName", "DeviceID", "DeviceVersion",
                                              "DeviceFirmwareVersion"};

// The value of a category's child that could not be dumped at all.
constexpr char kSkipped[] = "ERROR: Skipped Node/Feature";

std::string KeyLine(const std::string& indent, const std::string& key, const std::string& value) {
    return indent + key + ": " + value + "\n";
}

// A unit's line is left out when there is no unit.
std::optional<std::string> QuotedUnlessEmpty(const gcstring& text) {
    if (text.empty())
        return std::nullopt;
    return KeyLines::Framed(text.str());
}

// What the value lines of a feature depend on, as its identity lines read them.
struct Identity {
    GenApi::EInterfaceType type = GenApi::intfIBase;
    GenApi::EAccessMode mode = GenApi::NI;
};

// Name, DisplayName, Type, AccessMode and Visibility.
Identity WriteIdentity(KeyLines& lines, GenApi::INode* node) {
    Identity identity;
    lines.Quoted("Name", [&] { return node->GetName().str(); });
    lines.Quoted("DisplayName", [&] { return node->GetDisplayName().str(); });
    lines.Quoted("Type", [&] {
        identity.type = node->GetPrincipalInterfaceType();
        return std::string(InterfaceTypeText(identity.type));
    });
    lines.Quoted("AccessMode", [&] {
        identity.mode = node->GetAccessMode();
        return std::string(AccessModeText(identity.mode));
    });
    lines.Quoted("Visibility", [&] { return std::string(VisibilityText(node->GetVisibility())); });
    return identity;
}

void WriteHelpTexts(KeyLines& lines, GenApi::INode* node) {
    lines.Quoted("ToolTip", [&] { return node->GetToolTip().str(); });
    lines.Quoted("Description", [&] { return node->GetDescription().str(); });
}

void WriteIntegerValues(KeyLines& lines, const GenApi::CIntegerPtr& integer) {
    lines.Bare("Value", [&] { return integer->ToString(false, false).str(); });
    lines.Bare("Min", [&] { return std::to_string(integer->GetMin()); });
    lines.Bare("Max", [&] { return std::to_string(integer->GetMax()); });
    lines.Bare("Inc", [&] { return std::to_string(integer->GetInc()); });
    lines.Line("Unit", [&] { return QuotedUnlessEmpty(integer->GetUnit()); });
}

void WriteFloatValues(KeyLines& lines, const GenApi::CFloatPtr& number) {
    lines.Bare("Value", [&] { return FloatText(number->GetValue(false, false)); });
    lines.Bare("Min", [&] { return FloatText(number->GetMin()); });
    lines.Bare("Max", [&] { return FloatText(number->GetMax()); });
    lines.Line("Inc", [&]() -> std::optional<std::string> {
        if (!number->HasInc())
            return std::nullopt;
        return FloatText(number->GetInc());
    });
    lines.Line("Unit", [&] { return QuotedUnlessEmpty(number->GetUnit()); });
}

void WriteEnumerationValues(KeyLines& lines, const GenApi::CEnumerationPtr& enumeration) {
    lines.Bare("Value", [&] { return enumeration->ToString(false, false).str(); });
    lines.Bare("Symbolics", [&] {
        GenApi::gcstring_vector symbolics;
        enumeration->GetSymbolics(symbolics);
        std::string list = "{";
        for (size_t i = 0; i < symbolics.size(); ++i) {
            if (i)
                list += ", ";
            list += symbolics[i].str();
        }
        return list + "}";
    });
}

void WriteValues(KeyLines& lines, GenApi::EInterfaceType type, GenApi::IValue* value) {
    switch (type) {
    case GenApi::intfIInteger:
        WriteIntegerValues(lines, GenApi::CIntegerPtr(value));
        break;
    case GenApi::intfIFloat:
        WriteFloatValues(lines, GenApi::CFloatPtr(value));
        break;
    case GenApi::intfIEnumeration:
        WriteEnumerationValues(lines, GenApi::CEnumerationPtr(value));
        break;
    default:
        lines.Bare("Value", [&] { return value->ToString(false, false).str(); });
        break;
    }
}

// True when the block ends with the error of a read that failed.
bool WriteFeatureBlock(std::ostream& out, int depth, const std::string& nameLine, GenApi::INode* node,
                       GenApi::IValue* value) {
    out << nameLine << std::flush;
    KeyLines lines(out, Indentation(depth + 2));
    const Identity identity = WriteIdentity(lines, node);
    if (GenApi::IsReadable(identity.mode))
        WriteValues(lines, identity.type, value);
    WriteHelpTexts(lines, node);
    return lines.Failed();
}

// Read whole before it is written, so a selector that cannot be read leaves no part of it.
std::string FeatureNameLine(int depth, GenApi::INode* node, const GenApi::CSelectorSet& selectors) {
    const std::string selectorText = selectors.ToString().str();
    std::string line = Indentation(depth) + node->GetName().str();
    if (selectorText != "[]")
        line += '_' + CleanSelectorText(selectorText);
    return line + ":\n";
}

// The name line and the seven key lines of a category.
std::string CategoryHead(GenApi::INode* node, int depth) {
    const std::string indent = Indentation(depth + 2);
    std::string head = Indentation(depth) + node->GetName().str() + ":\n";
    head += KeyLine(indent, "Name", KeyLines::Framed(node->GetName().str()));
    head += KeyLine(indent, "DisplayName", KeyLines::Framed(node->GetDisplayName().str()));
    head += KeyLine(indent, "Type", KeyLines::Framed(InterfaceTypeText(node->GetPrincipalInterfaceType())));
    head += KeyLine(indent, "AccessMode", KeyLines::Framed(AccessModeText(node->GetAccessMode())));
    head += KeyLine(indent, "Visibility", KeyLines::Framed(VisibilityText(node->GetVisibility())));
    head += KeyLine(indent, "ToolTip", KeyLines::Framed(node->GetToolTip().str()));
    head += KeyLine(indent, "Description", KeyLines::Framed(node->GetDescription().str()));
    return head;
}

// The key of a child that could not be dumped: its name, which no block of it took. A
// category writes nothing before it fails, and a feature that fails after some of its
// blocks has selectors, whose settings lengthen its blocks' names. A child that is no
// feature has no name to give; such children are "ERROR", "ERROR_2", ... in their category.
std::string SkippedChildKey(GenApi::IValue* child, int& nameless) {
    if (child)
        return child->GetNode()->GetName().str();
    return ++nameless == 1 ? std::string("ERROR") : "ERROR_" + std::to_string(nameless);
}

}  // namespace

size_t WriteHeader(std::ostream& out, GenApi::INodeMap* nodeMap) {
    out << "# nivraFeatureDumper\n";
    out << "# =============\n";
    for (const char* name : kDeviceInformation) {
        GenApi::INode* node = nodeMap->GetNode(name);
        GenApi::CValuePtr value(node);
        if (value && GenApi::IsReadable(value))
            out << "# " << node->GetName() << ":  " << value->ToString(false, false) << '\n';
    }
    out << '\n';
    GenApi::INode* root = nodeMap->GetNode("Root");
    if (!dynamic_cast<GenApi::ICategory*>(root))
        GENICAM_THROW(RuntimeException, "Root node not found");
    return DumpCategory(root, out, 0);
}

size_t DumpCategory(GenApi::INode* node, std::ostream& out, int depth) {
    auto* category = dynamic_cast<GenApi::ICategory*>(node);
    if (!category || node->GetAccessMode() == GenApi::NI)
        return 0;
    // Everything of the category's own is read before any of it is written: a category that
    // fails leaves nothing of itself, and its parent gives it an entry that holds the error.
    const std::string head = CategoryHead(node, depth);
    GenApi::FeatureList_t children;
    category->GetFeatures(children);
    out << head << std::flush;

    size_t failures = 0;
    int nameless = 0;
    for (GenApi::IValue* child : children) {
        // Once the stream failed nothing more reaches it; reading on would only cost time.
        if (!out)
            break;
        try {
            if (dynamic_cast<GenApi::ICategory*>(child))
                failures += DumpCategory(child->GetNode(), out, depth + 2);
            else
                failures += DumpFeature(child, out, depth + 2);
        } catch (...) {
            // Whatever went wrong below, the rest of the tree is still worth writing.
            out << KeyLine(Indentation(depth + 2), SkippedChildKey(child, nameless), KeyLines::Framed(kSkipped))
                << std::flush;
            ++failures;
        }
    }
    return failures;
}

size_t DumpFeature(GenApi::IValue* feature, std::ostream& out, int depth) {
    const GenApi::CValuePtr value(feature);
    GenApi::INode* node = value->GetNode();
    GenApi::CSelectorSet selectors(value.get());
    // Armed before the first setting, which may fail after changing some selectors.
    SelectorRestorer restorer(selectors, node->GetName().str());
    selectors.SetFirst();
    size_t failures = 0;
    do {
        if (WriteFeatureBlock(out, depth, FeatureNameLine(depth, node, selectors), node, value.get()))
            ++failures;
    } while (selectors.SetNext(true));
    restorer.Restore();
    return failures;
}

}  // namespace FeatureDumper
