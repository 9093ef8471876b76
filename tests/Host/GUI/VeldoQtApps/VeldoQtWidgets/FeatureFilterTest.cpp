// Feature filter files. Single entries are applied in this process; which file is chosen,
// and what a whole file does, is seen through the probe program copied into a tree of the
// test's own, with "../share/veldo/viewer/" beside its folder.
#include "FeatureFilter.h"

#include "process/ChildProcess.h"
#include "support/QtMessageCapture.h"
#include "paths/BuildTreePath.h"

#include <GenApi/NodeMapBuilder.h>

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QDomElement>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::QtMessageCapture;

// Visibility and access mode of a node, as GenApi numbers them.
using NodeState = std::pair<int, int>;
// Each node the entry tests build starts as Beginner and RW, and a node that a case doesn't list
// in changed must still hold this pair afterwards.
constexpr NodeState kUntouched{GenApi::Beginner, GenApi::RW};

// Keeps only the warning-level messages, as text and in the order they were caught, so a case
// compares its warnings exactly while messages of other types never fail it.
std::vector<std::string> warningsOf(const QtMessageCapture& capture)
{
    std::vector<std::string> texts;
    for (const auto& message : capture.messages()) {
        if (message.type == QtWarningMsg) {
            texts.push_back(message.text.toStdString());
        }
    }
    return texts;
}

// ---- single entries, in this process --------------------------------------------------

struct EntryCase {
    // Serves as the gtest parameter name through the lambda at the end of
    // INSTANTIATE_TEST_SUITE_P, so it may hold only letters, digits and underscores and must
    // differ between cases.
    const char* title;
    // A single Feature element as XML text; the whole string is parsed as one document, so this
    // element is the root handed to processElement.
    const char* entry;
    // In the cases here, true only when the named node exists and each given text is accepted; any
    // refusal gives false.
    bool result;
    std::map<std::string, NodeState> changed;  // every other node keeps kUntouched
    // Expected warnings, whole and in order; their text begins with the function name, e.g.
    // "processElement: empty name found".
    std::vector<std::string> warnings;
};

// Test names show the title, not the bytes of the case.
void PrintTo(const EntryCase& c, std::ostream* out)
{
    *out << c.title;
}

// Fixture without state: each case builds its own two-node map, so no case can see another's
// changes.
class FilterEntry : public testing::TestWithParam<EntryCase> {};

// Builds Gain and ExposureTime under a Root category and parses the case's entry. Runs
// processElement on it while catching Qt messages, then checks the return value, the warnings with
// their source context, and the final visibility and access of both nodes.
TEST_P(FilterEntry, ImposesWhatTheEntryNames)
{
    const EntryCase& c = GetParam();
    GenApi::CNodeMapBuilder builder;
    builder.Integer("Gain", 1);
    builder.Float("ExposureTime", 10.0);
    builder.Category("Root", {"Gain", "ExposureTime"});
    // Build hands back ownership; processElement gets only the raw pointer, and the map is
    // destroyed at the end of the test.
    std::unique_ptr<GenApi::CNodeMapImpl> nodeMap = builder.Build();

    QDomDocument document;
    // ASSERT, not EXPECT: a case string that fails to parse ends the test before processElement
    // sees a null root element.
    ASSERT_TRUE(document.setContent(QString::fromUtf8(c.entry)));
    QtMessageCapture capture;
    EXPECT_EQ(processElement(document.documentElement(), nodeMap.get()), c.result);
    EXPECT_EQ(warningsOf(capture), c.warnings);
    // Every caught message, not just the warnings, must come from processElement in the default
    // logging category with a source file recorded, so nothing else logs during the call.
    for (const auto& message : capture.messages()) {
        EXPECT_EQ(message.function, QStringLiteral("processElement"));
        EXPECT_EQ(message.category, QStringLiteral("default"));
        EXPECT_FALSE(message.file.isEmpty());
    }
    // Both nodes are checked in every case, so a case that changes one also proves that the other
    // was left alone.
    for (const char* name : {"Gain", "ExposureTime"}) {
        const GenApi::INode* node = nodeMap->GetNode(name);
        // A node missing from changed must hold kUntouched; e.g. in WritableAccessCannotBeImposed
        // Gain expects Expert/RW while ExposureTime expects Beginner/RW.
        const auto expected = c.changed.count(name) ? c.changed.at(name) : kUntouched;
        EXPECT_EQ(NodeState(node->GetVisibility(), node->GetAccessMode()), expected) << name;
    }
}

