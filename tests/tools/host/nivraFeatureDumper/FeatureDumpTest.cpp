// The dump text of node maps built in code: the documented example, one case per kind of
// feature and failure, selectors walked and put back, and the header.
#include "FeatureDump.h"

#include <GenApi/NodeMapBuilder.h>
#include <GenICam/GCException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using GenApi::CNodeMapBuilder;
using GenApi::CNodeMapImpl;

// When information nodes can be read, the header test shows their lines inserted between the
// underline and this blank line.
const std::string kHeader = "# nivraFeatureDumper\n# =============\n\n";
// Root is written at column 0, and every child block is indented two more spaces per level of
// nesting.
const std::string kRootBlock =
    "Root:\n"
    "  Name: \"Root\"\n"
    "  DisplayName: \"Root\"\n"
    "  Type: \"ICategory\"\n"
    "  AccessMode: \"RO\"\n"
    "  Visibility: \"Beginner\"\n"
    "  ToolTip: \"\"\n"
    "  Description: \"\"\n";

// The dump as text, and in `failures` the count of errors it holds. When
// FEATURE_DUMP_SAMPLES_DIR names a folder, the dump is also kept there, named after the
// test, for the format checker and the YAML reader.
std::string Dump(GenApi::INodeMap& map, size_t* failures = nullptr) {
    // WriteHeader writes the whole dump, the header and then the tree from Root, and returns how
    // many errors it left in the text.
    std::ostringstream out;
    const size_t count = FeatureDumper::WriteHeader(out, &map);
    if (failures)
        *failures = count;
    if (const char* folder = std::getenv("FEATURE_DUMP_SAMPLES_DIR")) {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        // Parameterised names contain '/'. For example, "Cases/FeatureBlocks" plus
        // "AreWrittenAsDocumented/Enumeration" becomes
        // "Cases.FeatureBlocks.AreWrittenAsDocumented.Enumeration.yml", one file directly in the
        // folder.
        std::replace(name.begin(), name.end(), '/', '.');
        std::ofstream(std::string(folder) + "/" + name + ".yml", std::ios::binary) << out.str();
    }
    return out.str();
}

// The block of a feature (by default "F") directly under Root, as the builder leaves its
// texts: the display name is the name, no help texts.
std::string Block(const std::string& type, const std::string& access, const std::string& valueLines,
                  const std::string& label = "F", const std::string& name = "F") {
    // valueLines go between Visibility and ToolTip and are empty for features that get no value
    // lines. label differs from name only for selector blocks, such as "F_S_Near" for feature "F".
    return "  " + label + ":\n    Name: \"" + name + "\"\n    DisplayName: \"" + name + "\"\n    Type: \"" + type +
           "\"\n    AccessMode: \"" + access + "\"\n    Visibility: \"Beginner\"\n" + valueLines +
           "    ToolTip: \"\"\n    Description: \"\"\n";
}

void DescribeExample(GenApi::CNodeBase& node, const char* displayName, const char* help) {
    node.SetDisplayName(displayName);
    node.SetToolTip(help);
    node.SetDescription(help);
}

