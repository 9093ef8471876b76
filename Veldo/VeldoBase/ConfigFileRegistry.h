// Which GenICam description files go with a device, from XML rules documents: a built-in one
// (when embedded) and the "Rules*.xml" files of the registry directory. Not thread-safe:
// used from one thread at a time between start-up and shut-down.
#pragma once

#include "DeviceInfo.h"

#include <GenICam/GCString.h>
#include <boost/regex_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>


namespace Veldo {

class CXmlNode;

struct ConfigFileRule {
    uint32_t priority = 0;
    // Compiled once when the rule is read; copies share them.
    std::shared_ptr<const boost::regex> manufacturer;
    std::shared_ptr<const boost::regex> name;
    std::shared_ptr<const boost::regex> serialNumber;
    GenICam::gcstring file;
    GenICam::gcstring_vector additionalFiles;
    bool download = true;
    bool custom = false;
};

struct ConfigFileLookupResult {
    bool isDefault = true;
    bool download = true;
    bool hasFile = false;
    GenICam::gcstring file;
    bool hasAdditionalFiles = false;
    GenICam::gcstring_vector additionalFiles;
};

class CConfigFileRegistryImpl {
public:
    void AddRulesFromFile(const GenICam::gcstring& path);
    void AddRulesFromString(const GenICam::gcstring& text);
    void AddRulesFromResource(const char* embeddedName);
    void LoadRuleFiles();

    void ProcessRulesNode(const CXmlNode& root);
    void ProcessTransportLayerNode(const CXmlNode& transportLayer, bool custom);
    void ProcessRuleNode(const GenICam::gcstring& deviceClass, const CXmlNode& rule, bool custom);

    // Copies, in reading order, of the class's rules whose three expressions match the
    // whole values without regard to case.
    std::vector<ConfigFileRule> MatchRules(const GenICam::gcstring& deviceClass, const GenICam::gcstring& vendorName,
                                           const GenICam::gcstring& modelName,
                                           const GenICam::gcstring& serialNumber) const;

private:
    // Errors other than GenICam ones become RuntimeException with their own text.
    template <class Step>
    void Guarded(Step step);

    std::map<GenICam::gcstring, std::vector<ConfigFileRule>> rules_;
};

class CConfigFileRegistry {
public:
    // Created on first use from the built-in rules and the rules files; a failed creation
    // throws and is tried again by the next call.
    static CConfigFileRegistry& GetInstance();
    // For the run-time's shut-down: the next GetInstance reads the rules anew.
    static void DestroyInstance();

    // The highest priority wins; among equals the last custom rule, else the last rule.
    ConfigFileLookupResult FindConfigFiles(const CDeviceInfo& device) const;
    CConfigFileRegistryImpl& Impl() { return *impl_; }

private:
    CConfigFileRegistry();

    std::unique_ptr<CConfigFileRegistryImpl> impl_;
};

// A bare file name goes to the default description-file directory; anything with a folder
// part, after expanding environment references, stays as written. Never fails.
void ResolveConfigFilePath(GenICam::gcstring& path);

}  // namespace Veldo
