#include "GenApiDocument.h"

#include <cstdio>
#include <sstream>

namespace camsim {
namespace {

std::string Escape(const std::string& text) {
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

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

const char* AccessText(Access access) {
    switch (access) {
        case Access::ReadOnly: return "RO";
        case Access::WriteOnly: return "WO";
        case Access::ReadWrite: return "RW";
    }
    return "RW";
}

// Register nodes are named after their feature with the suffix "_pValue", so a host-side
// document can find a camera register by the feature's name.
std::string RegisterName(const FeatureSpec& spec) { return spec.name + "_pValue"; }

void WriteHead(std::ostringstream& xml, const FeatureSpec& spec, const char* element) {
    xml << "  <" << element << " Name=\"" << spec.name << "\" NameSpace=\"Standard\">\n"
        << "    <ToolTip>" << Escape(spec.description) << "</ToolTip>\n"
        << "    <DisplayName>" << spec.name << "</DisplayName>\n";
}

void WriteRegisterBody(std::ostringstream& xml, const FeatureSpec& spec) {
    xml << "    <Address>" << Hex(spec.address) << "</Address>\n"
        << "    <Length>" << spec.length << "</Length>\n"
        << "    <AccessMode>" << AccessText(spec.access) << "</AccessMode>\n"
        << "    <pPort>Device</pPort>\n";
}

void WriteRegister(std::ostringstream& xml, const FeatureSpec& spec) {
    const bool masked = spec.fieldLsb >= 0;
    const char* element = spec.kind == FeatureKind::Float ? "FloatReg" : masked ? "MaskedIntReg" : "IntReg";
    xml << "  <" << element << " Name=\"" << RegisterName(spec) << "\">\n";
    WriteRegisterBody(xml, spec);
    if (masked) xml << "    <LSB>" << spec.fieldLsb << "</LSB>\n    <MSB>" << spec.fieldMsb << "</MSB>\n";
    if (spec.kind != FeatureKind::Float) xml << "    <Sign>Unsigned</Sign>\n";
    xml << "    <Endianess>BigEndian</Endianess>\n  </" << element << ">\n";
}

void WriteFeature(std::ostringstream& xml, const FeatureSpec& spec) {
    switch (spec.kind) {
        case FeatureKind::String:
            xml << "  <StringReg Name=\"" << spec.name << "\" NameSpace=\"Standard\">\n"
                << "    <ToolTip>" << Escape(spec.description) << "</ToolTip>\n";
            WriteRegisterBody(xml, spec);
            xml << "  </StringReg>\n";
            return;
        case FeatureKind::Integer:
            WriteHead(xml, spec, "Integer");
            xml << "    <pValue>" << RegisterName(spec) << "</pValue>\n"
                << "    <Min>" << spec.minimum << "</Min>\n"
                << "    <Max>" << spec.maximum << "</Max>\n"
                << "    <Inc>" << spec.increment << "</Inc>\n  </Integer>\n";
            break;
        case FeatureKind::Float:
            WriteHead(xml, spec, "Float");
            xml << "    <pValue>" << RegisterName(spec) << "</pValue>\n"
                << "    <Min>" << spec.minimum << "</Min>\n"
                << "    <Max>" << spec.maximum << "</Max>\n";
            if (!spec.unit.empty()) xml << "    <Unit>" << spec.unit << "</Unit>\n";
            xml << "  </Float>\n";
            break;
        case FeatureKind::Enumeration:
            WriteHead(xml, spec, "Enumeration");
            for (const EnumEntry& entry : spec.entries) {
                xml << "    <EnumEntry Name=\"" << entry.name << "\" NameSpace=\"Standard\">\n"
                    << "      <Value>" << entry.value << "</Value>\n    </EnumEntry>\n";
            }
            xml << "    <pValue>" << RegisterName(spec) << "</pValue>\n  </Enumeration>\n";
            break;
        case FeatureKind::Command:
            WriteHead(xml, spec, "Command");
            xml << "    <pValue>" << RegisterName(spec) << "</pValue>\n"
                << "    <CommandValue>1</CommandValue>\n  </Command>\n";
            break;
    }
    WriteRegister(xml, spec);
}

}  // namespace

std::string BuildGenApiDocument(const CameraIdentity& identity, const std::vector<FeatureSpec>& features) {
    std::vector<std::string> categories;
    for (const FeatureSpec& spec : features) {
        bool known = false;
        for (const std::string& category : categories) known = known || category == spec.category;
        if (!known) categories.push_back(spec.category);
    }

    std::ostringstream xml;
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
    xml << "  <Category Name=\"Root\" NameSpace=\"Standard\">\n";
    for (const std::string& category : categories) xml << "    <pFeature>" << category << "</pFeature>\n";
    xml << "  </Category>\n";
    for (const std::string& category : categories) {
        xml << "  <Category Name=\"" << category << "\" NameSpace=\"Standard\">\n";
        for (const FeatureSpec& spec : features) {
            if (spec.category == category) xml << "    <pFeature>" << spec.name << "</pFeature>\n";
        }
        xml << "  </Category>\n";
    }
    for (const FeatureSpec& spec : features) WriteFeature(xml, spec);
    xml << "  <Port Name=\"Device\" NameSpace=\"Standard\"/>\n</RegisterDescription>\n";
    return xml.str();
}

}  // namespace camsim
