/*
 * Tests how the configuration file registry picks files for a device. Each case adds rules either
 * from text through Impl or by writing rules files into a folder for this process, then asks the
 * singleton about a device made by Device. SetUp points the registry's path variables at that
 * folder and at /cdf. TearDown destroys the singleton, so the next GetInstance reads its
 * directories again. Malformed rules surface as GenICam runtime exceptions whose descriptions
 * start with fixed texts.
 */
#include "ConfigFileRegistry.h"

#include <GenICam/GCException.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using GenICam::gcstring;
using GenICam::gcstring_vector;
using Veldo::CConfigFileRegistry;
using Veldo::CDeviceInfo;

// The library reads its directories once per process, so each process gets its own folder.
class ConfigFileRegistryTest : public ::testing::Test {
protected:
    // The process ID keeps folders of parallel processes apart. remove_all clears any leftovers,
    // and the folder is created only when a case writes a rules file.
    void SetUp() override {
        directory_ = fs::temp_directory_path() / ("veldo-rules-" + std::to_string(getpid()));
        fs::remove_all(directory_);
        setenv("VELDO_CONFIG_FILE_REGISTRY_PATH", directory_.c_str(), 1);
        // A bare file name in a rule is resolved against this directory.
        setenv("VELDO_DEFAULT_CDF_DIR", "/cdf", 1);
    }
    void TearDown() override {
        // The singleton is destroyed before its folder is removed, so the next case starts from a
        // registry with none of this case's rules.
        CConfigFileRegistry::DestroyInstance();
        fs::remove_all(directory_);
    }
    void WriteRulesFile(const std::string& name, const std::string& text) {
        fs::create_directories(directory_);
        // The temporary stream flushes and closes at the end of the statement, so the file is
        // complete before the registry reads it.
        std::ofstream(directory_ / name) << text;
    }
    // Wraps the rules in a single GEV transport layer. type becomes the Rules element's type
    // attribute and is empty by default.
    static std::string Rules(const std::string& rules, const char* type = "") {
        return std::string("<Rules type=\"") + type + "\"><TransportLayer name=\"GEV\">" + rules +
               "</TransportLayer></Rules>";
    }
    // Every device is GEV with model M and serial 1 unless told otherwise, so rules that differ
    // only in Manufacturer decide the result.
    static CDeviceInfo Device(const char* vendor, const char* model = "M", const char* serial = "1") {
        CDeviceInfo info;
        info.SetDeviceClass("GEV").SetVendorName(vendor).SetModelName(model).SetSerialNumber(serial);
        return info;
    }
    static gcstring FileFor(const CDeviceInfo& device) {
        return CConfigFileRegistry::GetInstance().FindConfigFiles(device).file;
    }
    // Feeds rule text straight to the parser, without any file on disk; malformed text throws.
    static void Add(const std::string& text) { CConfigFileRegistry::GetInstance().Impl().AddRulesFromString(text); }

    fs::path directory_;
};

// A rule under the GEV transport layer does not apply to a U3V device. The default result asks for
// download and carries no files.
TEST_F(ConfigFileRegistryTest, UnknownClassGivesTheDefault) {
    Add(Rules("<Rule><File>a.xml</File></Rule>"));
    CDeviceInfo other = Device("V");
    other.SetDeviceClass("U3V");
    const Veldo::ConfigFileLookupResult result = CConfigFileRegistry::GetInstance().FindConfigFiles(other);
    EXPECT_TRUE(result.isDefault);
    EXPECT_TRUE(result.download);
    EXPECT_FALSE(result.hasFile || result.hasAdditionalFiles);
    EXPECT_TRUE(result.file.empty() && result.additionalFiles.empty());
}

