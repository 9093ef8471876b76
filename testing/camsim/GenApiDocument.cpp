/*
 * Writes a GenApi register description as XML text. It has a fixed head, a Root category listing
 * each feature category, and one category node per category. Then, for each feature, a feature
 * node is paired with the register node it reads through. The document closes with the Device
 * port. Feature and register are linked by name, the register taking the feature's name plus
 * "_pValue", and every register names the Device port as its pPort.
 */
#include "GenApiDocument.h"

#include "GenApiNode.h"
#include "HexText.h"

#include <sstream>

namespace camsim {

const char* AccessModeText(Access access) {
    switch (access) {
        case Access::ReadOnly: return "RO";
        case Access::WriteOnly: return "WO";
        case Access::ReadWrite: return "RW";
    }
    // This is reached only for a value outside the three enumerators, and falls back to
    // read-write.
    return "RW";
}

// Only the four characters listed are replaced; apostrophes and every other character pass through
// unchanged.
std::string XmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

namespace {

// Register nodes are named after their feature with the suffix "_pValue", so a host-side
// document can find a camera register by the feature's name.
std::string RegisterName(const FeatureDefinition& feature) { return feature.name + "_pValue"; }

GenApiNode FeatureNode(const FeatureDefinition& feature, const char* kind) {
    // Feature nodes carry the Standard name space, while the register nodes from WriteRegister
    // carry none.
    GenApiNode node(kind, " Name=\"" + feature.name + "\" NameSpace=\"Standard\"");
    node.Add("ToolTip", feature.description).Add("DisplayName", feature.name);
    return node;
}

void AddRegisterBody(GenApiNode& node, const FeatureDefinition& feature) {
    node.Add("Address", HexText(feature.address))
        .Add("Length", std::to_string(feature.length))
        .Add("AccessMode", AccessModeText(feature.access))
        .Add("pPort", "Device");
}

void WriteRegister(std::ostringstream& xml, const FeatureDefinition& feature) {
    const bool masked = feature.fieldLsb >= 0;
    // Floats always take FloatReg. Other kinds take MaskedIntReg when fieldLsb is zero or more,
    // marking a bit field; otherwise they take IntReg.
    const char* kind = feature.kind == FeatureKind::Float ? "FloatReg" : masked ? "MaskedIntReg" : "IntReg";
    GenApiNode node(kind, " Name=\"" + RegisterName(feature) + "\"");
    AddRegisterBody(node, feature);
    if (masked) node.Add("LSB", std::to_string(feature.fieldLsb)).Add("MSB", std::to_string(feature.fieldMsb));
    // Floats carry no Sign element, and every integer register is declared unsigned.
    if (feature.kind != FeatureKind::Float) node.Add("Sign", "Unsigned");
    node.Add("Endianess", "BigEndian");
    node.Write(xml);
}

void WriteFeature(std::ostringstream& xml, const FeatureDefinition& feature) {
    switch (feature.kind) {
        // A StringReg is itself the register, holding Address and Length, so it returns here
        // without the separate _pValue register that every other kind gets at the end.
        case FeatureKind::String: {
            GenApiNode node("StringReg", " Name=\"" + feature.name + "\" NameSpace=\"Standard\"");
            node.Add("ToolTip", feature.description);
            AddRegisterBody(node, feature);
            node.Write(xml);
            return;
        }
        case FeatureKind::Integer: {
            GenApiNode node = FeatureNode(feature, "Integer");
            node.Add("pValue", RegisterName(feature))
                .Add("Min", std::to_string(feature.minimum))
                .Add("Max", std::to_string(feature.maximum))
                .Add("Inc", std::to_string(feature.increment));
            node.Write(xml);
            break;
        }
        case FeatureKind::Float: {
            GenApiNode node = FeatureNode(feature, "Float");
            node.Add("pValue", RegisterName(feature))
                .Add("Min", std::to_string(feature.minimum))
                .Add("Max", std::to_string(feature.maximum));
            if (!feature.unit.empty()) node.Add("Unit", feature.unit);
            node.Write(xml);
            break;
        }
        case FeatureKind::Enumeration: {
            GenApiNode node = FeatureNode(feature, "Enumeration");
            // Entries go in before pValue, in the order of feature.entries, each with the numeric
            // register value that selects it.
            for (const EnumEntry& entry : feature.entries) {
                GenApiNode entryNode("EnumEntry", " Name=\"" + entry.name + "\" NameSpace=\"Standard\"");
                entryNode.Add("Value", std::to_string(entry.value));
                node.Add(std::move(entryNode));
            }
            node.Add("pValue", RegisterName(feature));
            node.Write(xml);
            break;
        }
        case FeatureKind::Command: {
            GenApiNode node = FeatureNode(feature, "Command");
            // Executing the command writes 1 to its register.
            node.Add("pValue", RegisterName(feature)).Add("CommandValue", "1");
            node.Write(xml);
            break;
        }
    }
    WriteRegister(xml, feature);
}

// `text` in a GenApi name's form; `standIn` is the name of an empty text and goes before
// one that does not start with a letter.
std::string GenApiName(const std::string& text, const std::string& standIn) {
    // Plain ASCII ranges: the name must be one whatever the locale.
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    std::string name;
    // Every byte other than an ASCII letter, digit or underscore becomes an underscore, so a
    // two-byte UTF-8 character becomes two underscores.
    for (const char c : text) name += letter(c) || (c >= '0' && c <= '9') || c == '_' ? c : '_';
    if (name.empty()) return standIn;
    return letter(name[0]) ? name : standIn + "_" + name;
}

}  // namespace

std::string DocumentModelName(const std::string& model) { return GenApiName(model, "Camera"); }

std::string DocumentVendorName(const std::string& manufacturer) { return GenApiName(manufacturer, "Vendor"); }

void WriteDocumentHead(std::ostringstream& xml, const CameraIdentity& identity) {
    // The model and vendor names go through GenApiName, so these attributes hold only letters,
    // digits and underscores; the rest of the head is fixed text.
    xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        << "<RegisterDescription ModelName=\"" << DocumentModelName(identity.model) << "\" VendorName=\""
        << DocumentVendorName(identity.manufacturer) << "\" ToolTip=\"Camera simulator\" StandardNameSpace=\"GEV\"\n"
        << "    SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\" SchemaSubMinorVersion=\"0\"\n"
        << "    MajorVersion=\"1\" MinorVersion=\"0\" SubMinorVersion=\"0\"\n"
        << "    ProductGuid=\"6B0E3F40-5A1C-4D2B-9C7E-1F2A3B4C5D60\" VersionGuid=\"6B0E3F40-5A1C-4D2B-9C7E-1F2A3B4C5D61\"\n"
        << "    xmlns=\"http://www.genicam.org/GenApi/Version_1_1\"\n"
        << "    xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
        << "    xsi:schemaLocation=\"http://www.genicam.org/GenApi/Version_1_1 "
           "http://www.genicam.org/GenApi/GenApiSchema_Version_1_1.xsd\">\n";
}

void WriteDocumentTail(std::ostringstream& xml) {
    // This is the Device port that every register's pPort names.
    GenApiNode("Port", " Name=\"Device\" NameSpace=\"Standard\"").Write(xml);
    xml << "</RegisterDescription>\n";
}

std::string BuildGenApiDocument(const CameraIdentity& identity, const std::vector<FeatureDefinition>& features) {
    std::vector<std::string> categories;
    for (const FeatureDefinition& feature : features) {
        bool known = false;
        // Collects each category once, in the order of its first feature, using a linear search
        // per feature.
        for (const std::string& category : categories) known = known || category == feature.category;
        if (!known) categories.push_back(feature.category);
    }

    std::ostringstream xml;
    WriteDocumentHead(xml, identity);
    // An empty feature list still gives a Root category, just with no pFeature entries.
    GenApiNode root("Category", " Name=\"Root\" NameSpace=\"Standard\"");
    for (const std::string& category : categories) root.Add("pFeature", category);
    root.Write(xml);
    for (const std::string& category : categories) {
        GenApiNode node("Category", " Name=\"" + category + "\" NameSpace=\"Standard\"");
        // Each category lists its features in input order; the features' own nodes follow after
        // all the categories.
        for (const FeatureDefinition& feature : features) {
            if (feature.category == category) node.Add("pFeature", feature.name);
        }
        node.Write(xml);
    }
    for (const FeatureDefinition& feature : features) WriteFeature(xml, feature);
    WriteDocumentTail(xml);
    return xml.str();
}

}  // namespace camsim