// The cases fix processElement's rules. The first Name and the first Visibility in document order
// are used even when nested, and later ones are ignored. An unknown node gives false with no
// warning. A visibility with a trailing blank is refused, and the valid access beside it is not
// applied either. Access RW is refused after the visibility was already set. Letter case counts,
// and a missing or empty Name warns and changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Entries, FilterEntry,
    testing::Values(
        EntryCase{"VisibilityAndAccess",
                  "<Feature><Name>Gain</Name><Visibility>Expert</Visibility><AccessMode>RO</AccessMode></Feature>",
                  true,
                  {{"Gain", {GenApi::Expert, GenApi::RO}}},
                  {}},
        EntryCase{"EveryVisibilityText",
                  "<Feature><Name>Gain</Name><Visibility>Invisible</Visibility></Feature>",
                  true,
                  {{"Gain", {GenApi::Invisible, GenApi::RW}}},
                  {}},
        EntryCase{"AccessModeOnly",
                  "<Feature><Name>ExposureTime</Name><AccessMode>NA</AccessMode></Feature>",
                  true,
                  {{"ExposureTime", {GenApi::Beginner, GenApi::NA}}},
                  {}},
        EntryCase{"NotImplemented",
                  "<Feature><Name>ExposureTime</Name><AccessMode>NI</AccessMode></Feature>",
                  true,
                  {{"ExposureTime", {GenApi::Beginner, GenApi::NI}}},
                  {}},
        EntryCase{"NameOnlyChangesNothing", "<Feature><Name>Gain</Name></Feature>", true, {}, {}},
        EntryCase{"NestedNameAndSecondNameIgnored",
                  "<Feature><Group><Name>Gain</Name></Group><Name>ExposureTime</Name>"
                  "<More><Visibility>Guru</Visibility></More><Visibility>Expert</Visibility></Feature>",
                  true,
                  {{"Gain", {GenApi::Guru, GenApi::RW}}},
                  {}},
        EntryCase{"UnknownNodeSkippedSilently",
                  "<Feature><Name>NoSuchNode</Name><Visibility>Guru</Visibility></Feature>",
                  false,
                  {},
                  {}},
        EntryCase{"TrailingBlankInVisibility",
                  "<Feature><Name>Gain</Name><Visibility>Guru </Visibility><AccessMode>RO</AccessMode></Feature>",
                  false,
                  {},
                  {"processElement: invalid visibility: Guru "}},
        EntryCase{"WritableAccessCannotBeImposed",
                  "<Feature><Name>Gain</Name><Visibility>Expert</Visibility><AccessMode>RW</AccessMode></Feature>",
                  false,
                  {{"Gain", {GenApi::Expert, GenApi::RW}}},
                  {"processElement: invalid access mode: RW"}},
        EntryCase{"LetterCaseCounts",
                  "<Feature><Name>Gain</Name><AccessMode>ro</AccessMode></Feature>",
                  false,
                  {},
                  {"processElement: invalid access mode: ro"}},
        EntryCase{"NoName",
                  "<Feature><Visibility>Guru</Visibility></Feature>",
                  false,
                  {},
                  {"processElement: failed to get the name of a filter item"}},
        EntryCase{"EmptyName",
                  "<Feature><Name></Name><Visibility>Guru</Visibility></Feature>",
                  false,
                  {},
                  {"processElement: empty name found"}}),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.title); });

// With no node map both calls return false, and only one warning is caught across the two, the one
// from createDocument.
TEST(FeatureFilter, NullNodeMapAppliesNothing)
{
    QtMessageCapture capture;
    EXPECT_FALSE(applyFeatureFilter(nullptr));
    QDomDocument document;
    EXPECT_FALSE(createDocument(&document, nullptr));
    EXPECT_EQ(warningsOf(capture),
              std::vector<std::string>{"createDocument: nodemap doesn't implement IDeviceInfo interface"});
}

// ---- whole files, chosen from a tree beside the probe program ------------------------

struct FileCase {
    const char* title;
    // Each file is written before the probe starts; an empty list leaves the viewer folder empty.
    std::vector<std::pair<const char*, const char*>> files;  // path below the tree's "app"
    // Passed as the probe's only argument; the file looked for is this name followed by
    // _Filter.xml, e.g. ProbeModel gives ProbeModel_Filter.xml and an empty name gives
    // _Filter.xml.
    const char* modelName;
    // Compared with the number on the probe's result line, 1 for true and 0 for false.
    bool result;
    std::map<std::string, NodeState> changed;  // every other node keeps kUntouched
    // Each is found as a substring behind the word for its message type; when the list is empty,
    // the probe's standard error must be empty instead.
    std::vector<std::string> warnings;         // each appears on standard error
};

void PrintTo(const FileCase& c, std::ostream* out)
{
    *out << c.title;
}

