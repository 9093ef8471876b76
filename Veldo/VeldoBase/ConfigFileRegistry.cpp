/*
 * Reads rule documents into a list of rules for each device class and, for a given device, picks
 * the description file and extra files named by its best rule. Each document is walked from the
 * root, through its TransportLayer elements, to its Rule elements. Each rule's three patterns are
 * compiled once, and the rule is appended under its TransportLayer name, so reading order is kept.
 * The registry loads the embedded rules first and then the sorted rules files. FindConfigFiles
 * matches the device's class, vendor, model and serial number against that list and resolves the
 * chosen paths, and parse errors surface as GenICam RuntimeException.
 */
#include "ConfigFileRegistry.h"

#include "BaseLogging.h"
#include "EmbeddedFiles.h"
#include "Environment.h"
#include "Settings.h"
#include "XmlNode.h"

#include <GenICam/GCException.h>
#include <boost/regex.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace Veldo {

using GenICam::gcstring;

namespace {

namespace fs = std::filesystem;

std::unique_ptr<CConfigFileRegistry> g_instance;

// Patterns use Perl syntax and ignore case; a bad pattern throws, naming the expression and the
// library's reason.
std::shared_ptr<const boost::regex> Compile(const std::string& expression) {
    try {
        return std::make_shared<const boost::regex>(expression, boost::regex::perl | boost::regex::icase);
    } catch (const boost::regex_error& e) {
        GENICAM_THROW(RuntimeException, "Invalid XML configuration file binding rule: Invalid regular expression '%s' (%s)",
                      expression.c_str(), e.what());
    }
}

// regex_match needs the whole value to match, so "ABC" does not match the pattern "B"; any error
// the library raises while matching becomes a RuntimeException.
bool Matches(const boost::regex& expression, const gcstring& value) {
    try {
        return boost::regex_match(value.str(), expression);
    } catch (const std::exception& e) {
        GENICAM_THROW(RuntimeException, "Error occurred when matching regular expression: %s", e.what());
    }
}

std::string Lowered(const std::string& text) {
    std::string lowered = text;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

// Example: " Yes\r\n" becomes "yes"; text made only of blanks gives an empty string.
std::string TrimmedLowered(const std::string& text) {
    const char* blanks = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return Lowered(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

// Every ';' ends a piece; a trailing ';' adds nothing.
void AppendPieces(const std::string& text, GenICam::gcstring_vector& pieces) {
    // Example: "a.xml;;b.xml;" gives "a.xml", "" and "b.xml": empty pieces between separators are
    // kept, and empty text adds none.
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find(';', start);
        if (end == std::string::npos) {
            pieces.emplace_back(text.substr(start));
            return;
        }
        pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Example: "RULES_Vendor.XML" qualifies and "MyRules.xml" does not: the name must start with
// "rules" and end in ".xml", ignoring case; a status error counts as not a file.
bool IsRulesFile(const fs::directory_entry& entry) {
    std::error_code error;
    if (!entry.is_regular_file(error)) return false;
    const std::string name = Lowered(entry.path().filename().string());
    return name.rfind("rules", 0) == 0 && Lowered(entry.path().extension().string()) == ".xml";
}

}  // namespace

// GenICam exceptions pass through unchanged, and so do exceptions not derived from std::exception.
template <class Step>
void CConfigFileRegistryImpl::Guarded(Step step) {
    try {
        step();
    } catch (const GenICam::GenericException&) {
        throw;
    } catch (const std::exception& e) {
        GENICAM_THROW(RuntimeException, "%s", e.what());
    }
}

void CConfigFileRegistryImpl::AddRulesFromFile(const gcstring& path) {
    Guarded([&] {
        CXmlNode document;
        document.LoadFromFile(path);
        // GetLoggerIndex is called for every file and returns -1 while base logging is off, in
        // which case the line is dropped.
        LogMessage(GetLoggerIndex("veldo.base.TlFactory"), BaseLogInformation, "Adding rules from file: '%s'",
                   path.c_str());
        ProcessRulesNode(document.GetRoot());
    });
}

void CConfigFileRegistryImpl::AddRulesFromString(const gcstring& text) {
    Guarded([&] {
        CXmlNode document;
        document.LoadFromString(text);
        ProcessRulesNode(document.GetRoot());
    });
}

void CConfigFileRegistryImpl::AddRulesFromResource(const char* embeddedName) {
    size_t size = 0;
    const char* text = GetEmbeddedText(embeddedName, &size);
    // A missing embedded document adds no rules and is not an error.
    if (text) AddRulesFromString(gcstring(text, size));
}

void CConfigFileRegistryImpl::LoadRuleFiles() {
    Guarded([&] {
        const fs::path directory(GetVeldoPath(VeldoConfigFileRegistryDirectory));
        std::error_code error;
        const fs::file_status status = fs::status(directory, error);
        // A missing directory, or any error reading its status, leaves only the built-in rules;
        // errors while listing the directory throw through Guarded.
        if (error || status.type() == fs::file_type::not_found) return;
        std::vector<std::string> paths;
        for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
            if (IsRulesFile(entry)) paths.push_back(entry.path().string());
        }
        // Sorted by full path so the files load in a fixed order; FindConfigFiles prefers later
        // rules among equals, so this order decides between files.
        std::sort(paths.begin(), paths.end());
        for (const std::string& path : paths) AddRulesFromFile(path);
    });
}

void CConfigFileRegistryImpl::ProcessRulesNode(const CXmlNode& root) {
    // Only the exact value "custom" marks the document's rules as custom, and every rule read from
    // it carries that flag.
    const bool custom = root.GetAttribute("type").GetValue() == "custom";
    CXmlNode child = root.GetFirstChild();
    do {
        if (child.GetName() != "TransportLayer")
            GENICAM_THROW(RuntimeException, "CConfigFileRegistryImpl parser expected <TransportLayer> but found unexpected node: %s.",
                          child.GetName().c_str());
        ProcessTransportLayerNode(child, custom);
        child = child.GetNextSibling();
    } while (child.IsValid());
}

void CConfigFileRegistryImpl::ProcessTransportLayerNode(const CXmlNode& transportLayer, bool custom) {
    const CXmlNode name = transportLayer.GetAttribute("name");
    if (!name.IsValid())
        GENICAM_THROW(RuntimeException, "CConfigFileRegistry::ProcessTransportLayerNode: XML Parsing failed, TL without name");
    CXmlNode child = transportLayer.GetFirstChild();
    do {
        if (child.GetName() != "Rule")
            GENICAM_THROW(RuntimeException, "CConfigFileRegistryImpl parser expected <Rule> but found unexpected node: %s.",
                          child.GetName().c_str());
        // The TransportLayer name is the device class the rule is filed under.
        ProcessRuleNode(name.GetValue(), child, custom);
        child = child.GetNextSibling();
    } while (child.IsValid());
}

void CConfigFileRegistryImpl::ProcessRuleNode(const gcstring& deviceClass, const CXmlNode& ruleNode, bool custom) {
    ConfigFileRule rule;
    rule.custom = custom;
    const CXmlNode priority = ruleNode.GetAttribute("priority");
    // Text that is not a number reads as 0, the same as having no priority attribute.
    if (priority.IsValid()) rule.priority = static_cast<uint32_t>(std::strtol(priority.GetValue().c_str(), nullptr, 10));
    // A missing Manufacturer, Name or SerialNumber element matches any value.
    std::string manufacturer = ".*", name = ".*", serialNumber = ".*";
    CXmlNode child = ruleNode.GetFirstChild();
    do {
        const gcstring element = child.GetName();
        const std::string text = child.GetValue().str();
        if (element == "Manufacturer") {
            manufacturer = text;
        } else if (element == "Name") {
            name = text;
        } else if (element == "SerialNumber") {
            serialNumber = text;
        } else if (element == "File") {
            rule.file = text;
        } else if (element == "AdditionalFile") {
            // Several AdditionalFile elements accumulate, and each one may itself hold a
            // ';'-separated list.
            AppendPieces(text, rule.additionalFiles);
        } else if (element == "Download") {
            const std::string answer = TrimmedLowered(text);
            if (answer != "yes" && answer != "no")
                GENICAM_THROW(RuntimeException,
                              "CConfigFileRegistry::ProcessRuleNode: download attribute must be set to 'yes' or 'no'.");
            // Without a Download element the rule keeps download set.
            rule.download = answer == "yes";
        } else {
            GENICAM_THROW(RuntimeException, "CConfigFileRegistry::ProcessRuleNode: unexpected element %s found.",
                          element.c_str());
        }
        child = child.GetNextSibling();
    } while (child.IsValid());
    // Compiled after all elements are read; a bad pattern rejects this rule, but rules already
    // appended from the same document stay registered.
    rule.manufacturer = Compile(manufacturer);
    rule.name = Compile(name);
    rule.serialNumber = Compile(serialNumber);
    rules_[deviceClass].push_back(std::move(rule));
}

std::vector<ConfigFileRule> CConfigFileRegistryImpl::MatchRules(const gcstring& deviceClass, const gcstring& vendorName,
                                                                const gcstring& modelName,
                                                                const gcstring& serialNumber) const {
    std::vector<ConfigFileRule> matching;
    // A class with no rules yields an empty list.
    const auto found = rules_.find(deviceClass);
    if (found == rules_.end()) return matching;
    for (const ConfigFileRule& rule : found->second) {
        if (Matches(*rule.manufacturer, vendorName) && Matches(*rule.name, modelName) &&
            Matches(*rule.serialNumber, serialNumber))
            matching.push_back(rule);
    }
    return matching;
}

CConfigFileRegistry::CConfigFileRegistry() : impl_(std::make_unique<CConfigFileRegistryImpl>()) {
    // Embedded rules are read before the files, so, other things equal, a rule from a file comes
    // later and is preferred.
    impl_->AddRulesFromResource("ConfigFileRegistryStandardRules");
    impl_->LoadRuleFiles();
}

CConfigFileRegistry& CConfigFileRegistry::GetInstance() {
    if (!g_instance) g_instance.reset(new CConfigFileRegistry());
    return *g_instance;
}

void CConfigFileRegistry::DestroyInstance() { g_instance.reset(); }

ConfigFileLookupResult CConfigFileRegistry::FindConfigFiles(const CDeviceInfo& device) const {
    static const ConfigFileLookupResult kDefault;
    const std::vector<ConfigFileRule> candidates = impl_->MatchRules(
        device.GetDeviceClass(), device.GetVendorName(), device.GetModelName(), device.GetSerialNumber());
    // With no candidate the default result is returned: isDefault and download set, and no files.
    if (candidates.empty()) return kDefault;
    uint32_t highest = 0;
    for (const ConfigFileRule& rule : candidates) highest = std::max(highest, rule.priority);
    const ConfigFileRule* chosen = nullptr;
    const ConfigFileRule* chosenCustom = nullptr;
    // Example: priorities 2, 5, 5 (custom) and 5 give a highest of 5; chosen ends on the last 5,
    // but chosenCustom holds the custom one, which is returned.
    for (const ConfigFileRule& rule : candidates) {
        if (rule.priority != highest) continue;
        chosen = &rule;
        if (rule.custom) chosenCustom = &rule;
    }
    if (chosenCustom) chosen = chosenCustom;
    ConfigFileLookupResult result;
    result.isDefault = false;
    result.download = chosen->download;
    result.file = chosen->file;
    // hasFile is set after resolving, so an empty File element leaves it false.
    ResolveConfigFilePath(result.file);
    result.hasFile = !result.file.empty();
    for (gcstring path : chosen->additionalFiles) {
        ResolveConfigFilePath(path);
        result.additionalFiles.push_back(path);
    }
    result.hasAdditionalFiles = !result.additionalFiles.empty();
    return result;
}

void ResolveConfigFilePath(gcstring& path) {
    if (path.empty()) return;
    try {
        std::string expanded = path.str();
        // If expansion fails, the path is left exactly as written.
        if (ExpandEnvironmentVariables(expanded) < 0) return;
        const fs::path asPath(expanded);
        const std::string fileName = asPath.filename().string();
        // Examples: "sub/a.xml" and ".." are kept as expanded; "a.xml" becomes the default
        // description directory plus "/a.xml"; text that expands to nothing stays empty.
        if (expanded.empty() || !asPath.parent_path().empty() || fileName == "." || fileName == "..") {
            path = expanded;
            return;
        }
        path = std::string(GetVeldoPath(VeldoDefaultCdfDirectory)) + "/" + expanded;
    } catch (...) {
    }
}

}  // namespace Veldo