// ExampleLevel depends on the selector, so the dump walks every entry and writes one block per
// entry, labelled Name_Selector_Entry. The selector must be back on its first entry afterwards.
TEST(FeatureDump, WritesTheExampleTreeWithOneBlockPerSelectorSettingAndRestoresTheSelector) {
    CNodeMapBuilder b;
    auto& selector = b.Enumeration("ExampleLevelSelector", {{"Near", 0}, {"Far", 1}});
    DescribeExample(selector, "Example Level Selector", "Selects the range of the example level.");
    std::map<int64_t, int64_t> levels{{0, 120}, {1, 80}};
    auto& level = b.Integer("ExampleLevel");
    // The source keys the stored level by the selector's current value, so the same node reads 120
    // under Near (0) and 80 under Far (1).
    level.SetSource({[&] { return levels[selector.GetIntValue()]; },
                     [&](int64_t value) { levels[selector.GetIntValue()] = value; }});
    level.SetLimits(0, 255, 1);
    level.SetUnit("mm");
    level.SetVisibility(GenApi::Expert);
    DescribeExample(level, "Example Level", "Level of the selected range.");
    DescribeExample(b.Category("ExampleControl", {"ExampleLevelSelector", "ExampleLevel"}), "Example Control",
                    "Example features.");
    b.Category("Root", {"ExampleControl"}).SetDisplayName("Root");
    // This declares that ExampleLevelSelector selects ExampleLevel. Without it, ExampleLevel would
    // be dumped once, under its own name.
    b.Selector("ExampleLevelSelector", {"ExampleLevel"});
    auto map = b.Build();

    EXPECT_EQ(Dump(*map), kHeader + R"(Root:
  Name: "Root"
  DisplayName: "Root"
  Type: "ICategory"
  AccessMode: "RO"
  Visibility: "Beginner"
  ToolTip: ""
  Description: ""
  ExampleControl:
    Name: "ExampleControl"
    DisplayName: "Example Control"
    Type: "ICategory"
    AccessMode: "RO"
    Visibility: "Beginner"
    ToolTip: "Example features."
    Description: "Example features."
    ExampleLevelSelector:
      Name: "ExampleLevelSelector"
      DisplayName: "Example Level Selector"
      Type: "IEnumeration"
      AccessMode: "RW"
      Visibility: "Beginner"
      Value: Near
      Symbolics: {Near, Far}
      ToolTip: "Selects the range of the example level."
      Description: "Selects the range of the example level."
    ExampleLevel_ExampleLevelSelector_Near:
      Name: "ExampleLevel"
      DisplayName: "Example Level"
      Type: "IInteger"
      AccessMode: "RW"
      Visibility: "Expert"
      Value: 120
      Min: 0
      Max: 255
      Inc: 1
      Unit: "mm"
      ToolTip: "Level of the selected range."
      Description: "Level of the selected range."
    ExampleLevel_ExampleLevelSelector_Far:
      Name: "ExampleLevel"
      DisplayName: "Example Level"
      Type: "IInteger"
      AccessMode: "RW"
      Visibility: "Expert"
      Value: 80
      Min: 0
      Max: 255
      Inc: 1
      Unit: "mm"
      ToolTip: "Level of the selected range."
      Description: "Level of the selected range."
)");
    EXPECT_EQ(selector.ToString(), "Near");
}

struct FeatureCase {
    const char* name;
    std::function<void(CNodeMapBuilder&)> build;  // adds a feature "F" (and what it needs)
    std::string expected;                          // everything after the Root block
    size_t failures = 0;                           // errors the dump holds
};

// gtest prints the case name instead of the raw bytes of the struct when a parameterised case
// fails.
void PrintTo(const FeatureCase& c, std::ostream* out) { *out << c.name; }

class FeatureBlocks : public ::testing::TestWithParam<FeatureCase> {};

TEST_P(FeatureBlocks, AreWrittenAsDocumented) {
    CNodeMapBuilder b;
    GetParam().build(b);
    // Cases that dump more than F build their own Root. The default Root holding only F is added
    // only when none exists.
    if (!b.Map().FindNode("Root"))
        b.Category("Root", {"F"});
    auto map = b.Build();
    size_t failures = 0;
    EXPECT_EQ(Dump(*map, &failures), kHeader + kRootBlock + GetParam().expected);
    EXPECT_EQ(failures, GetParam().failures);
}

// A read of the feature "F" that fails with this GenICam exception.
void FailingRead(CNodeMapBuilder& b, const char* description) {
    // Reading F throws a GenICam RuntimeException whose description is the given text. No setter
    // is given.
    b.Integer("F", 7).SetSource({[description]() -> int64_t { GENICAM_THROW(RuntimeException, "%s", description); },
                                 nullptr});
}

// These are the lines of F's block up to Visibility, for cases where the block stops at the error.
const std::string kIdentityOfF =
    "  F:\n    Name: \"F\"\n    DisplayName: \"F\"\n    Type: \"IInteger\"\n    AccessMode: \"RW\"\n"
    "    Visibility: \"Beginner\"\n";