// Folder under the tree's app folder where installed filter files go; SetUp creates it empty, and
// every case path but the one leaving it upwards starts with it.
constexpr char kViewer[] = "share/veldo/viewer/";

// Wraps the entries in a Filter root under an XML declaration, e.g. filter("") gives an empty
// Filter element.
std::string filter(const std::string& entries)
{
    return "<?xml version=\"1.0\"?>\n<Filter>" + entries + "</Filter>\n";
}

// Builds one Feature element; an empty visibility or access leaves that child out, so
// entry("TestPattern", "Guru") has a Name and a Visibility but no AccessMode.
std::string entry(const std::string& name, const std::string& visibility, const std::string& access = "")
{
    std::string text = "<Feature><Name>" + name + "</Name>";
    if (!visibility.empty()) {
        text += "<Visibility>" + visibility + "</Visibility>";
    }
    if (!access.empty()) {
        text += "<AccessMode>" + access + "</AccessMode>";
    }
    return text + "</Feature>";
}

// The markers tell the files apart: each raises another node.
const std::string kInstalledModel = filter(entry("ExposureTime", "Expert"));
const std::string kInstalledDefault = filter(entry("TestPattern", "Guru"));
// Placed only where a refused model name would point; the cases that use it expect none of its
// effect.
const std::string kTrap = filter(entry("Trap", "Invisible", "NA"));
// What the built-in default does to the probe's nodes (the probe's resource gives Gain Guru).
const std::map<std::string, NodeState> kBuiltInDefault = {
    {"DeviceScanType", {GenApi::Expert, GenApi::RO}},
    {"GevSCPHostPort", {GenApi::Beginner, GenApi::RO}},
    {"AcquisitionMode", {GenApi::Invisible, GenApi::RW}},
    {"AcquisitionStart", {GenApi::Invisible, GenApi::WO}},
};

// Gives each case a fresh tree in a unique folder under /tmp, holding app/bin with a copy of the
// probe and an empty viewer folder; TearDown removes all of it.
class FilterFile : public testing::TestWithParam<FileCase> {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array, not a
        // string literal.
        char pattern[] = "/tmp/feature-filter-XXXXXX";
        // A failure here stops the test before any path below root_ is used.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "app" / "bin");
        fs::create_directories(root_ / "app" / kViewer);
        probe_ = root_ / "app" / "bin" / "feature-filter-probe";
        // A copy inside the tree, not the built program, so the probe's lookup relative to its own
        // folder reaches only the files this case writes.
        fs::copy_file(testing_support::BuildTreePath(FEATURE_FILTER_PROBE), probe_);
    }
    // Removes the probe copy and every file the case wrote.
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
    fs::path probe_;
};

// Writes the case's files and runs the probe with the model name. Reads its standard output lines
// "result N" and "node NAME VISIBILITY ACCESS", then compares them, and the warnings on standard
// error, with the case.
TEST_P(FilterFile, ChoosesAndAppliesTheFile)
{
    const FileCase& c = GetParam();
    for (const auto& file : c.files) {
        const fs::path target = root_ / "app" / file.first;
        fs::create_directories(target.parent_path());
        // The unnamed stream is closed at the end of this statement, so each file is complete on
        // disk before the probe runs.
        std::ofstream(target) << file.second;
    }
    // The pattern prints the type and the function before each message; as the text begins with
    // its function too, a warning appears as e.g. "warning createDocument: createDocument: failed
    // to parse file ...", which is why the file cases repeat the name.
    const auto run = testing_support::RunProcess(probe_.string(), {c.modelName},
                                                 {"QT_MESSAGE_PATTERN=%{type} %{function}: %{message}"});
    // A nonzero exit ends the test here and shows the probe's standard error.
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::map<std::string, NodeState> states;
    // Starts at -1 so that a missing result line fails the check against 1 or 0.
    int result = -1;
    for (const std::string& line : testing_support::SplitLines(run.out)) {
        std::istringstream fields(line);
        std::string kind, name;
        // Lines of any other kind are skipped.
        fields >> kind;
        if (kind == "result") {
            fields >> result;
        } else if (kind == "node") {
            int visibility = -1, access = -1;
            fields >> name >> visibility >> access;
            // A later line for the same name replaces the earlier one, so the size check below
            // counts distinct names.
            states[name] = {visibility, access};
        }
    }
    EXPECT_EQ(result, c.result ? 1 : 0) << run.err;
    // The probe must report nine distinct nodes; on a mismatch, its whole output is shown.
    ASSERT_EQ(states.size(), 9u) << run.out;
    for (const auto& state : states) {
        // Before any filter, AcquisitionStart is Beginner and WO and every other node is
        // kUntouched; a node listed in changed expects that pair instead.
        NodeState expected = state.first == "AcquisitionStart" ? NodeState{GenApi::Beginner, GenApi::WO} : kUntouched;
        if (c.changed.count(state.first)) {
            expected = c.changed.at(state.first);
        }
        EXPECT_EQ(state.second, expected) << state.first;
    }
    // Each expected warning only needs to occur somewhere in standard error, after its type word.
    for (const std::string& warning : c.warnings) {
        EXPECT_NE(run.err.find("warning " + warning), std::string::npos) << warning << "\nin:\n" << run.err;
    }
    // With no expected warnings, any output on standard error, of any type, fails the case.
    if (c.warnings.empty()) {
        EXPECT_EQ(run.err, "");
    }
}

