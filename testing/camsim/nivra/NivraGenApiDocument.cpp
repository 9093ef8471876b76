#include <set>
#include <sstream>
#include <string>

#include "GenApiDocument.h"
#include "HexText.h"
#include "NivraCamera.h"
#include "NivraRegisterTable.h"

namespace camsim {
namespace {

constexpr const char* kValueSuffix = "_pValue";

const char* NodeElement(NivraNode node) {
    switch (node) {
        case NivraNode::IntReg: return "IntReg";
        case NivraNode::MaskedIntReg: return "MaskedIntReg";
        case NivraNode::FloatReg: return "FloatReg";
        case NivraNode::StringReg: return "StringReg";
    }
    return "IntReg";
}

// Each register carries exactly one fixed Address: the host maps the camera's registers
// to its own by name and takes nothing else.
void WriteRegister(std::ostringstream& xml, const NivraRegisterRow& row, const std::string& name, bool pAddress) {
    const char* element = NodeElement(row.node);
    xml << "  <" << element << " Name=\"" << name << "\">\n";
    if (pAddress) {
        xml << "    <pAddress>" << name << "_Address</pAddress>\n";
    } else {
        xml << "    <Address>" << HexText(row.address) << "</Address>\n";
    }
    xml
        << "    <Length>" << row.length << "</Length>\n"
        << "    <AccessMode>" << AccessModeText(row.access) << "</AccessMode>\n"
        << "    <pPort>Device</pPort>\n";
    if (row.node == NivraNode::MaskedIntReg) {
        if (row.lsb == row.msb) {
            xml << "    <Bit>" << row.lsb << "</Bit>\n";
        } else {
            xml << "    <LSB>" << row.lsb << "</LSB>\n    <MSB>" << row.msb << "</MSB>\n";
        }
    }
    if (row.node == NivraNode::IntReg || row.node == NivraNode::MaskedIntReg) {
        xml << "    <Sign>" << (row.isSigned ? "Signed" : "Unsigned") << "</Sign>\n";
    }
    if (row.node != NivraNode::StringReg) {
        xml << "    <Endianess>" << (row.littleEndian ? "LittleEndian" : "BigEndian") << "</Endianess>\n";
    }
    xml << "  </" << element << ">\n";
}

// The feature a user reads: "Width" over "Width_pValue", with its limits where the camera
// has limit registers.
void WriteFeature(std::ostringstream& xml, const NivraRegisterRow& row, const std::string& feature,
                  const std::string& reg, const std::set<std::string>& missing) {
    if (row.node == NivraNode::FloatReg) {
        xml << "  <Float Name=\"" << feature << "\">\n    <pValue>" << reg << "</pValue>\n  </Float>\n";
        return;
    }
    if (row.access == Access::WriteOnly) {
        xml << "  <Command Name=\"" << feature << "\">\n    <pValue>" << reg
            << "</pValue>\n    <CommandValue>1</CommandValue>\n  </Command>\n";
        return;
    }
    xml << "  <Integer Name=\"" << feature << "\">\n    <pValue>" << reg << "</pValue>\n";
    for (const char* limit : {"Min", "Max", "Inc"}) {
        const std::string limitRegister = feature + "_p" + limit;
        if (FindNivraRegister(limitRegister.c_str()) != nullptr && missing.count(limitRegister) == 0) {
            xml << "    <p" << limit << ">" << limitRegister << "</p" << limit << ">\n";
        }
    }
    xml << "  </Integer>\n";
}

}  // namespace

const char* NivraRegisterAlias(const std::string& name) {
    static const std::pair<const char*, const char*> kAliases[] = {
        {"SpatialFilter_pValue", "FilterSpatial_pValue"},
        {"TemporalFilter_pValue", "FilterTemporal_pValue"},
        {"TemporalFilterStrength_pValue", "FilterStrength_pValue"},
        {"DeviceFirmwareVersion_pValue", "DeviceFirmwareVersion_Reg"},
    };
    for (const auto& [original, alias] : kAliases) {
        if (name == original) return alias;
    }
    return nullptr;
}

std::string BuildNivraGenApiDocument(const CameraIdentity& identity, const NivraDocumentVariant& variant) {
    constexpr const char* kAddressedThroughNode = "Width_pValue";
    std::set<std::string> registerNames;
    for (const NivraRegisterRow& row : NivraRegisterRows()) registerNames.insert(row.name);
    auto alias = [&](const NivraRegisterRow& row) -> const char* {
        return variant.aliases ? NivraRegisterAlias(row.name) : nullptr;
    };
    // Under an older name a register is renamed, unless that name is a register of its
    // own: then the camera has only that one, and the host falls back to it.
    auto present = [&](const NivraRegisterRow& row) {
        const char* older = alias(row);
        return variant.missing.count(row.name) == 0 && (older == nullptr || registerNames.count(older) == 0);
    };
    auto nodeName = [&](const NivraRegisterRow& row) -> std::string {
        const char* older = alias(row);
        return older ? older : row.name;
    };

    std::vector<std::pair<const NivraRegisterRow*, std::string>> features;
    for (const NivraRegisterRow& row : NivraRegisterRows()) {
        if (!present(row)) continue;
        const std::string name = row.name;
        const std::size_t suffix = name.size() - std::char_traits<char>::length(kValueSuffix);
        if (name.size() <= std::char_traits<char>::length(kValueSuffix) || name.compare(suffix, std::string::npos, kValueSuffix) != 0)
            continue;
        const std::string feature = name.substr(0, suffix);
        // Texts are read through their registers; a name taken by a register stays the register's.
        if (row.node == NivraNode::StringReg || registerNames.count(feature) != 0) continue;
        features.emplace_back(&row, feature);
    }

    std::ostringstream xml;
    WriteDocumentHead(xml, identity);
    xml << "  <Category Name=\"Root\" NameSpace=\"Standard\">\n";
    for (const auto& [row, feature] : features) xml << "    <pFeature>" << feature << "</pFeature>\n";
    xml << "  </Category>\n";
    for (const auto& [row, feature] : features) WriteFeature(xml, *row, feature, nodeName(*row), variant.missing);
    for (const NivraRegisterRow& row : NivraRegisterRows()) {
        if (!present(row)) continue;
        const bool throughNode = variant.pAddress && std::string(row.name) == kAddressedThroughNode;
        WriteRegister(xml, row, nodeName(row), throughNode);
        if (throughNode) {
            xml << "  <Integer Name=\"" << row.name << "_Address\">\n    <Value>" << HexText(row.address)
                << "</Value>\n  </Integer>\n";
        }
    }
    xml << "  <Port Name=\"Device\" NameSpace=\"Standard\"/>\n</RegisterDescription>\n";
    return xml.str();
}

}  // namespace camsim