// These are the limits an integer gets when none are set: the full int64 range with increment 1.
const std::string kInt64Limits = "    Min: -9223372036854775808\n    Max: 9223372036854775807\n    Inc: 1\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, FeatureBlocks,
    ::testing::Values(
        FeatureCase{"NotAvailableHasNoValueLines", [](CNodeMapBuilder& b) { b.Integer("F", 5).SetAccessMode(GenApi::NA); },
                    Block("IInteger", "NA", "")},
        FeatureCase{"NotImplementedHasNoValueLines",
                    [](CNodeMapBuilder& b) { b.Integer("F", 5).SetAccessMode(GenApi::NI); }, Block("IInteger", "NI", "")},
        FeatureCase{"WriteOnlyHasNoValueLines", [](CNodeMapBuilder& b) { b.Float("F", 2).SetAccessMode(GenApi::WO); },
                    Block("IFloat", "WO", "")},
        FeatureCase{"CommandIsWriteOnly", [](CNodeMapBuilder& b) { b.Command("F"); }, Block("ICommand", "WO", "")},
        FeatureCase{"FloatWithIncrement", [](CNodeMapBuilder& b) { b.Float("F", 1.5).SetLimits(0, 10, 0.5); },
                    Block("IFloat", "RW", "    Value: 1.5\n    Min: 0\n    Max: 10\n    Inc: 0.5\n")},
        FeatureCase{"FloatWithoutIncrementWithUnit",
                    [](CNodeMapBuilder& b) {
                        auto& f = b.Float("F", 0.001);
                        // Floats are written with six significant digits in shortest form: 0.001
                        // stays "0.001", -0.00001 becomes "-1e-05", 1e6 becomes "1e+06", and
                        // 123456789 in the next case becomes "1.23457e+08".
                        f.SetLimits(-0.00001, 1e6);
                        f.SetUnit("mm");
                    },
                    Block("IFloat", "RW", "    Value: 0.001\n    Min: -1e-05\n    Max: 1e+06\n    Unit: \"mm\"\n")},
        FeatureCase{"HugeFloatLimits", [](CNodeMapBuilder& b) { b.Float("F", 123456789.0); },
                    Block("IFloat", "RW", "    Value: 1.23457e+08\n    Min: -1.79769e+308\n    Max: 1.79769e+308\n")},
        FeatureCase{"HugeIntegerLimitsAndEmptyUnit",
                    [](CNodeMapBuilder& b) { b.Integer("F", std::numeric_limits<int64_t>::min()); },
                    Block("IInteger", "RW", "    Value: -9223372036854775808\n" + kInt64Limits)},
        FeatureCase{"HexIntegerValueBesideDecimalLimits",
                    [](CNodeMapBuilder& b) {
                        auto& f = b.Integer("F", 255);
                        // Hex representation changes only the Value line, so 255 becomes 0xff
                        // while Min, Max and Inc stay decimal.
                        f.SetRepresentation(GenApi::HexNumber);
                        f.SetLimits(0, 4095, 1);
                    },
                    Block("IInteger", "RW", "    Value: 0xff\n    Min: 0\n    Max: 4095\n    Inc: 1\n")},
        FeatureCase{"Enumeration", [](CNodeMapBuilder& b) { b.Enumeration("F", {{"Mono8", 1}, {"Mono16", 2}}); },
                    Block("IEnumeration", "RW", "    Value: Mono8\n    Symbolics: {Mono8, Mono16}\n")},
        FeatureCase{"EnumerationWithoutAvailableEntries",
                    [](CNodeMapBuilder& b) { b.Enumeration("F", {{"Off", 0, GenApi::NA}, {"On", 1, GenApi::NA}}); },
                    Block("IEnumeration", "RW", "    Value: Off\n    Symbolics: {}\n")},
        FeatureCase{"BooleanAndStringAreValueTexts",
                    [](CNodeMapBuilder& b) {
                        b.Boolean("F", true);
                        // A Boolean is written as 1 or 0. A String value is written bare, with its
                        // inner quotes kept as they are.
                        b.String("S", "a \"b\"");
                        b.Category("Root", {"F", "S"});
                    },
                    Block("IBoolean", "RW", "    Value: 1\n") +
                        "  S:\n    Name: \"S\"\n    DisplayName: \"S\"\n    Type: \"IString\"\n    AccessMode: \"RW\"\n"
                        "    Visibility: \"Beginner\"\n    Value: a \"b\"\n    ToolTip: \"\"\n    Description: \"\"\n"},
        FeatureCase{"TextsAreWrittenUnescaped",
                    [](CNodeMapBuilder& b) {
                        auto& f = b.Integer("F", 1);
                        f.SetAccessMode(GenApi::WO);
                        // Help texts go between quotes unescaped, with the newline and backslash
                        // written literally. Errors are escaped, as the cases below show.
                        f.SetToolTip("Say \"hi\"\nthen \\go");
                    },
                    "  F:\n    Name: \"F\"\n    DisplayName: \"F\"\n    Type: \"IInteger\"\n    AccessMode: \"WO\"\n"
                    "    Visibility: \"Beginner\"\n    ToolTip: \"Say \"hi\"\nthen \\go\"\n    Description: \"\"\n"},
        FeatureCase{"FailedReadLeavesItsErrorAsTheValueAndEndsTheBlock",
                    [](CNodeMapBuilder& b) {
                        // After a failed read, the block ends with the error as its Value, without
                        // ToolTip or Description. The next feature, G, is dumped normally, and one
                        // error is counted.
                        b.Integer("F", 7).SetFailing(true);
                        b.Integer("G", 8).SetLimits(0, 9, 1);
                        b.Category("Root", {"F", "G"});
                    },
                    kIdentityOfF + "    Value: \"ERROR: Failed to dump feature: Reading node 'F' failed.\"\n"
                    "  G:\n    Name: \"G\"\n    DisplayName: \"G\"\n    Type: \"IInteger\"\n    AccessMode: \"RW\"\n"
                    "    Visibility: \"Beginner\"\n    Value: 8\n    Min: 0\n    Max: 9\n    Inc: 1\n"
                    "    ToolTip: \"\"\n    Description: \"\"\n",
                    1},
        FeatureCase{"ErrorIsEscapedWhateverItSays",
                    [](CNodeMapBuilder& b) { FailingRead(b, "Register \"A\" refused: C:\\x\n\tagain"); },
                    kIdentityOfF + "    Value: \"ERROR: Failed to dump feature: Register \\\"A\\\" refused: C:\\\\x\\n\\tagain\"\n",
                    1},
        FeatureCase{"StandardExceptionLeavesTheErrorWithoutReason",
                    [](CNodeMapBuilder& b) {
                        // An exception that is not a GenICam one leaves a generic error with no
                        // reason attached.
                        b.Integer("F", 7).SetSource({[]() -> int64_t { throw std::runtime_error("bus error"); }, nullptr});
                    },
                    kIdentityOfF + "    Value: \"ERROR: Failed to dump feature.\"\n", 1},
        FeatureCase{"QuotedKeyThatFailsHoldsTheErrorAlone",
                    [](CNodeMapBuilder& b) {
                        // Reading the access mode fails, so the block stops at the AccessMode
                        // line, which holds the error.
                        b.Integer("F", 7).SetAccessModeSource(
                            []() -> GenApi::EAccessMode { GENICAM_THROW(AccessException, "No access mode: link lost."); });
                    },
                    "  F:\n    Name: \"F\"\n    DisplayName: \"F\"\n    Type: \"IInteger\"\n"
                    "    AccessMode: \"ERROR: Failed to dump feature: No access mode: link lost.\"\n",
                    1},
        FeatureCase{"EntriesThatAreNoFeaturesAreSkippedEachUnderAKeyOfItsOwn",
                    [](CNodeMapBuilder& b) {
                        // Ports are not features. Each is skipped under its own key, ERROR and
                        // then ERROR_2, so the YAML keys stay unique, and each counts as one
                        // error.
                        b.Port("Device");
                        b.Port("Other");
                        b.Boolean("F");
                        b.Category("Root", {"Device", "F", "Other"});
                    },
                    "  ERROR: \"ERROR: Skipped Node/Feature\"\n" + Block("IBoolean", "RW", "    Value: 0\n") +
                        "  ERROR_2: \"ERROR: Skipped Node/Feature\"\n",
                    2},
        FeatureCase{"CategoryThatCannotBeReadIsSkippedWholeUnderItsName",
                    [](CNodeMapBuilder& b) {
                        b.Integer("Inside");
                        // Broken's access mode throws, so the whole category, including Inside,
                        // becomes a single line under its name, counted as one error.
                        b.Category("Broken", {"Inside"})
                            .SetAccessModeSource([]() -> GenApi::EAccessMode {
                                GENICAM_THROW(RuntimeException, "Availability cannot be read.");
                            });
                        b.Boolean("F");
                        b.Category("Root", {"Broken", "F"});
                    },
                    "  Broken: \"ERROR: Skipped Node/Feature\"\n" + Block("IBoolean", "RW", "    Value: 0\n"), 1},
        FeatureCase{"NotImplementedCategoryIsLeftOutWithItsFeatures",
                    [](CNodeMapBuilder& b) {
                        b.Integer("Hidden");
                        // An NI category is left out together with its children. It adds no line
                        // and counts no error.
                        b.Category("Private", {"Hidden"}).SetAccessMode(GenApi::NI);
                        b.Command("F");
                        b.Category("Root", {"Private", "F"});
                    },
                    Block("ICommand", "WO", "")}),
    [](const ::testing::TestParamInfo<FeatureCase>& info) { return std::string(info.param.name); });

