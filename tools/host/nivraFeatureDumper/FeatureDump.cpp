#include "FeatureDump.h"

#include "DumpTexts.h"
#include "SelectorRestorer.h"

#include <GenApi/AccessMode.h>
#include <GenApi/Pointer.h>
#include <GenApi/SelectorSet.h>
#include <GenICam/GCException.h>

#include <string>

namespace FeatureDumper {
namespace {

using GenApi::gcstring;

constexpr const char* kDeviceInformation[] = {"DeviceVendorName", "DeviceModelName", "DeviceID", "DeviceVersion",
                                              "DeviceFirmwareVersion"};

// Key lines are written piece by piece: the key goes out before its value is read, so a
// read that fails leaves the key in the dump and the error text continues that line.
// Every line of a block is flushed, so an abandoned run still shows how far it got.
template <class Read>
void WriteQuoted(std::ostream& out, const std::string& indent, const char* key, Read read) {
    out << indent << key << ": \"";
    out << read();
    out << "\"\n" << std::flush;
}

template <class Read>
void WriteBare(std::ostream& out, const std::string& indent, const char* key, Read read) {
    out << indent << key << ": ";
    out << read();
    out << '\n' << std::flush;
}

// Name, DisplayName, Type, AccessMode and Visibility; returns the access mode it wrote.
GenApi::EAccessMode WriteIdentity(std::ostream& out, const std::string& indent, GenApi::INode* node) {
    WriteQuoted(out, indent, "Name", [&] { return node->GetName(); });
    WriteQuoted(out, indent, "DisplayName", [&] { return node->GetDisplayName(); });
    WriteQuoted(out, indent, "Type", [&] { return InterfaceTypeText(node->GetPrincipalInterfaceType()); });
    GenApi::EAccessMode mode = GenApi::NI;
    WriteQuoted(out, indent, "AccessMode", [&] {
        mode = node->GetAccessMode();
        return AccessModeText(mode);
    });
    WriteQuoted(out, indent, "Visibility", [&] { return VisibilityText(node->GetVisibility()); });
    return mode;
}

void WriteHelpTexts(std::ostream& out, const std::string& indent, GenApi::INode* node) {
    WriteQuoted(out, indent, "ToolTip", [&] { return node->GetToolTip(); });
    WriteQuoted(out, indent, "Description", [&] { return node->GetDescription(); });
}

void WriteUnit(std::ostream& out, const std::string& indent, const gcstring& unit) {
    if (!unit.empty())
        WriteQuoted(out, indent, "Unit", [&] { return unit; });
}

void WriteIntegerValues(std::ostream& out, const std::string& indent, const GenApi::CIntegerPtr& integer) {
    WriteBare(out, indent, "Value", [&] { return integer->ToString(false, false); });
    WriteBare(out, indent, "Min", [&] { return integer->GetMin(); });
    WriteBare(out, indent, "Max", [&] { return integer->GetMax(); });
    WriteBare(out, indent, "Inc", [&] { return integer->GetInc(); });
    WriteUnit(out, indent, integer->GetUnit());
}

void WriteFloatValues(std::ostream& out, const std::string& indent, const GenApi::CFloatPtr& number) {
    WriteBare(out, indent, "Value", [&] { return FloatText(number->GetValue(false, false)); });
    WriteBare(out, indent, "Min", [&] { return FloatText(number->GetMin()); });
    WriteBare(out, indent, "Max", [&] { return FloatText(number->GetMax()); });
    if (number->HasInc())
        WriteBare(out, indent, "Inc", [&] { return FloatText(number->GetInc()); });
    WriteUnit(out, indent, number->GetUnit());
}

void WriteEnumerationValues(std::ostream& out, const std::string& indent,
                            const GenApi::CEnumerationPtr& enumeration) {
    WriteBare(out, indent, "Value", [&] { return enumeration->ToString(false, false); });
    WriteBare(out, indent, "Symbolics", [&] {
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

void WriteValues(std::ostream& out, const std::string& indent, GenApi::INode* node, GenApi::IValue* value) {
    switch (node->GetPrincipalInterfaceType()) {
    case GenApi::intfIInteger:
        WriteIntegerValues(out, indent, GenApi::CIntegerPtr(value));
        break;
    case GenApi::intfIFloat:
        WriteFloatValues(out, indent, GenApi::CFloatPtr(value));
        break;
    case GenApi::intfIEnumeration:
        WriteEnumerationValues(out, indent, GenApi::CEnumerationPtr(value));
        break;
    default:
        WriteBare(out, indent, "Value", [&] { return value->ToString(false, false); });
        break;
    }
}

void WriteFeatureBody(std::ostream& out, const std::string& indent, GenApi::INode* node, GenApi::IValue* value) {
    if (GenApi::IsReadable(WriteIdentity(out, indent, node)))
        WriteValues(out, indent, node, value);
    WriteHelpTexts(out, indent, node);
}

void WriteFeatureNameLine(std::ostream& out, int depth, GenApi::INode* node, const GenApi::CSelectorSet& selectors) {
    const std::string selectorText = selectors.ToString().str();
    out << Indentation(depth);
    out << node->GetName();
    if (selectorText != "[]")
        out << '_' << CleanSelectorText(selectorText);
    out << ":\n" << std::flush;
}

}  // namespace

void WriteHeader(std::ostream& out, GenApi::INodeMap* nodeMap) {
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
    DumpCategory(root, out, 0);
}

void DumpCategory(GenApi::INode* node, std::ostream& out, int depth) {
    auto* category = dynamic_cast<GenApi::ICategory*>(node);
    if (!category || node->GetAccessMode() == GenApi::NI)
        return;
    const std::string indent = Indentation(depth + 2);
    out << Indentation(depth);
    out << node->GetName();
    out << ":\n" << std::flush;
    WriteIdentity(out, indent, node);
    WriteHelpTexts(out, indent, node);

    GenApi::FeatureList_t children;
    category->GetFeatures(children);
    for (GenApi::IValue* child : children) {
        // Once the stream failed nothing more reaches it; reading on would only cost time.
        if (!out)
            break;
        try {
            if (dynamic_cast<GenApi::ICategory*>(child))
                DumpCategory(child->GetNode(), out, depth + 2);
            else
                DumpFeature(child, out, depth + 2);
        } catch (...) {
            // Whatever went wrong below, the rest of the tree is still worth writing.
            out << Indentation(depth) << "ERROR: Skipped Node/Feature\n" << std::flush;
        }
    }
}

void DumpFeature(GenApi::IValue* feature, std::ostream& out, int depth) {
    const GenApi::CValuePtr value(feature);
    GenApi::INode* node = value->GetNode();
    GenApi::CSelectorSet selectors(value.get());
    // Armed before the first setting, which may fail after changing some selectors.
    SelectorRestorer restorer(selectors, node->GetName().str());
    selectors.SetFirst();
    const std::string indent = Indentation(depth + 2);
    do {
        WriteFeatureNameLine(out, depth, node, selectors);
        try {
            WriteFeatureBody(out, indent, node, value.get());
        } catch (const GenICam::GenericException& e) {
            out << indent << "ERROR: Failed to dump feature: " << e.GetDescription() << '\n' << std::flush;
        } catch (...) {
            out << indent << "ERROR: Failed to dump feature." << '\n' << std::flush;
        }
    } while (selectors.SetNext(true));
    restorer.Restore();
}

}  // namespace FeatureDumper
