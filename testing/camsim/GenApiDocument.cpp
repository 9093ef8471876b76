#include "GenApiDocument.h"

#include "HexText.h"

#include <sstream>

namespace camsim {

const char* AccessModeText(Access access) {
    switch (access) {
        case Access::ReadOnly: return "RO";
        case Access::WriteOnly: return "WO";
        case Access::ReadWrite: return "RW";
    }
    return "RW";
}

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

std::string Escape(const std::string& text) { return XmlEscape(text); }

// Register nodes are named after their feature with the suffix "_pValue", so a host-side
// document can find a camera register by the feature's name.
std::string RegisterName(const FeatureDefinition& feature) { return feature.name + "_pValue"; }

void WriteHead(std::ostringstream& xml, const FeatureDefinition& feature, const char* element) {
    xml << "  <" << element << " Name=\"" << feature.name << "\" NameSpace=\"Standard\">\n"
        << "    <ToolTip>" << Escape(feature.description) << "</ToolTip>\n"
        << "    <DisplayName>" << feature.name << "</DisplayName>\n";
}

void WriteRegisterBody(std::ostringstream& xml, const FeatureDefinition& feature) {
    xml << "    <Address>" << HexText(feature.address) << "</Address>\n"
        << "    <Length>" << feature.length << "</Length>\n"
        << "    <AccessMode>" << AccessModeText(feature.access) << "</AccessMode>\n"
        << "    <pPort>Device</pPort>\n";
}

void WriteRegister(std::ostringstream& xml, const FeatureDefinition& feature) {
    const bool masked = feature.fieldLsb >= 0;
    const char* element = feature.kind == FeatureKind::Float ? "FloatReg" : masked ? "MaskedIntReg" : "IntReg";
    xml << "  <" << element << " Name=\"" << RegisterName(feature) << "\">\n";
    WriteRegisterBody(xml, feature);
    if (masked) xml << "    <LSB>" << feature.fieldLsb << "</LSB>\n    <MSB>" << feature.fieldMsb << "</MSB>\n";
    if (feature.kind != FeatureKind::Float) xml << "    <Sign>Unsigned</Sign>\n";
    xml << "    <Endianess>BigEndian</Endianess>\n  </" << element << ">\n";
}

void WriteFeature(std::ostringstream& xml, const FeatureDefinition& feature) {
    switch (feature.kind) {
        case FeatureKind::String:
            xml << "  <StringReg Name=\"" << feature.name << "\" NameSpace=\"Standard\">\n"
                << "    <ToolTip>" << Escape(feature.description) << "</ToolTip>\n";
            WriteRegisterBody(xml, feature);
            xml << "  </StringReg>\n";
            return;
        case FeatureKind::Integer:
            WriteHead(xml, feature, "Integer");
            xml << "    <pValue>" << RegisterName(feature) << "</pValue>\n"
                << "    <Min>" << feature.minimum << "</Min>\n"
                << "    <Max>" << feature.maximum << "</Max>\n"
                << "    <Inc>" << feature.increment << "</Inc>\n  </Integer>\n";
            break;
        case FeatureKind::Float:
            WriteHead(xml, feature, "Float");
            xml << "    <pValue>" << RegisterName(feature) << "</pValue>\n"
                << "    <Min>" << feature.minimum << "</Min>\n"
                << "    <Max>" << feature.maximum << "</Max>\n";
            if (!feature.unit.empty()) xml << "    <Unit>" << feature.unit << "</Unit>\n";
            xml << "  </Float>\n";
            break;
        case FeatureKind::Enumeration:
            WriteHead(xml, feature, "Enumeration");
            for (const EnumEntry& entry : feature.entries) {
                xml << "    <EnumEntry Name=\"" << entry.name << "\" NameSpace=\"Standard\">\n"
                    << "      <Value>" << entry.value << "</Value>\n    </EnumEntry>\n";
            }
            xml << "    <pValue>" << RegisterName(feature) << "</pValue>\n  </Enumeration>\n";
            break;
        case FeatureKind::Command:
            WriteHead(xml, feature, "Command");
            xml << "    <pValue>" << RegisterName(feature) << "</pValue>\n"
                << "    <CommandValue>1</CommandValue>\n  </Command>\n";
            break;
    }
    WriteRegister(xml, feature);
}

}  // namespace

void WriteDocumentHead(std::ostringstream& xml, const CameraIdentity& identity) {
    xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        << "<RegisterDescription ModelName=\"" << Escape(identity.model) << "\" VendorName=\""
        << Escape(identity.manufacturer) << "\" ToolTip=\"Camera simulator\" StandardNameSpace=\"GEV\"\n"
        << "    SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\" SchemaSubMinorVersion=\"0\"\n"
        << "    MajorVersion=\"1\" MinorVersion=\"0\" SubMinorVersion=\"0\"\n"
        << "    ProductGuid=\"6B0E3F40-5A1C-4D2B-9C7E-1F2A3B4C5D60\" VersionGuid=\"6B0E3F40-5A1C-4D2B-9C7E-1F2A3B4C5D61\"\n"
        << "    xmlns=\"http://www.genicam.org/GenApi/Version_1_1\"\n"
        << "    xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
        << "    xsi:schemaLocation=\"http://www.genicam.org/GenApi/Version_1_1 "
           "http://www.genicam.org/GenApi/GenApiSchema_Version_1_1.xsd\">\n";
}

std::string BuildGenApiDocument(const CameraIdentity& identity, const std::vector<FeatureDefinition>& features) {
    std::vector<std::string> categories;
    for (const FeatureDefinition& feature : features) {
        bool known = false;
        for (const std::string& category : categories) known = known || category == feature.category;
        if (!known) categories.push_back(feature.category);
    }

    std::ostringstream xml;
    WriteDocumentHead(xml, identity);
    xml << "  <Category Name=\"Root\" NameSpace=\"Standard\">\n";
    for (const std::string& category : categories) xml << "    <pFeature>" << category << "</pFeature>\n";
    xml << "  </Category>\n";
    for (const std::string& category : categories) {
        xml << "  <Category Name=\"" << category << "\" NameSpace=\"Standard\">\n";
        for (const FeatureDefinition& feature : features) {
            if (feature.category == category) xml << "    <pFeature>" << feature.name << "</pFeature>\n";
        }
        xml << "  </Category>\n";
    }
    for (const FeatureDefinition& feature : features) WriteFeature(xml, feature);
    xml << "  <Port Name=\"Device\" NameSpace=\"Standard\"/>\n</RegisterDescription>\n";
    return xml.str();
}

}  // namespace camsim