// Both selectors select F, so the dump writes one block per pair, with TapSelector changing
// fastest. F reads gain*10+tap, so Red (1) with tap 1 gives 11.
TEST(FeatureDump, WalksEveryCombinationOfTwoSelectorsLastFastestAndRestoresBoth) {
    CNodeMapBuilder b;
    auto& gain = b.Enumeration("GainSelector", {{"All", 0}, {"Red", 1}, {"Blue", 2}});
    auto& tap = b.Integer("TapSelector", 0);
    tap.SetLimits(0, 1, 1);
    auto& value = b.Integer("F");
    value.SetSource({[&] { return gain.GetIntValue() * 10 + tap.GetValue(); }, nullptr});
    value.SetAccessMode(GenApi::RO);
    value.SetLimits(0, 100, 1);
    b.Category("Root", {"F"});
    b.Selector("GainSelector", {"F"});
    b.Selector("TapSelector", {"F"});
    auto map = b.Build();
    // Moving both selectors off their first entries makes the restore checks below meaningful.
    gain.FromString("Blue");
    tap.SetValue(1);

    std::string expected;
    const std::vector<std::pair<std::string, std::string>> blocks{
        {"F_GainSelector_All,TapSelector_0", "0"},   {"F_GainSelector_All,TapSelector_1", "1"},
        {"F_GainSelector_Red,TapSelector_0", "10"},  {"F_GainSelector_Red,TapSelector_1", "11"},
        {"F_GainSelector_Blue,TapSelector_0", "20"}, {"F_GainSelector_Blue,TapSelector_1", "21"}};
    for (const auto& [label, number] : blocks)
        expected += Block("IInteger", "RO",
                          "    Value: " + number + "\n    Min: 0\n    Max: 100\n    Inc: 1\n", label);
    EXPECT_EQ(Dump(*map), kHeader + kRootBlock + expected);
    EXPECT_EQ(gain.ToString(), "Blue");
    EXPECT_EQ(tap.GetValue(), 1);
}

