/*
 * Builds the camera's GenApi XML from the register table under the chosen document variant. A
 * register is dropped if the variant lists it as missing, or if its older name is itself a table
 * register. Each register row becomes a register node. Each non-text register named "X_pValue"
 * also yields a user feature "X" that points at it, unless a register already takes the name "X".
 * The output is written in this order: document head, a Root category listing the features, the
 * feature nodes, the register nodes, then the tail.
 */
#include <set>
#include <sstream>
#include <string>

#include "GenApiDocument.h"
#include "GenApiNode.h"
#include "HexText.h"
#include "NivraCamera.h"
#include "NivraRegisterTable.h"

namespace camsim {
namespace {

constexpr const char* kValueSuffix = "_pValue";

// Maps each table node kind to the XML element of the same name.
const char* NodeElement(NivraNode node) {
    switch (node) {
        case NivraNode::IntReg: return "IntReg";
        case NivraNode::MaskedIntReg: return "MaskedIntReg";
        case NivraNode::FloatReg: return "FloatReg";
        case NivraNode::StringReg: return "StringReg";
    }
    // Reached only for a value outside the enum, and gives a plain IntReg.
    return "IntReg";
}

// Each register carries exactly one fixed Address: the host maps the camera's registers
// to its own by name and takes nothing else.
void WriteRegister(std::ostringstream& xml, const NivraRegisterRow& row, const std::string& name, bool pAddress) {
    GenApiNode node(NodeElement(row.node), " Name=\"" + name + "\"");
    // Under pAddress the node points to a companion Integer node named "<name>_Address", which
    // BuildNivraGenApiDocument writes right after it.
    if (pAddress) {
        node.Add("pAddress", name + "_Address");
    } else {
        node.Add("Address", HexText(row.address));
    }
    node.Add("Length", std::to_string(row.length)).Add("AccessMode", AccessModeText(row.access)).Add("pPort", "Device");
    if (row.node == NivraNode::MaskedIntReg) {
        // A one-bit field is written as Bit. A wider field is written as LSB and MSB, in the
        // document's bit numbering.
        if (row.lsb == row.msb) {
            node.Add("Bit", std::to_string(row.lsb));
        } else {
            node.Add("LSB", std::to_string(row.lsb)).Add("MSB", std::to_string(row.msb));
        }
    }
    // Only integer nodes get a Sign, and every node except StringReg gets a byte order.
    if (row.node == NivraNode::IntReg || row.node == NivraNode::MaskedIntReg) {
        node.Add("Sign", row.isSigned ? "Signed" : "Unsigned");
    }
    if (row.node != NivraNode::StringReg) {
        node.Add("Endianess", row.littleEndian ? "LittleEndian" : "BigEndian");
    }
    node.Write(xml);
}

// The feature a user reads: "Width" over "Width_pValue", with its limits where the camera
// has limit registers.
void WriteFeature(std::ostringstream& xml, const NivraRegisterRow& row, const std::string& feature,
                  const std::string& reg, const std::set<std::string>& missing) {
    const std::string name = " Name=\"" + feature + "\"";
    // A float register gets a Float feature with no limits.
    if (row.node == NivraNode::FloatReg) {
        GenApiNode("Float", name).Add("pValue", reg).Write(xml);
        return;
    }
    // A write-only integer becomes a Command that writes 1 when executed.
    if (row.access == Access::WriteOnly) {
        GenApiNode("Command", name).Add("pValue", reg).Add("CommandValue", "1").Write(xml);
        return;
    }
    GenApiNode node("Integer", name);
    node.Add("pValue", reg);
    // For feature "Width" the function looks for the registers "Width_pMin", "Width_pMax" and
    // "Width_pInc". Each one in the table and not marked missing is referenced under its table
    // name.
    for (const char* limit : {"Min", "Max", "Inc"}) {
        const std::string limitRegister = feature + "_p" + limit;
        if (FindNivraRegister(limitRegister.c_str()) != nullptr && missing.count(limitRegister) == 0) {
            node.Add(std::string("p") + limit, limitRegister);
        }
    }
    node.Write(xml);
}

}  // namespace

// Linear search of a fixed table from current name to older name. Names not in the table get
// nullptr.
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
    // The only register that the pAddress variant locates through a node.
    constexpr const char* kAddressedThroughNode = "Width_pValue";
    std::set<std::string> registerNames;
    // Holds every table name, including ones the variant marks missing, so the alias check sees
    // whether the older name exists in the table at all.
    for (const NivraRegisterRow& row : NivraRegisterRows()) registerNames.insert(row.name);
    auto alias = [&](const NivraRegisterRow& row) -> const char* {
        return variant.aliases ? NivraRegisterAlias(row.name) : nullptr;
    };
    // Under an older name a register is renamed, unless that name is a register of its
    // own: then the camera has only that one, and the host falls back to it.
    auto present = [&](const NivraRegisterRow& row) {
        const char* older = alias(row);
        // Example: with aliases on, DeviceFirmwareVersion_pValue is kept, under the name
        // DeviceFirmwareVersion_Reg, only if no table row is already called that.
        return variant.missing.count(row.name) == 0 && (older == nullptr || registerNames.count(older) == 0);
    };
    // Registers are written under their older name when aliased. Feature names and limit
    // references still come from the table name.
    auto nodeName = [&](const NivraRegisterRow& row) -> std::string {
        const char* older = alias(row);
        return older ? older : row.name;
    };

    std::vector<std::pair<const NivraRegisterRow*, std::string>> features;
    for (const NivraRegisterRow& row : NivraRegisterRows()) {
        if (!present(row)) continue;
        const std::string name = row.name;
        // For a name shorter than the suffix this subtraction wraps, but the size test on the next
        // line runs first, so compare never sees it.
        const std::size_t suffix = name.size() - std::char_traits<char>::length(kValueSuffix);
        if (name.size() <= std::char_traits<char>::length(kValueSuffix) || name.compare(suffix, std::string::npos, kValueSuffix) != 0)
            continue;
        const std::string feature = name.substr(0, suffix);
        // Texts are read through their registers; a name taken by a register stays the register's.
        if (row.node == NivraNode::StringReg || registerNames.count(feature) != 0) continue;
        // Example: "Width_pValue" gives feature "Width", whose pValue is the register's written
        // name.
        features.emplace_back(&row, feature);
    }

    std::ostringstream xml;
    WriteDocumentHead(xml, identity);
    GenApiNode root("Category", " Name=\"Root\" NameSpace=\"Standard\"");
    // The Root category lists the features in table order, the same order used for their nodes
    // below.
    for (const auto& [row, feature] : features) root.Add("pFeature", feature);
    root.Write(xml);
    for (const auto& [row, feature] : features) WriteFeature(xml, *row, feature, nodeName(*row), variant.missing);
    for (const NivraRegisterRow& row : NivraRegisterRows()) {
        if (!present(row)) continue;
        // Compared against the table name. The companion node carries the register's address as a
        // fixed Value.
        const bool throughNode = variant.pAddress && std::string(row.name) == kAddressedThroughNode;
        WriteRegister(xml, row, nodeName(row), throughNode);
        if (throughNode) {
            GenApiNode address("Integer", " Name=\"" + std::string(row.name) + "_Address\"");
            address.Add("Value", HexText(row.address)).Write(xml);
        }
    }
    WriteDocumentTail(xml);
    return xml.str();
}

}  // namespace camsim