// Among the matching rules, the highest priority wins: /p7 beats both priority-5 rules. Within one
// priority, a rule of type "custom" beats later ordinary ones; otherwise the last rule read wins.
TEST_F(ConfigFileRegistryTest, HighestPriorityThenLastCustomThenLastRuleWins) {
    Add(Rules("<Rule priority=\"5\"><File>/p5a</File></Rule><Rule priority=\"7\"><File>/p7</File></Rule>"
              "<Rule priority=\"5\"><File>/p5b</File></Rule>"));
    EXPECT_EQ(gcstring("/p7"), FileFor(Device("V")));
    // The earlier rules have no Manufacturer, so they match NEG too. Even so, the rule with
    // priority -1 ranks above both 7 and 100 here.
    Add(Rules("<Rule priority=\"-1\"><Manufacturer>neg</Manufacturer><File>/minus1</File></Rule>"
              "<Rule priority=\"100\"><Manufacturer>neg</Manufacturer><File>/p100</File></Rule>"));
    EXPECT_EQ(gcstring("/minus1"), FileFor(Device("NEG")));

    // This custom rule is added before two ordinary rules of the same priority and still wins.
    Add(Rules("<Rule priority=\"50\"><Manufacturer>tie</Manufacturer><File>/custom</File></Rule>", "custom"));
    Add(Rules("<Rule priority=\"50\"><Manufacturer>tie</Manufacturer><File>/second</File></Rule>"
              "<Rule priority=\"50\"><Manufacturer>tie</Manufacturer><File>/third</File></Rule>"));
    EXPECT_EQ(gcstring("/custom"), FileFor(Device("tie")));
    // The type "Custom" differs in case from "custom", so these rules count as ordinary and the
    // last one wins.
    Add(Rules("<Rule priority=\"50\"><Manufacturer>plain</Manufacturer><File>/first</File></Rule>"
              "<Rule priority=\"50\"><Manufacturer>plain</Manufacturer><File>/last</File></Rule>", "Custom"));  // not "custom"
    EXPECT_EQ(gcstring("/last"), FileFor(Device("plain")));
}

// Manufacturer patterns are regular expressions that must match the whole vendor name, ignoring
// case. "acme" matches ACME but not "Acme Vision", which only "acme.*" matches. An empty pattern
// matches an empty name but not "Other".
TEST_F(ConfigFileRegistryTest, ExpressionsMatchWholeValuesWithoutCase) {
    Add(Rules("<Rule priority=\"3\"><Manufacturer>acme</Manufacturer><File>/exact</File></Rule>"
              "<Rule priority=\"2\"><Manufacturer>acme.*</Manufacturer><File>/prefix</File></Rule>"
              "<Rule priority=\"1\"><Manufacturer></Manufacturer><File>/empty</File></Rule>"
              "<Rule priority=\"4\"><Name>N[0-9]+</Name><SerialNumber>N/A</SerialNumber><File>/noserial</File></Rule>"));
    const struct {
        CDeviceInfo device;
        const char* file;  // null: the default result
    } cases[] = {
        {Device("ACME"), "/exact"},
        {Device("Acme Vision"), "/prefix"},
        {Device(""), "/empty"},
        {Device("Other"), nullptr},
        {[] {
             CDeviceInfo info;
             info.SetDeviceClass("GEV").SetModelName("n42");
             return info;
         }(),
         "/noserial"},
    };
    for (const auto& c : cases) {
        const Veldo::ConfigFileLookupResult result = CConfigFileRegistry::GetInstance().FindConfigFiles(c.device);
        // A null file stands for the default result, whose file is empty.
        EXPECT_EQ(c.file == nullptr, result.isDefault) << c.device.GetVendorName();
        EXPECT_EQ(gcstring(c.file ? c.file : ""), result.file) << c.device.GetVendorName();
    }
}

TEST_F(ConfigFileRegistryTest, ResolvesFilesAndReadsDownload) {
    // Set before resolving, so that $(VELDO_TEST_RULES_DIR) expands to /expanded.
    setenv("VELDO_TEST_RULES_DIR", "/expanded", 1);
    // A bare name gets the /cdf directory. A name with a directory part, an absolute path and ".."
    // are kept as they are. An unset variable expands to nothing.
    const struct {
        const char* file;
        const char* resolved;
    } files[] = {
        {"a.xml", "/cdf/a.xml"},
        {"sub/a.xml", "sub/a.xml"},
        {"/x/a.xml", "/x/a.xml"},
        {"$(VELDO_TEST_RULES_DIR)/a.xml", "/expanded/a.xml"},
        {"..", ".."},
        {"$(VELDO_TEST_UNSET_VARIABLE)", ""},
    };
    for (const auto& c : files) {
        gcstring path = c.file;
        Veldo::ResolveConfigFilePath(path);
        EXPECT_EQ(gcstring(c.resolved), path) << c.file;
    }
    unsetenv("VELDO_TEST_UNSET_VARIABLE");
    // File expands to an empty path, so the rule has no file yet is not the default. The semicolon
    // list keeps an empty entry between two semicolons but adds none for the trailing one. A
    // second AdditionalFile appends /c.xml. " YES " is accepted despite its spaces and case.
    Add(Rules("<Rule><File>$(VELDO_TEST_UNSET_VARIABLE)</File><AdditionalFile>a.xml;;b.xml;</AdditionalFile>"
              "<AdditionalFile>/c.xml</AdditionalFile><Download> YES </Download></Rule>"));
    const Veldo::ConfigFileLookupResult result = CConfigFileRegistry::GetInstance().FindConfigFiles(Device("V"));
    EXPECT_FALSE(result.isDefault);
    EXPECT_FALSE(result.hasFile);
    EXPECT_TRUE(result.download);
    EXPECT_TRUE(result.hasAdditionalFiles);
    EXPECT_EQ((gcstring_vector{"/cdf/a.xml", "", "/cdf/b.xml", "/c.xml"}), result.additionalFiles);
    // This priority-1 rule has no files, but it outranks the earlier rule with no priority and
    // turns download off.
    Add(Rules("<Rule priority=\"1\"><Download>no</Download></Rule>"));
    EXPECT_FALSE(CConfigFileRegistry::GetInstance().FindConfigFiles(Device("V")).download);
}