// A selector whose reads fail while it is set to "Far": the second block's name line fails,
// the feature is abandoned, and its selector must still be set back.
struct AbandonedWalk {
    AbandonedWalk() {
        auto& selectorNode = b.Enumeration("S", {{"Near", 0}, {"Far", 1}});
        selector = &selectorNode;
        // A read fails only while the setting is 1. A write updates the setting unless its running
        // count equals failingWrite.
        selectorNode.SetSource({[this] {
                                    if (setting == 1)
                                        GENICAM_THROW(RuntimeException, "Far cannot be read back.");
                                    return setting;
                                },
                                [this](int64_t value) {
                                    // With failingWrite at 0, the check never matches, because
                                    // writes is at least 1 after the increment, so no write fails
                                    // unless a test sets it.
                                    if (++writes == failingWrite)
                                        throw std::runtime_error("bus error");
                                    setting = value;
                                }});
        b.Integer("F", 3).SetLimits(0, 9, 1);
        b.Boolean("G", true);
        b.Category("Root", {"F", "G"});
        b.Selector("S", {"F"});
        map = b.Build();
    }

    CNodeMapBuilder b;
    std::unique_ptr<CNodeMapImpl> map;
    GenApi::CEnumerationNode* selector = nullptr;
    int64_t setting = 0;
    int writes = 0;
    int failingWrite = 0;
};

