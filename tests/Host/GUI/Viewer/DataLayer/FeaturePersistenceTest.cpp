// Feature files on built node maps: the exact text of plain, SFNC 2 and legacy saves, round
// trips that give every set back, the edge cases of reading and writing, lines a save never
// writes, and the failures that must leave things as they were (a save never destroys the
// earlier file; a bad value writes nothing; a load that fails part-way puts back what it
// wrote and the sequencer).
#include "FakeSequencerCamera.h"
#include "FeatureFileSupport.h"
#include "support/QtMessageCapture.h"

#include <FeatureAccess.h>
#include <FeaturePersistence.h>
#include <GenApi/FeatureBag.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <streambuf>

namespace {

using namespace feature_file_tests;
using namespace GenApi;
using testing_support::QtMessageCapture;

// Wraps the camera's single node map in the vector the save and load calls take. A save accepts
// exactly one map, as the failing calls further down show.
std::vector<INodeMap*> One(const FakeSequencerCamera& camera) { return {camera.map()}; }

// A load with validation: what it reported, and the description of what it threw ("" when
// it returned).
struct Loaded {
    FeatureFileLoadReport report;
    std::string error;
};

Loaded Load(const std::string& path, const std::vector<INodeMap*>& maps) {
    Loaded loaded;
    // Passes true for validation and hands in the report by reference. ErrorOf turns a throw into
    // its description, so the report is still filled when the load fails. The bad-value test reads
    // `read`, `writing` and `badValues` next to the error.
    loaded.error = ErrorOf([&] { FeaturePersistence::load(path.c_str(), maps, true, loaded.report); });
    return loaded;
}

using Lines = std::vector<std::string>;
using Sets = std::vector<int64_t>;

// The bag text the fake camera writes for one set of settings after its sequencer lines.
std::string SettingsLines(const Settings& s) {
    // The index is operatingMode itself, so it must be 0, 1 or 2. Scrambled always uses 2, which
    // prints as LongRange.
    static const char* const modes[] = {"Standard", "FastMode", "LongRange"};
    std::ostringstream text;
    // The order and formatting must match the fake camera's save exactly, because the tests
    // compare whole files. Booleans print as 1 or 0, and doubles use the stream's default
    // formatting.
    text << "DepthMin\t" << s.depthMin << "\nExposureTime\t" << s.exposureTime << "\nTemporalFilter\t"
         << (s.temporalFilter ? 1 : 0) << "\nOperatingMode\t" << modes[s.operatingMode] << "\nUserComment\t"
         << s.comment << "\n";
    return text.str();
}

// Gives settings that a correct load must overwrite, differing per seed. DepthMin 9000 + seed
// stays inside the [0, 10000] limit reported below, so putting it back is accepted. Even seeds
// turn the filter on. For example, seed 7 gives 9007, 99.25, filter off, mode index 2 and
// "scrambled".
Settings Scrambled(int seed) { return {9000 + seed, 99.25, seed % 2 == 0, 2, "scrambled"}; }

// ---- What a file holds and what loading it gives back ----

TEST(FeatureFile, PlainCameraWritesOneBagAndLoadsItTouchingNoSequencer) {
    TempFolder folder;
    const std::string path = folder.File("plain.vfs");
    // A camera without sequencer features, so the file is a single bag: the GUID line and the
    // settings, with no step lines.
    FakeSequencerCamera camera(Sequencer::None);
    camera.live = SetSettings(1);
    FeaturePersistence::save(path.c_str(), One(camera));
    EXPECT_EQ(ReadFile(path), kGuidLine + SettingsLines(SetSettings(1)));

    // Every live setting is scrambled first, so equality after the load proves each one came from
    // the file.
    camera.live = Scrambled(1);
    FeaturePersistence::load(path.c_str(), One(camera), true);
    EXPECT_EQ(camera.live, SetSettings(1));
    // Only the saved file remains in the folder: neither save nor load leaves a temporary file
    // beside it.
    EXPECT_EQ(folder.Names(), std::set<std::string>{"plain.vfs"});
}

TEST(FeatureFile, Sfnc2CameraWritesEverySetAndLoadingGivesEverySetBack) {
    TempFolder folder;
    const std::string path = folder.File("sfnc2.vfs");
    FakeSequencerCamera camera(Sequencer::Sfnc2);
    // Selecting set 1 before the save lets the test see that the save puts the selector back and
    // reloads that set, as checked further down.
    CIntegerPtr(camera.map()->GetNode("SequencerSetSelector"))->SetValue(1);
    camera.FillSets();
    const auto sets = camera.sets;

    FeaturePersistence::save(path.c_str(), One(camera));
    std::string expected;
    // One block per set, three in all: a step line, the GUID, then the sequencer state (mode Off,
    // configuration On, the set's own index) and that set's settings. The expected text relies on
    // FillSets giving set i the settings SetSettings(i).
    for (int set = 0; set < 3; ++set)
        expected += kStep + std::string(kGuidLine) +
                    "SequencerMode\tOff\nSequencerConfigurationMode\tOn\nSequencerSetSelector\t" +
                    std::to_string(set) + "\n" + SettingsLines(SetSettings(set));
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_EQ(camera.Selected(), 1) << "the selector is back where it was";
    EXPECT_EQ(camera.live, sets[1]) << "and its set loaded";
    EXPECT_EQ(camera.sets, sets) << "saving changes no set";

    // Another camera state altogether: every set, the live settings, the selected set.
    for (size_t set = 0; set < camera.sets.size(); ++set)
        camera.sets[set] = Scrambled(static_cast<int>(set));
    // The stored sets, the live settings and the selector are all moved away from their saved
    // state, so nothing the load must restore already holds its value.
    camera.live = Scrambled(7);
    CIntegerPtr(camera.map()->GetNode("SequencerSetSelector"))->SetValue(2);
    const Loaded loaded = Load(path, One(camera));
    EXPECT_EQ(loaded.error, "");
    EXPECT_TRUE(loaded.report.sequence);
    // `setsStored` lists the index of each set the load stored, here every one of the three.
    EXPECT_EQ(loaded.report.setsStored, (Sets{0, 1, 2}));
    EXPECT_TRUE(loaded.report.leftOut.empty());
    EXPECT_EQ(camera.sets, sets);
    EXPECT_EQ(camera.Selected(), 2) << "the selector ends as the load began";
    EXPECT_EQ(camera.live, sets[2]) << "with its set loaded";
    // After the load the camera is left in configuration mode with the sequencer off, the states
    // the file recorded.
    EXPECT_EQ(camera.Text("SequencerConfigurationMode"), "On");
    EXPECT_EQ(camera.Text("SequencerMode"), "Off");
}

TEST(FeatureFile, LegacyCameraWritesEverySetAndLoadingGivesEverySetBack) {
    TempFolder folder;
    const std::string path = folder.File("legacy.vfs");
    // The legacy fake has two sets and no SFNC 2 selector. The file names a set through
    // SequenceSetIndex instead.
    FakeSequencerCamera camera(Sequencer::Legacy);
    camera.FillSets();
    const auto sets = camera.sets;

    FeaturePersistence::save(path.c_str(), One(camera));
    std::string expected;
    // Each legacy block records SequenceEnable as 0 and the set's index, followed by that set's
    // settings.
    for (int set = 0; set < 2; ++set)
        expected += kStep + std::string(kGuidLine) + "SequenceEnable\t0\nSequenceSetIndex\t" + std::to_string(set) +
                    "\n" + SettingsLines(SetSettings(set));
    EXPECT_EQ(ReadFile(path), expected);
    // The camera reads 1 after the save, although every block recorded 0 while the sets were being
    // written.
    EXPECT_EQ(camera.Text("SequenceEnable"), "1");

    for (size_t set = 0; set < camera.sets.size(); ++set)
        camera.sets[set] = Scrambled(static_cast<int>(set));
    camera.live = Scrambled(7);
    const Loaded loaded = Load(path, One(camera));
    EXPECT_EQ(loaded.error, "");
    // Both legacy sets are reported stored, in file order.
    EXPECT_EQ(loaded.report.setsStored, (Sets{0, 1}));
    EXPECT_EQ(camera.sets, sets);
    EXPECT_EQ(camera.Text("SequenceEnable"), "1");
}

// The bag keeps a value per selector entry; through a file every one comes back, each
// under its own entry, and the selectors end where they were.
TEST(FeatureFile, EveryValueOfEverySelectorEntrySurvivesTheFile) {
    std::map<int64_t, double> gains;
    std::map<int64_t, int64_t> modes;
    INodeMap* built = nullptr;
    // Both lambdas read through `built`, which is assigned only after Build. No node source may be
    // called before that assignment.
    const auto axis = [&] { return CIntegerPtr(built->GetNode("Axis"))->GetValue(); };
    const auto line = [&] { return CEnumerationPtr(built->GetNode("LineSelector"))->GetIntValue(); };
    CNodeMapBuilder b;
    b.Integer("Axis", 4).SetLimits(0, 5);
    // TransformValue keeps its value in `gains` under the current Axis, so each of Axis's six
    // values (0 to 5) holds its own gain.
    b.Float("TransformValue").SetSource({[&] { return gains[axis()]; }, [&](double v) { gains[axis()] = v; }});
    // LineSelector starts at Line1 and Axis at 4. These are the positions the load must restore
    // later.
    b.Enumeration("LineSelector", {{"Line0", 0}, {"Line1", 1}, {"Line2", 2}}).InitValue(1);
    b.Enumeration("LineMode", {{"Input", 0}, {"Output", 1}})
        .SetSource({[&] { return modes[line()]; }, [&](int64_t v) { modes[line()] = v; }});
    // Declaring the selectors is what lets the save write the selected feature once for each
    // selector entry.
    b.Selector("Axis", {"TransformValue"});
    b.Selector("LineSelector", {"LineMode"});
    const auto map = b.Build();
    built = map.get();
    // The gains are distinct per axis: -1, -0.5, 0, 0.5, 1 and 1.5. Any value restored under the
    // wrong entry changes the map compared later.
    for (int i = 0; i < 6; ++i)
        gains[i] = 0.5 * i - 1;
    modes = {{0, 1}, {1, 0}, {2, 1}};
    const auto savedGains = gains;
    const auto savedModes = modes;

    TempFolder folder;
    const std::string path = folder.File("selected.vfs");
    FeaturePersistence::save(path.c_str(), {map.get()});
    const std::string text = ReadFile(path);
    // Each Axis value appears in the text directly followed by its TransformValue line, one pair
    // per entry.
    for (int i = 0; i < 6; ++i)
        EXPECT_NE(text.find("Axis\t" + std::to_string(i) + "\nTransformValue\t"), std::string::npos) << i;

    // Every stored value is overwritten and both selectors are moved (Axis to 0, LineSelector to
    // Line2), so the load has to restore entries and positions alike.
    for (auto& entry : gains)
        entry.second = 42;
    modes = {{0, 0}, {1, 1}, {2, 0}};
    CIntegerPtr(map->GetNode("Axis"))->SetValue(0);
    CEnumerationPtr(map->GetNode("LineSelector"))->FromString("Line2");
    FeaturePersistence::load(path.c_str(), {map.get()}, true);
    EXPECT_EQ(gains, savedGains);
    EXPECT_EQ(modes, savedModes);
    // The selectors end at 4 and Line1, where they were before the save, not at the last entry the
    // file walked through.
    EXPECT_EQ(CIntegerPtr(map->GetNode("Axis"))->GetValue(), 4);
    EXPECT_EQ(CEnumerationPtr(map->GetNode("LineSelector"))->ToString(), "Line1");
}

// ---- Files a save never writes: nothing half-applied, nothing that acts ----

// Every readable value of the camera as text, and its sets: what a load may change.
std::map<std::string, std::string> Values(const FakeSequencerCamera& camera) {
    // Collects a snapshot to compare before and after a load. It includes every readable value
    // node by name as text, plus each stored set rendered as its settings lines.
    NodeList_t nodes;
    camera.map()->GetNodes(nodes);
    std::map<std::string, std::string> values;
    for (INode* node : nodes)
        if (auto* value = dynamic_cast<IValue*>(node); value && IsReadable(node) &&
                                                       node->GetPrincipalInterfaceType() != intfICommand)
            values[node->GetName().c_str()] = value->ToString().c_str();
    for (size_t set = 0; set < camera.sets.size(); ++set)
        values["set " + std::to_string(set)] = SettingsLines(camera.sets[set]);
    return values;
}

// Commands and features that are not streamable act on the camera beyond its settings (a
// reset, a persistent address): a file naming them executes and writes nothing of them.
TEST(FeatureFile, LinesNamingCommandsOrUnstreamableFeaturesAreNeverApplied) {
    int resets = 0;
    CNodeMapBuilder b;
    // The action only counts, so `resets` shows whether any load executed the command.
    b.Command("DeviceReset").SetAction([&resets] { ++resets; });
    // The feature has a value but is marked not streamable. A load has to leave it at this initial
    // value.
    b.Integer("GevPersistentIPAddress", 0xA9FE0001).SetStreamable(false);
    b.Integer("DepthMax", 5000).SetLimits(0, 10000);
    const auto map = b.Build();
    // Sums each node's write count. This catches any write, even one that stores the value the
    // node already held.
    const auto writes = [&map] {
        NodeList_t nodes;
        map->GetNodes(nodes);
        uint64_t count = 0;
        for (INode* node : nodes)
            count += dynamic_cast<CNodeBase&>(*node).WriteCount();
        return count;
    };
    // Each left-out line is reported as "name: reason", in the order the file lists them.
    const Lines leftOut{"DeviceReset: a command, not applied", "GevPersistentIPAddress: not streamable, not applied"};

    TempFolder folder;
    const std::string path = folder.File("crafted.vfs");
    // The file holds only the command and the unstreamable feature, both given values.
    WriteFile(path, kGuidLine + std::string("DeviceReset\t1\nGevPersistentIPAddress\t3232235777\n"));
    Loaded loaded = Load(path, {map.get()});
    EXPECT_EQ(loaded.error, "") << "the file is loaded; the lines are left out";
    EXPECT_EQ(loaded.report.leftOut, leftOut);
    EXPECT_EQ(resets, 0);
    // No node was written at all, not even with its current value.
    EXPECT_EQ(writes(), 0u);
    EXPECT_EQ(CIntegerPtr(map->GetNode("GevPersistentIPAddress"))->GetValue(), 0xA9FE0001);

    // Among settings they are left out the same way, and the settings are applied.
    WriteFile(path, kGuidLine + std::string("DeviceReset\t1\nDepthMax\t3000\nGevPersistentIPAddress\t1\n"));
    loaded = Load(path, {map.get()});
    EXPECT_EQ(loaded.error, "");
    EXPECT_EQ(loaded.report.leftOut, leftOut);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(CIntegerPtr(map->GetNode("DepthMax"))->GetValue(), 3000);
    EXPECT_EQ(CIntegerPtr(map->GetNode("GevPersistentIPAddress"))->GetValue(), 0xA9FE0001);
}

// One bad value in a saved file, in its last set where it has sets: the load is refused
// before the first write, sequencer features included.
TEST(FeatureFile, OneBadValueAmongGoodOnesChangesNoFeature) {
    struct BadLine {
        std::string good;  // the saved line it replaces
        std::string bad;
        std::string report;
    };
    // One bad value per type the fake writes: integer, float, boolean, enumeration and a string
    // longer than its 256-character limit. Each comes with the line the load must report for it.
    const BadLine lines[] = {
        {"DepthMin\t1", "DepthMin\tabc", "DepthMin: 'abc' is not an integer\n"},
        {"ExposureTime\t", "ExposureTime\t1,5", "ExposureTime: '1,5' is not a number\n"},
        {"TemporalFilter\t", "TemporalFilter\tyes", "TemporalFilter: 'yes' is not a boolean\n"},
        {"OperatingMode\t", "OperatingMode\tTurbo", "OperatingMode: 'Turbo' is no entry of it\n"},
        {"UserComment\t", "UserComment\t" + std::string(300, 'c'),
         "UserComment: a text of 300 characters is longer than it holds (256)\n"},
    };
    // Every bad value is tried on each camera kind: plain, SFNC 2 and legacy.
    for (Sequencer kind : {Sequencer::None, Sequencer::Sfnc2, Sequencer::Legacy}) {
        for (const auto& line : lines) {
            SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + ": " + line.bad.substr(0, 20));
            TempFolder folder;
            const std::string path = folder.File("bad.vfs");
            FakeSequencerCamera camera(kind);
            camera.FillSets();
            // The plain camera has no sets, so its live settings are set to give the saved file
            // known lines for the good prefixes to match.
            if (kind == Sequencer::None)
                camera.live = SetSettings(1);
            FeaturePersistence::save(path.c_str(), One(camera));
            std::string text = ReadFile(path);
            // rfind finds the last line starting with the good prefix, so in a sequence file the
            // bad value lands in the final set. The ASSERT stops the case if no saved line starts
            // that way.
            const size_t at = text.rfind("\n" + line.good);
            ASSERT_NE(at, std::string::npos);
            // `at` points at the newline before the line. The replacement starts one character
            // later and covers everything up to the next newline, so exactly that line becomes the
            // bad one.
            text.replace(at + 1, text.find('\n', at + 1) - at - 1, line.bad);
            WriteFile(path, text);

            for (size_t set = 0; set < camera.sets.size(); ++set)
                camera.sets[set] = Scrambled(static_cast<int>(set));
            camera.live = Scrambled(7);
            // The snapshot and write count are taken after scrambling, so the load must leave
            // every value, sequencer features and stored sets included, as scrambled.
            const auto before = Values(camera);
            const uint64_t writesBefore = camera.Writes();
            const Loaded loaded = Load(path, One(camera));
            // The error is the bad value's report line followed by the sentence saying nothing was
            // written.
            EXPECT_EQ(loaded.error, line.report + "No feature was written.\n");
            EXPECT_TRUE(loaded.report.read);
            EXPECT_FALSE(loaded.report.writing);
            // `badValues` holds the same report line without its trailing newline.
            EXPECT_EQ(loaded.report.badValues, Lines{line.report.substr(0, line.report.size() - 1)});
            EXPECT_EQ(camera.Writes(), writesBefore);
            EXPECT_EQ(Values(camera), before);
        }
    }
}