// Each document must throw. rfind at position 0 returns 0 only when c.error is a prefix, so only
// the start of the description is compared.
TEST_F(ConfigFileRegistryTest, RejectsMalformedRules) {
    const struct {
        std::string document;
        std::string error;
    } cases[] = {
        {"<Rules><Other/></Rules>", "CConfigFileRegistryImpl parser expected <TransportLayer> but found unexpected node: Other."},
        {"<Rules/>", "CConfigFileRegistryImpl parser expected <TransportLayer> but found unexpected node: ."},
        {"<Rules><TransportLayer><Rule><File>a</File></Rule></TransportLayer></Rules>",
         "CConfigFileRegistry::ProcessTransportLayerNode: XML Parsing failed, TL without name"},
        {Rules("<Other/>"), "CConfigFileRegistryImpl parser expected <Rule> but found unexpected node: Other."},
        {Rules("<Rule/>"), "CConfigFileRegistry::ProcessRuleNode: unexpected element  found."},
        {Rules("<Rule><Colour>red</Colour></Rule>"), "CConfigFileRegistry::ProcessRuleNode: unexpected element Colour found."},
        {Rules("<Rule><Download>true</Download></Rule>"),
         "CConfigFileRegistry::ProcessRuleNode: download attribute must be set to 'yes' or 'no'."},
        {Rules("<Rule><Name>(</Name></Rule>"), "Invalid XML configuration file binding rule: Invalid regular expression '('"},
    };
    for (const auto& c : cases) {
        try {
            Add(c.document);
            ADD_FAILURE() << "accepted " << c.document;
        } catch (const GenICam::RuntimeException& e) {
            EXPECT_EQ(0u, std::string(e.GetDescription()).rfind(c.error, 0)) << e.GetDescription();
        }
    }
}

// In byte order, "O" and "R" sort before "r", so rules_2.XML is read after the other three files.
// Its rule, which has no priority, then wins the tie.
TEST_F(ConfigFileRegistryTest, ReadsRulesFilesInByteOrder) {
    WriteRulesFile("Rules.xml", Rules("<Rule><File>/from-Rules</File></Rule>"));
    WriteRulesFile("rules_2.XML", Rules("<Rule><File>/from-rules_2</File></Rule>"));
    WriteRulesFile("RulesOld.xml.bak", Rules("<Rule><File>/from-bak</File></Rule>"));
    WriteRulesFile("Other.xml", Rules("<Rule><File>/from-other</File></Rule>"));
    EXPECT_EQ(gcstring("/from-rules_2"), FileFor(Device("V")));  // read last, wins the tie
}

// With no folder, the registry is built with no rules. A broken rules file makes GetInstance
// throw, and because no instance is kept after that failure, the next GetInstance reads the folder
// again and finds the fixed rule.
TEST_F(ConfigFileRegistryTest, FailedCreationIsTriedAgain) {
    EXPECT_TRUE(CConfigFileRegistry::GetInstance().FindConfigFiles(Device("V")).isDefault);  // no folder, no rules
    CConfigFileRegistry::DestroyInstance();
    WriteRulesFile("Rules.xml", "<Rules><Broken/></Rules>");
    EXPECT_THROW(CConfigFileRegistry::GetInstance(), GenICam::RuntimeException);
    WriteRulesFile("Rules.xml", Rules("<Rule><File>/fixed</File></Rule>"));
    EXPECT_EQ(gcstring("/fixed"), FileFor(Device("V")));
}

}  // namespace