TEST(FeatureDump, AbandonedFeatureIsSkippedUnderItsNameAndItsSelectorsAreStillRestored) {
    AbandonedWalk walk;
    ::testing::internal::CaptureStderr();
    size_t failures = 0;
    const std::string dump = Dump(*walk.map, &failures);
    ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(dump, kHeader + kRootBlock +
                        Block("IInteger", "RW", "    Value: 3\n    Min: 0\n    Max: 9\n    Inc: 1\n", "F_S_Near") +
                        "  F: \"ERROR: Skipped Node/Feature\"\n" + Block("IBoolean", "RW", "    Value: 1\n", "G", "G"));
    EXPECT_EQ(failures, 1u);
    // The walk reached Far and failed there, yet S is back to Near (0).
    EXPECT_EQ(walk.setting, 0);
}

TEST(FeatureDump, CountsEveryErrorItLeavesInNestedCategoriesAndSelectorSettings) {
    CNodeMapBuilder b;
    b.Enumeration("S", {{"Near", 0}, {"Far", 1}});
    b.Integer("F").SetFailing(true);
    b.Boolean("G").SetFailing(true);
    b.Port("Device");
    b.Category("Inner", {"S", "F", "Device"});
    b.Category("Root", {"Inner", "G"});
    b.Selector("S", {"F"});
    auto map = b.Build();

    size_t failures = 0;
    const std::string dump = Dump(*map, &failures);
    EXPECT_EQ(failures, 4u) << dump;  // F for Near and for Far, the port, G
    // The Far block is still written after F failed under Near, indented four spaces because it
    // sits under Inner.
    EXPECT_NE(dump.find("    F_S_Far:\n"), std::string::npos) << dump;
}

TEST(FeatureDump, StandardFailureOfTheRestoreIsReportedOutsideTheDump) {
    AbandonedWalk walk;
    // Reads now never fail. Only the third write throws a standard exception.
    walk.selector->SetSource({[&walk] { return walk.setting; },
                              [&walk](int64_t value) {
                                  if (++walk.writes == 3)  // first, next, then the restore
                                      throw std::runtime_error("bus error");
                                  walk.setting = value;
                              }});
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const std::string dump = Dump(*walk.map);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    // The failed restore is printed to both standard output and standard error, while the dump
    // holds no error and goes on to G.
    EXPECT_EQ(out, "ERROR : bus error\n");
    EXPECT_EQ(err, "ERROR : bus error\n");
    EXPECT_EQ(dump.find("ERROR"), std::string::npos) << dump;
    EXPECT_NE(dump.find("  G:\n"), std::string::npos) << dump;
}

// Readable information nodes appear in the order vendor, model, version, whatever order they were
// created in. DeviceID is write-only and is left out, the port is left out, and an NI Root leaves
// nothing after the header.
TEST(FeatureDumpHeader, NamesTheDeviceWithTheReadableInformationNodesInOrder) {
    CNodeMapBuilder b;
    b.String("DeviceVersion", "2.1");
    b.String("DeviceModelName", "Nivra-Q4");
    b.String("DeviceVendorName", "Korvel");
    b.String("DeviceID", "secret").SetAccessMode(GenApi::WO);
    b.Port("DeviceFirmwareVersion");
    b.Category("Root", {}).SetAccessMode(GenApi::NI);
    auto map = b.Build();

    EXPECT_EQ(Dump(*map),
              "# nivraFeatureDumper\n# =============\n# DeviceVendorName:  Korvel\n"
              "# DeviceModelName:  Nivra-Q4\n# DeviceVersion:  2.1\n\n");
}

// Here Root exists but is an integer, not a category. WriteHeader throws "Root node not found"
// only after writing the header lines.
TEST(FeatureDumpHeader, WithoutRootThrowsAfterTheHeaderLines) {
    CNodeMapBuilder b;
    b.Integer("Root");
    auto map = b.Build();
    std::ostringstream out;
    try {
        FeatureDumper::WriteHeader(out, map.get());
        ADD_FAILURE() << "no exception";
    } catch (const GenICam::RuntimeException& e) {
        EXPECT_STREQ(e.GetDescription(), "Root node not found");
    }
    EXPECT_EQ(out.str(), kHeader);
}

TEST(FeatureDump, NullFeatureThrowsBeforeWritingAnything) {
    std::ostringstream out;
    // A null feature throws LogicalErrorException before anything reaches the stream.
    EXPECT_THROW(FeatureDumper::DumpFeature(nullptr, out, 2), GenICam::LogicalErrorException);
    EXPECT_EQ(out.str(), "");
}

}  // namespace