// A camera that refuses the third feature of a file: the two written before it (and the
// one after it, which the passes wrote too) are put back, the latest first.
TEST(FeatureFile, AWriteTheCameraRefusesPutsBackTheFeaturesWrittenBefore) {
    struct Case {
        const char* name;
        // Second's access mode varies per case. Write-only means its earlier value cannot be read
        // back.
        EAccessMode secondAccess;
        std::vector<std::string> undone;  // the writes after the load's own
        std::string error;
        Lines notPutBack;
    };
    const Case cases[] = {
        {"all put back", RW, {"Fourth=4", "Second=2", "First=1"},
         "Third: Writing Third failed.\nThe features written before were put back.\n", {}},
        {"a write-only feature cannot be", WO, {"Fourth=4", "First=1"},
         "Third: Writing Third failed.\nSecond: could not be put back\n", {"Second"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The features start at 1 to 4, and the file asks for 10 to 40. The starting values are
        // what a put-back must restore.
        std::map<std::string, int64_t> values{{"First", 1}, {"Second", 2}, {"Third", 3}, {"Fourth", 4}};
        std::vector<std::string> writes;
        CNodeMapBuilder b;
        for (const char* name : {"First", "Second", "Third", "Fourth"}) {
            const std::string key = name;
            auto& node = b.Integer(name);
            // The getter reads the map. The setter throws for Third before storing anything, so
            // Third keeps 3, while the other features record each write as "name=value".
            node.SetSource({[&values, key] { return values[key]; }, [&values, &writes, key](int64_t v) {
                                if (key == "Third")
                                    GENICAM_THROW(RuntimeException, "Writing Third failed.");
                                values[key] = v;
                                writes.push_back(key + "=" + std::to_string(v));
                            }});
            if (key == "Second")
                node.SetAccessMode(c.secondAccess);
        }
        const auto map = b.Build();
        TempFolder folder;
        const std::string path = folder.File("refused.vfs");
        // The file lists the four features in order, so Third is the third write the load
        // attempts.
        WriteFile(path, kGuidLine + std::string("First\t10\nSecond\t20\nThird\t30\nFourth\t40\n"));
        const Loaded loaded = Load(path, {map.get()});
        EXPECT_EQ(loaded.error, c.error);
        EXPECT_TRUE(loaded.report.writing);
        EXPECT_EQ(loaded.report.refused, Lines{"Third: Writing Third failed."});
        EXPECT_TRUE(loaded.report.outOfRange.empty()) << "the camera refused it";
        EXPECT_EQ(loaded.report.notPutBack, c.notPutBack);
        EXPECT_FALSE(loaded.report.sequence);
        // Both passes write what they can; then the puts back.
        std::vector<std::string> expected{"First=10", "Second=20", "Fourth=40", "First=10", "Second=20", "Fourth=40"};
        expected.insert(expected.end(), c.undone.begin(), c.undone.end());
        EXPECT_EQ(writes, expected);
        // First and Fourth end at their starting values in both cases. Third was never changed.
        EXPECT_EQ(values["First"], 1);
        EXPECT_EQ(values["Fourth"], 4);
    }
}

// ---- Edge cases ----

const std::string kSeparator = std::string(87, '<') + "\n";

struct EdgeCase {
    const char* name;
    Sequencer kind;
    std::function<void(FakeSequencerCamera&)> prepare;  // before the operation; its writes do not count
    bool saving;                                         // else loading `file`
    std::string file;                                    // the file loaded, or the file a save replaces
    std::string error;                                   // "" for success
    // When true, the camera's write count must not change across the operation.
    bool writesNothing;
    // An optional extra check, given the camera and the file's text after the operation.
    std::function<void(const FakeSequencerCamera&, const std::string& fileAfter)> check;
    // The lines a load reports left out. It stays empty for saves, because they fill no report.
    Lines leftOut = {};  // of a load
};

// Writes a feature from its text form through FromString, which is how enumeration entries such as
// On and Off are set.
void Set(FakeSequencerCamera& camera, const char* feature, const char* value) {
    CValuePtr(camera.map()->GetNode(feature))->FromString(value);
}

TEST(FeatureFile, EdgeCases) {
    const std::string guid = kGuidLine;
    const std::string previous = "an earlier file\n";
    // Two sets with no selector or index lines, so the load cannot tell which set each block
    // belongs to from the file.
    const std::string sequenceFile = kStep + guid + "DepthMin\t7\n" + kStep + guid + "DepthMin\t8\n";
    const auto nothing = [](FakeSequencerCamera&) {};
    const auto unchanged = [previous](const FakeSequencerCamera&, const std::string& after) {
        EXPECT_EQ(after, previous) << "the earlier file stays";
    };
    // Builds a check that the live DepthMin ended at the given value.
    const auto depthMinIs = [](int64_t value) {
        return [value](const FakeSequencerCamera& camera, const std::string&) {
            EXPECT_EQ(camera.live.depthMin, value);
        };
    };
    // Each case either saves over `previous` or loads `file`. It then states the exact error,
    // whether writes are forbidden, an optional check and the left-out lines. Empty files succeed
    // with no writes. A GUID missing from any set refuses the whole file. Values no node takes
    // refuse the file before any write, while missing features are only left out.
    const EdgeCase cases[] = {
        {"save refused while the sequencer runs", Sequencer::Sfnc2,
         [](FakeSequencerCamera& c) { Set(c, "SequencerMode", "On"); }, true, previous,
         "Unable to save features while sequencer mode on.", true, unchanged},
        {"save outside configuration mode is plain", Sequencer::Sfnc2,
         [](FakeSequencerCamera& c) { Set(c, "SequencerConfigurationMode", "Off"); }, true, previous, "", true,
         [](const FakeSequencerCamera&, const std::string& after) {
             // Outside configuration mode an SFNC 2 save writes one plain bag: no step lines, the
             // current sequencer state and the default settings.
             EXPECT_EQ(after, kGuidLine + std::string("SequencerMode\tOff\nSequencerConfigurationMode\tOff\n"
                                                      "SequencerSetSelector\t0\n") +
                                  SettingsLines(Settings()));
         }},
        {"legacy save without sets", Sequencer::Legacy, nothing, true, previous,
         "GetValue returned 0 for \"SequenceSetTotalNumber\".", false,
         [previous](const FakeSequencerCamera& c, const std::string& after) {
             // This failing legacy save leaves sequencing enabled and the earlier file as it was.
             EXPECT_EQ(c.Text("SequenceEnable"), "1");
             EXPECT_EQ(after, previous);
         }},
        {"empty file", Sequencer::Sfnc2, nothing, false, "", "", true, nullptr},
        {"empty lines only", Sequencer::Legacy, nothing, false, "\n\n\n", "", true, nullptr},
        {"plain file without the GUID", Sequencer::None, nothing, false, "DepthMin\t7\n",
         "The stream is not a GenApi feature stream since it is missing the magic GUID in the first line", true,
         nullptr},
        {"sequence file whose second set lacks the GUID", Sequencer::Sfnc2, nothing, false,
         kStep + guid + "DepthMin\t7\n" + kStep + "DepthMin\t8\n",
         "The stream is not a GenApi feature stream since it is missing the magic GUID in the first line", true,
         nullptr},
        {"bagger file", Sequencer::Legacy, nothing, false,
         std::string(kStep) + "# {4709CB3C-7322-4460-84C3-DA11DDA09939}\nDepthMin\t7\n" + kStep + guid + "DepthMin\t8\n",
         "The stream has been created using the CFeatureBagger class thus must be restored using the "
         "CFeatureBagger class as well",
         true, nullptr},
        {"values no node takes refuse the whole file", Sequencer::None, nothing, false,
         guid + "TemporalFilter\t1\nExposureTime\tfast\nNoSuchFeature\t1\nAcquisitionStart\t1\nDepthMin\t7\n"
                "OperatingMode\tTurbo\n",
         "ExposureTime: 'fast' is not a number\nOperatingMode: 'Turbo' is no entry of it\n"
         "NoSuchFeature: no such feature\nAcquisitionStart: a command, not applied\nNo feature was written.\n",
         true, nullptr, {"NoSuchFeature: no such feature", "AcquisitionStart: a command, not applied"}},
        {"a value the camera refuses puts back what was written", Sequencer::None, nothing, false,
         guid + "TemporalFilter\t1\nDepthMin\t20000\nUserComment\tnew\n",
         "DepthMin: Value 20000 of node 'DepthMin' is outside [0, 10000].\n"
         "The features written before were put back.\n",
         false,
         [](const FakeSequencerCamera& c, const std::string&) { EXPECT_EQ(c.live, Settings()); }},
        {"features the camera lacks are left out and the rest is applied", Sequencer::None, nothing, false,
         guid + "NoSuchFeature\t1\nTemporalFilter\t1\nDeviceTemperature2\t3\n", "", false,
         [](const FakeSequencerCamera& c, const std::string&) { EXPECT_TRUE(c.live.temporalFilter); },
         {"NoSuchFeature: no such feature", "DeviceTemperature2: no such feature"}},
        {"last line without TAB", Sequencer::None, nothing, false, guid + "DepthMin\t7\nTemporalFilter\n",
         "The selected file could not be loaded.", true, nullptr},
        {"a line without TAB joins the next", Sequencer::None, nothing, false,
         guid + "TemporalFilter\nDepthMin\t7\n", "", true, nullptr, {"TemporalFilter\nDepthMin: no such feature"}},
        {"comments and an unterminated last line", Sequencer::None, nothing, false,
         guid + "# a comment\nTemporalFilter\t1\n# another\nDepthMin\t7", "", false, depthMinIs(7)},
        {"value with CR", Sequencer::None, nothing, false, guid + "UserComment\tdos\r\n", "", false,
         [](const FakeSequencerCamera& c, const std::string&) { EXPECT_EQ(c.live.comment, "dos\r"); }},
        {"plain file into an SFNC 2 camera", Sequencer::Sfnc2, nothing, false, guid + "DepthMin\t7\n", "", false,
         [](const FakeSequencerCamera& c, const std::string&) {
             // A plain file goes straight to the live settings. It neither enters configuration
             // mode nor saves a set.
             EXPECT_EQ(c.live.depthMin, 7);
             EXPECT_EQ(c.node("SequencerConfigurationMode").WriteCount(), 0u);
             EXPECT_EQ(c.node("SequencerSetSave").WriteCount(), 0u);
         }},
        {"sequence file into a camera without sequencer", Sequencer::None, nothing, false, sequenceFile,
         "SetValue failed for \"SequenceEnable\".", true, nullptr},
        {"sequence file into an SFNC 2 camera without sequencer", Sequencer::Sfnc2NoSets, nothing, false,
         sequenceFile, "SetValue failed for \"SequencerConfigurationMode\".", true, nullptr},
        {"text before the first step line is the first set", Sequencer::Legacy, nothing, false,
         guid + "SequenceSetIndex\t0\nDepthMin\t7\n" + kStep + guid + "SequenceSetIndex\t1\nDepthMin\t8\n", "",
         false,
         [](const FakeSequencerCamera& c, const std::string&) {
             // The block before the first step line counts as set 0. The block after it fills set
             // 1, matching the index each block names.
             EXPECT_EQ(c.sets[0].depthMin, 7);
             EXPECT_EQ(c.sets[1].depthMin, 8);
             EXPECT_EQ(c.Text("SequenceEnable"), "1");
         }},
        {"a separator ends the only node map's text", Sequencer::None, nothing, false,
         guid + "DepthMin\t7\n" + kSeparator + guid + "DepthMin\t8\n", "", false, depthMinIs(7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.File("edge.vfs");
        WriteFile(path, c.file);
        // Legacy cameras in saving cases are built with 0 as the second argument, which the legacy
        // save case without sets depends on. Every other case passes -1.
        FakeSequencerCamera camera(c.kind, c.kind == Sequencer::Legacy && c.saving ? 0 : -1);
        // The camera is prepared before `writesBefore` is taken, so writes made by the preparation
        // do not count against writesNothing.
        c.prepare(camera);
        const uint64_t writesBefore = camera.Writes();
        FeatureFileLoadReport report;
        // Only loads fill `report`. For saves it stays empty, which matches the default empty
        // `leftOut` of the save cases.
        const std::string error = ErrorOf([&] {
            if (c.saving)
                FeaturePersistence::save(path.c_str(), One(camera));
            else
                FeaturePersistence::load(path.c_str(), One(camera), true, report);
        });
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(report.leftOut, c.leftOut);
        if (c.writesNothing) {
            EXPECT_EQ(camera.Writes(), writesBefore);
        }
        if (c.check)
            c.check(camera, ReadFile(path));
        // Every case, including failed saves, leaves only the file the case wrote in the folder.
        EXPECT_EQ(folder.Names(), std::set<std::string>{"edge.vfs"}) << "no temporary file stays";
    }
}

TEST(FeatureFile, CallsThatCannotWorkNameTheirFault) {
    TempFolder folder;
    FakeSequencerCamera camera(Sequencer::None);
    // A path inside a folder that does not exist, so neither open can succeed.
    const std::string missing = folder.File("missing/x.vfs");
    const std::string file = folder.File("x.vfs");
    // The existing file holds only the GUID line. It must read the same after every call below.
    WriteFile(file, kGuidLine);
    const std::vector<std::pair<std::string, std::function<void()>>> calls{
        {"Failed to open the file " + missing + ".",
         [&] { FeaturePersistence::load(missing.c_str(), One(camera), true); }},
        // A save names the system's reason.
        {"Failed to open the file " + missing + ": No such file or directory.",
         [&] { FeaturePersistence::save(missing.c_str(), One(camera)); }},
        {"Failed to open the file " + file + "/x.vfs: Not a directory.",
         [&] { FeaturePersistence::save((file + "/x.vfs").c_str(), One(camera)); }},
        {"Filename is empty.", [&] { FeaturePersistence::save("", One(camera)); }},
        {"Filename is empty.", [&] { FeaturePersistence::load(nullptr, One(camera), true); }},
        {"At least one node map must be passed in for saving the features.",
         [&] { FeaturePersistence::save(file.c_str(), {}); }},
        {"Only one node map can passed in for saving the features.",
         [&] { FeaturePersistence::save(file.c_str(), {camera.map(), camera.map()}); }},
        {"At least one node map must be passed in for loading the features.",
         [&] { FeaturePersistence::load(file.c_str(), {}, true); }},
        {"Node map is NULL.", [&] { FeaturePersistence::save(file.c_str(), {nullptr}); }},
        {"Node map is NULL.", [&] { FeaturePersistence::load(file.c_str(), {nullptr}, true); }},
        // A folder opens but cannot be read.
        {"The selected file could not be loaded.",
         [&] { FeaturePersistence::load(folder.File("").c_str(), One(camera), true); }},
        // The full device takes the file in place and refuses its bytes.
        {"The file could not be saved: No space left on device.",
         [&] { FeaturePersistence::save("/dev/full", One(camera)); }},
    };
    for (const auto& [message, call] : calls) {
        SCOPED_TRACE(message);
        EXPECT_EQ(ErrorOf(call), message);
    }
    // None of the calls wrote a feature, changed the existing file or left another file behind.
    EXPECT_EQ(camera.Writes(), 0u);
    EXPECT_EQ(ReadFile(file), kGuidLine);
    EXPECT_EQ(folder.Names(), std::set<std::string>{"x.vfs"});
}

TEST(FeatureFile, SeparatorGivesTheRestOfTheFileToTheNextNodeMap) {
    TempFolder folder;
    const std::string path = folder.File("two.vfs");
    // The first map's text ends at the separator. Everything after it belongs to the second map:
    // two legacy blocks naming set 1 and then set 0.
    WriteFile(path, kGuidLine + std::string("DepthMin\t7\n") + kSeparator + kStep + kGuidLine +
                        "SequenceSetIndex\t1\nDepthMin\t8\n" + kStep + kGuidLine + "SequenceSetIndex\t0\nDepthMin\t9\n");
    FakeSequencerCamera device(Sequencer::None);
    FakeSequencerCamera second(Sequencer::Legacy);
    FeaturePersistence::load(path.c_str(), {device.map(), second.map()}, true);
    EXPECT_EQ(device.live.depthMin, 7);
    // Each block fills the set its SequenceSetIndex names, not the set at its position in the
    // file.
    EXPECT_EQ(second.sets[1].depthMin, 8);
    EXPECT_EQ(second.sets[0].depthMin, 9);

    // A third node map finds the file at its end and is left alone.
    FakeSequencerCamera third(Sequencer::None);
    // By the time the third map's turn comes, the file has been read to its end, so that map gets
    // no text and is not written.
    FeaturePersistence::load(path.c_str(), {device.map(), second.map(), third.map()}, true);
    EXPECT_EQ(third.Writes(), 0u);
}

// A stream buffer that hands out a text and then fails as a disk read error would.
class FailingAfter : public std::streambuf {
public:
    // The whole text is exposed as the get area. Once it is consumed, the next read calls
    // underflow.
    explicit FailingAfter(std::string text) : text_(std::move(text)) {
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

protected:
    // Throwing here stands for a disk read failing. The istream catches it and sets badbit, and
    // rethrows only if its exception mask asks for that.
    int_type underflow() override { throw std::ios_base::failure("read error"); }

private:
    std::string text_;
};

TEST(FeatureFile, AReadErrorInTheMiddleOfAFileChangesNothing) {
    FakeSequencerCamera camera(Sequencer::Legacy);
    // The text breaks off inside a line of the second set, after a complete first set. The check
    // below shows nothing was written before the stream failed.
    FailingAfter buffer(kStep + std::string(kGuidLine) + "DepthMin\t7\n" + kStep + kGuidLine + "DepthMin\t8\nTempor");
    std::istream in(&buffer);
    EXPECT_EQ(ErrorOf([&] { FeaturePersistence::loadSequence(in, camera.map(), true); }),
              "The selected file could not be loaded.");
    EXPECT_EQ(camera.Writes(), 0u);
}

// ---- Failures part-way leave things as they were ----

TEST(FeatureFile, ASaveFailingAtTheSecondSetKeepsTheEarlierFileAndRestoresTheCamera) {
    for (Sequencer kind : {Sequencer::Sfnc2, Sequencer::Legacy}) {
        const bool sfnc2 = kind == Sequencer::Sfnc2;
        SCOPED_TRACE(sfnc2 ? "SFNC 2" : "legacy");
        TempFolder folder;
        const std::string path = folder.File("kept.vfs");
        WriteFile(path, "an earlier file\n");
        FakeSequencerCamera camera(kind);
        camera.FillSets();
        // Loading set 1 fails on this camera, so the save fails while reading the second set out
        // of the camera.
        camera.FailLoadingSet(1);
        QtMessageCapture capture;
        const std::string error = ErrorOf([&] { FeaturePersistence::save(path.c_str(), One(camera)); });
        EXPECT_EQ(error, sfnc2 ? "Writing node 'SequencerSetLoad' failed." : "Writing node 'SequenceSetLoad' failed.");
        // The earlier file survives with its exact text, and no temporary file is left beside it.
        EXPECT_EQ(ReadFile(path), "an earlier file\n");
        EXPECT_EQ(folder.Names(), std::set<std::string>{"kept.vfs"});
        if (sfnc2) {
            // The selector returns to 0 and set 0 is loaded again, as they were before the save.
            EXPECT_EQ(camera.Selected(), 0) << "the selector is back";
            EXPECT_EQ(camera.live, camera.sets[0]) << "and its set loaded again";
        } else {
            EXPECT_EQ(camera.Text("SequenceEnable"), "1");
        }
        const auto messages = capture.messages();
        // Exactly one critical Qt message is logged by the save function for the failed write.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].type, QtCriticalMsg);
        EXPECT_EQ(messages[0].text, R"( Critical: "GTL setValue failed!" Source: Application)");
        EXPECT_EQ(messages[0].category, "default");
        EXPECT_EQ(messages[0].function, sfnc2 ? "SaveSNFC2SequenceToStream" : "SaveSequenceToStream");
        EXPECT_TRUE(messages[0].file.endsWith("FeaturePersistence.cpp")) << messages[0].file.toStdString();
    }
}

TEST(FeatureFile, ALoadFailingAtTheSecondSetPutsTheSequencerBack) {
    for (Sequencer kind : {Sequencer::Sfnc2, Sequencer::Legacy}) {
        const bool sfnc2 = kind == Sequencer::Sfnc2;
        SCOPED_TRACE(sfnc2 ? "SFNC 2" : "legacy");
        TempFolder folder;
        const std::string path = folder.File("sets.vfs");
        FakeSequencerCamera camera(kind);
        camera.FillSets();
        const auto sets = camera.sets;
        FeaturePersistence::save(path.c_str(), One(camera));

        for (size_t set = 0; set < camera.sets.size(); ++set)
            camera.sets[set] = Scrambled(static_cast<int>(set));
        if (sfnc2) {
            // The selector is moved to 2 and configuration mode turned off, so the test can see
            // the failed load restore both.
            CIntegerPtr(camera.map()->GetNode("SequencerSetSelector"))->SetValue(2);
            Set(camera, "SequencerConfigurationMode", "Off");
        }
        // Storing set 1 fails, so the load stops after storing set 0.
        camera.FailSavingSet(1);
        const Loaded loaded = Load(path, One(camera));
        EXPECT_EQ(loaded.error,
                  sfnc2 ? "Writing node 'SequencerSetSave' failed." : "Writing node 'SequenceSetStore' failed.");
        EXPECT_TRUE(loaded.report.sequence);
        EXPECT_TRUE(loaded.report.refused.empty());
        // Only set 0 is reported stored, and set 1 keeps its scrambled value.
        EXPECT_EQ(loaded.report.setsStored, Sets{0});
        EXPECT_EQ(camera.sets[0], sets[0]) << "the set before the failure is stored";
        EXPECT_EQ(camera.sets[1], Scrambled(1));
        if (sfnc2) {
            // The selector and configuration mode end as they were before the load, and the
            // selected set is loaded again.
            EXPECT_EQ(camera.Selected(), 2);
            EXPECT_EQ(camera.live, camera.sets[2]) << "the selected set is loaded again";
            EXPECT_EQ(camera.Text("SequencerConfigurationMode"), "Off");
        } else {
            EXPECT_EQ(camera.Text("SequenceEnable"), "1");
        }
    }
}

// A value the camera refuses in the second set: that set's writes are put back, and the
// sequencer goes back as after any failure part-way.
TEST(FeatureFile, ARefusedValueInTheSecondSetPutsTheSetAndTheSequencerBack) {
    for (Sequencer kind : {Sequencer::Sfnc2, Sequencer::Legacy}) {
        const bool sfnc2 = kind == Sequencer::Sfnc2;
        SCOPED_TRACE(sfnc2 ? "SFNC 2" : "legacy");
        TempFolder folder;
        const std::string path = folder.File("sets.vfs");
        FakeSequencerCamera camera(kind);
        camera.FillSets();
        const auto sets = camera.sets;
        FeaturePersistence::save(path.c_str(), One(camera));
        std::string text = ReadFile(path);
        // The second set's DepthMin line is replaced with 20000, outside the feature's [0, 10000]
        // limits, so that write is refused.
        const std::string secondDepth = "\nDepthMin\t" + std::to_string(SetSettings(1).depthMin) + "\n";
        text.replace(text.find(secondDepth), secondDepth.size(), "\nDepthMin\t20000\n");
        WriteFile(path, text);

        for (size_t set = 0; set < camera.sets.size(); ++set)
            camera.sets[set] = Scrambled(static_cast<int>(set));
        if (sfnc2)
            Set(camera, "SequencerConfigurationMode", "Off");
        const Loaded loaded = Load(path, One(camera));
        EXPECT_EQ(loaded.error, "DepthMin: Value 20000 of node 'DepthMin' is outside [0, 10000].\n"
                                "The features written before were put back.\n");
        EXPECT_EQ(loaded.report.refused, Lines{"DepthMin: Value 20000 of node 'DepthMin' is outside [0, 10000]."});
        // The refusal comes from the feature's own limits, so it is listed both as refused and as
        // out of range.
        EXPECT_EQ(loaded.report.outOfRange, loaded.report.refused) << "the feature's own limits refused it";
        EXPECT_TRUE(loaded.report.notPutBack.empty());
        EXPECT_EQ(loaded.report.setsStored, Sets{0});
        EXPECT_EQ(camera.sets[0], sets[0]) << "the set before the failure is stored";
        EXPECT_EQ(camera.sets[1], Scrambled(1));
        if (sfnc2) {
            // Set 0 is stored, the selector ends at 0 and set 0 is loaded into the live settings.
            EXPECT_EQ(camera.Selected(), 0);
            EXPECT_EQ(camera.live, camera.sets[0]) << "the selected set is loaded again";
            EXPECT_EQ(camera.Text("SequencerConfigurationMode"), "Off");
        } else {
            // The legacy camera's live settings return to set 0's values once the second set's
            // writes are put back.
            EXPECT_EQ(camera.live, sets[0]) << "the second set's values are put back";
            EXPECT_EQ(camera.Text("SequenceEnable"), "1");
        }
    }
}

// ---- The helpers that put a camera back ----

TEST(FeatureFile, IntegersAreCorrectedToLimitsAndIncrement) {
    struct Case {
        int64_t min, max, inc, wanted, corrected;
    };
    // With limits 10 to 100 in steps of 4, the values reachable are 10, 14, 18, 22 and so on. So
    // 19 gives 18, and 20, which lies halfway between 18 and 22, gives 22. For 0 to 10 in steps of
    // 4, 10 gives 8, because 12 is over the maximum. Steps of 4 from INT64_MIN end at INT64_MAX -
    // 3 with no overflow. For -7 to 7 in steps of 7, 4 is nearer 7 than 0.
    const Case cases[] = {
        {0, 100, 1, 57, 57},     {0, 100, 1, -5, 0},       {0, 100, 1, 500, 100},  {10, 100, 4, 18, 18},
        {10, 100, 4, 19, 18},    {10, 100, 4, 20, 22},     {10, 100, 4, 21, 22},   {0, 10, 4, 10, 8},
        {INT64_MIN, INT64_MAX, 4, INT64_MAX, INT64_MAX - 3}, {-7, 7, 7, 4, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FeatureAccess::correctedInteger(c.min, c.max, c.inc, c.wanted), c.corrected)
            << c.min << ".." << c.max << " by " << c.inc << ", " << c.wanted;
}

TEST(FeatureFile, TryHelpersWriteWhatTheyCanAndNeverThrow) {
    CNodeMapBuilder b;
    // Index takes 0, 10, 20 or 30, so a request of 14 is corrected to 10.
    b.Integer("Index").SetLimits(0, 30, 10);
    b.Boolean("Enable");
    b.Command("Store");
    b.Integer("Fixed").SetAccessMode(RO);
    b.Boolean("Broken").SetFailing(true);
    const auto map = b.Build();
    INodeMap* m = map.get();
    // The helper reports success even though it stored the corrected 10 rather than the 14 asked
    // for.
    EXPECT_TRUE(FeaturePersistence::trySetInteger(m, "Index", 14));
    EXPECT_EQ(CIntegerPtr(m->GetNode("Index"))->GetValue(), 10);
    EXPECT_TRUE(FeaturePersistence::trySetBoolean(m, "Enable", true));
    EXPECT_EQ(CBooleanPtr(m->GetNode("Enable"))->GetValue(), true);
    EXPECT_TRUE(FeaturePersistence::tryExecute(m, "Store"));
    // The command node counts executions, so exactly one shows the helper executed Store once.
    EXPECT_EQ(dynamic_cast<CCommandNode&>(*m->GetNode("Store")).ExecuteCount(), 1u);

    // Each of these returns false without throwing: a missing node, a node of another kind, a
    // read-only node, a write that throws and a null node map.
    EXPECT_FALSE(FeaturePersistence::trySetInteger(m, "Missing", 1));
    EXPECT_FALSE(FeaturePersistence::trySetInteger(m, "Enable", 1)) << "another kind";
    EXPECT_FALSE(FeaturePersistence::trySetInteger(m, "Fixed", 1)) << "not writable";
    EXPECT_FALSE(FeaturePersistence::tryExecute(m, "Index"));
    EXPECT_FALSE(FeaturePersistence::trySetBoolean(m, "Broken", true)) << "the write throws";
    EXPECT_FALSE(FeaturePersistence::trySetBoolean(nullptr, "Enable", true));
}

}  // namespace