// The cases fix the search order: an installed model file, then the probe's built-in model file,
// then an installed Default_Filter.xml, then the built-in default. A model file that fails to
// parse ends the search with false and nothing applied. A bad entry warns, but later entries still
// apply, even under another tag, and the result stays true. A model name holding a folder is
// refused with a warning, and the search goes on with the defaults.
INSTANTIATE_TEST_SUITE_P(
    Files, FilterFile,
    testing::Values(FileCase{"InstalledModelFileWins",
                             {{"share/veldo/viewer/ProbeModel_Filter.xml", kInstalledModel.c_str()},
                              {"share/veldo/viewer/Default_Filter.xml", kInstalledDefault.c_str()}},
                             "ProbeModel",
                             true,
                             {{"ExposureTime", {GenApi::Expert, GenApi::RW}}},
                             {}},
                    FileCase{"BuiltInModelFileBeatsInstalledDefault",
                             {{"share/veldo/viewer/Default_Filter.xml", kInstalledDefault.c_str()}},
                             "ProbeModel",
                             true,
                             {{"Gain", {GenApi::Guru, GenApi::RW}}},
                             {}},
                    FileCase{"InstalledDefaultBeatsBuiltInDefault",
                             {{"share/veldo/viewer/Default_Filter.xml", kInstalledDefault.c_str()}},
                             "OtherModel",
                             true,
                             {{"TestPattern", {GenApi::Guru, GenApi::RW}}},
                             {}},
                    FileCase{"BuiltInDefault", {}, "OtherModel", true, kBuiltInDefault, {}},
                    FileCase{
                        "MalformedModelFileEndsTheSearch",
                        {{"share/veldo/viewer/ProbeModel_Filter.xml", "<Filter><Feature><Name>Gain</Name></Filter>"},
                         {"share/veldo/viewer/Default_Filter.xml", kInstalledDefault.c_str()}},
                        "ProbeModel",
                        false,
                        {},
                        {"createDocument: createDocument: failed to parse file "}},
                    FileCase{"BadEntryLeavesTheNextOne",
                             {{"share/veldo/viewer/ProbeModel_Filter.xml",
                               "<Filter>\n<Feature><Name>Gain</Name><Visibility>Guru </Visibility>"
                               "<AccessMode>RO</AccessMode></Feature>\n<!-- a comment -->text\n"
                               "<Item><Name>ExposureTime</Name><Visibility>Expert</Visibility></Item>\n</Filter>"}},
                             "ProbeModel",
                             true,
                             {{"ExposureTime", {GenApi::Expert, GenApi::RW}}},
                             {"processElement: processElement: invalid visibility: Guru "}},
                    FileCase{"EmptyRootAppliesNothing",
                             {{"share/veldo/viewer/ProbeModel_Filter.xml", "<Filter/>"}},
                             "ProbeModel",
                             true,
                             {},
                             {}},
                    FileCase{"EmptyModelName",
                             {{"share/veldo/viewer/_Filter.xml", kInstalledModel.c_str()}},
                             "",
                             true,
                             {{"ExposureTime", {GenApi::Expert, GenApi::RW}}},
                             {}},
                    FileCase{"ModelNameLeavingTheFolderUpwards",
                             {{"share/veldo/x_Filter.xml", kTrap.c_str()}},
                             "../x",
                             true,
                             kBuiltInDefault,
                             {"createDocument: createDocument: the model name ../x is not a file name"}},
                    FileCase{"ModelNameWithAFolder",
                             {{"share/veldo/viewer/a/b_Filter.xml", kTrap.c_str()},
                              {"share/veldo/viewer/Default_Filter.xml", kInstalledDefault.c_str()}},
                             "a/b",
                             true,
                             {{"TestPattern", {GenApi::Guru, GenApi::RW}}},
                             {"createDocument: createDocument: the model name a/b is not a file name"}}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.title); });

}  // namespace
