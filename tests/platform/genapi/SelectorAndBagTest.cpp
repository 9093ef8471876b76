// Selector sets walk every combination of a feature's selectors and restore them; feature
// bags store writable settings and load them back with one error per failure, write only
// what a store takes, check values without writing and put back what a load wrote.
#include <GenApi/FeatureBag.h>
#include <GenApi/NodeMapBuilder.h>
#include <GenApi/Pointer.h>
#include <GenApi/SelectorSet.h>
#include <GenICam/GCException.h>

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <string>
#include <vector>

namespace {

using namespace GenApi;

// Gain per (GainSelector, Channel): an enumeration and an integer selector.
struct SelectedGain {
    std::map<std::pair<int64_t, int64_t>, double> gains;
    std::unique_ptr<CNodeMapImpl> map;

    SelectedGain() {
        CNodeMapBuilder b;
        auto& selector = b.Enumeration("GainSelector", {{"All", 0}, {"Red", 1}, {"Blue", 2, NA}, {"Green", 3}});
        selector.InitValue(3);
        auto& channel = b.Integer("Channel", 1);
        channel.SetLimits(0, 1);
        auto& gain = b.Float("Gain");
        gain.SetSource(ValueSource<double>{[this] { return gains[Key()]; }, [this](double v) { gains[Key()] = v; }});
        b.Float("Plain", 4.0);
        b.Selector("GainSelector", {"Gain"});
        b.Selector("Channel", {"Gain"});
        map = b.Build();
    }
    std::pair<int64_t, int64_t> Key() const {
        return {CEnumerationPtr(map->GetNode("GainSelector"))->GetIntValue(), CIntegerPtr(map->GetNode("Channel"))->GetValue()};
    }
};

TEST(SelectorSet, VisitsEveryAvailableCombinationLastSelectorFastestAndRestores) {
    SelectedGain camera;
    CSelectorSet set(camera.map->GetNode("Gain"));
    FeatureList_t selectors;
    set.GetSelectorList(selectors);
    ASSERT_EQ(selectors.size(), 2u);
    std::vector<std::string> texts;
    set.SetFirst();
    do {
        texts.push_back(set.ToString().c_str());
    } while (set.SetNext(true));
    EXPECT_EQ(texts, (std::vector<std::string>{"[GainSelector=All,Channel=0]", "[GainSelector=All,Channel=1]",
                                               "[GainSelector=Red,Channel=0]", "[GainSelector=Red,Channel=1]",
                                               "[GainSelector=Green,Channel=0]", "[GainSelector=Green,Channel=1]"}));
    EXPECT_FALSE(set.SetNext(true));
    set.Restore();
    EXPECT_EQ(CEnumerationPtr(camera.map->GetNode("GainSelector"))->ToString(), "Green");
    EXPECT_EQ(CIntegerPtr(camera.map->GetNode("Channel"))->GetValue(), 1);

    EXPECT_EQ(CSelectorSet(camera.map->GetNode("Plain")).ToString(), "[]");
    gcstring value, attribute;
    ASSERT_TRUE(camera.map->GetNode("Gain")->GetProperty("pSelecting", value, attribute));
    EXPECT_EQ(value, "GainSelector\tChannel");
}

// A selector the device keeps fixed (read-only) is part of every combination with the one
// setting it shows and is never written: the walk and the restore do not fail on it.
TEST(SelectorSet, ASelectorThatCannotBeWrittenKeepsItsSettingThroughWalkAndRestore) {
    SelectedGain camera;
    INode* fixed = camera.map->GetNode("GainSelector");
    fixed->ImposeAccessMode(RO);
    CSelectorSet set(camera.map->GetNode("Gain"));
    std::vector<std::string> texts;
    set.SetFirst();
    do {
        texts.push_back(set.ToString().c_str());
    } while (set.SetNext(true));
    EXPECT_EQ(texts, (std::vector<std::string>{"[GainSelector=Green,Channel=0]", "[GainSelector=Green,Channel=1]"}));
    EXPECT_NO_THROW(set.Restore());
    EXPECT_EQ(CEnumerationPtr(fixed)->ToString(), "Green");
    EXPECT_EQ(CIntegerPtr(camera.map->GetNode("Channel"))->GetValue(), 1);
}

TEST(SelectorSet, WritingASelectorNotifiesTheSelectedFeature) {
    SelectedGain camera;
    int gainCallbacks = 0;
    Register(camera.map->GetNode("Gain"), [&](INode*) { ++gainCallbacks; });
    CEnumerationPtr(camera.map->GetNode("GainSelector"))->FromString("Red");
    EXPECT_EQ(gainCallbacks, 1);
}

// A selector over every 32-bit value is walked one value at a time: starting costs nothing,
// and a range that ends near the top of int64 ends without overflow.
TEST(SelectorSet, IntegerSelectorsAreWalkedWithoutListingTheirValues) {
    struct Case {
        int64_t min, max, inc;
        int steps;        // SetNext calls made
        int64_t last;     // the selector's value after them
        bool ended;       // whether the last SetNext said there was no more
    };
    const Case cases[] = {
        {0, 0xFFFFFFFF, 1, 100000, 100000, false},
        {INT64_MAX - 7, INT64_MAX, 3, 3, INT64_MAX - 1, true},
        {INT64_MIN, INT64_MAX, INT64_MAX, 3, INT64_MAX - 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max) + " by " + std::to_string(c.inc));
        CNodeMapBuilder b;
        b.Integer("Index", c.min).SetLimits(c.min, c.max, c.inc);
        b.Float("Value");
        b.Selector("Index", {"Value"});
        auto map = b.Build();
        CSelectorSet set(map->GetNode("Value"));
        set.SetFirst();
        EXPECT_EQ(CIntegerPtr(map->GetNode("Index"))->GetValue(), c.min);
        bool more = true;
        for (int i = 0; i < c.steps && more; ++i)
            more = set.SetNext(true);
        EXPECT_EQ(!more, c.ended);
        EXPECT_EQ(CIntegerPtr(map->GetNode("Index"))->GetValue(), c.last);
        set.Restore();
    }
}

// Lines and their modes per line, and a transform value per axis selected by an integer:
// the bag keeps every one of them and loading it brings back each under its own setting.
struct SelectedSettings {
    std::map<int64_t, int64_t> modes;      // per LineSelector entry
    std::map<int64_t, bool> inverters;     // per LineSelector entry
    std::map<int64_t, double> transforms;  // per Axis
    std::unique_ptr<CNodeMapImpl> map;

    SelectedSettings() {
        CNodeMapBuilder b;
        auto& line = b.Enumeration("LineSelector", {{"Line0", 0}, {"Line1", 1}, {"Line2", 2, NA}});
        line.SetStreamable(true);
        auto& mode = b.Enumeration("LineMode", {{"Input", 0}, {"Output", 1}});
        mode.SetSource(ValueSource<int64_t>{[this] { return modes[Line()]; }, [this](int64_t v) { modes[Line()] = v; }});
        auto& inverter = b.Boolean("LineInverter");
        inverter.SetSource(ValueSource<bool>{[this] { return inverters[Line()]; }, [this](bool v) { inverters[Line()] = v; }});
        auto& status = b.Boolean("LineStatus");
        status.SetAccessMode(RO);
        b.Integer("Axis").SetLimits(0, 5);
        auto& transform = b.Float("TransformValue");
        transform.SetSource(ValueSource<double>{[this] { return transforms[Axis()]; }, [this](double v) { transforms[Axis()] = v; }});
        b.Float("Plain", 4.0);
        b.Selector("LineSelector", {"LineMode", "LineInverter", "LineStatus"});
        b.Selector("Axis", {"TransformValue"});
        map = b.Build();
    }
    int64_t Line() const { return CEnumerationPtr(map->GetNode("LineSelector"))->GetIntValue(); }
    int64_t Axis() const { return CIntegerPtr(map->GetNode("Axis"))->GetValue(); }
};

TEST(FeatureBag, KeepsEveryValueOfEverySelectorSettingAndLoadsThemBack) {
    SelectedSettings camera;
    camera.modes = {{0, 1}, {1, 0}};
    camera.inverters = {{0, false}, {1, true}};
    for (int axis = 0; axis < 6; ++axis)
        camera.transforms[axis] = 0.5 * axis - 1;
    CEnumerationPtr(camera.map->GetNode("LineSelector"))->FromString("Line1");
    CIntegerPtr(camera.map->GetNode("Axis"))->SetValue(4);

    CFeatureBag bag;
    bag.StoreToBag(camera.map.get());
    std::vector<std::string> lines;
    for (const auto& [name, value] : bag.GetEntries())
        lines.push_back(std::string(name.c_str()) + "=" + value.c_str());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "LineSelector=Line1",  // the selector as a setting of its own
                         "LineSelector=Line0", "LineMode=Output", "LineInverter=0",
                         "LineSelector=Line1", "LineMode=Input", "LineInverter=1",
                         "LineSelector=Line1",  // restored
                         "Axis=4", "Axis=0", "TransformValue=-1", "Axis=1", "TransformValue=-0.5", "Axis=2",
                         "TransformValue=0", "Axis=3", "TransformValue=0.5", "Axis=4", "TransformValue=1", "Axis=5",
                         "TransformValue=1.5", "Axis=4", "Plain=4"}));
    EXPECT_EQ(camera.Line(), 1) << "storing restores the selectors";
    EXPECT_EQ(camera.Axis(), 4);

    const auto saved = std::make_tuple(camera.modes, camera.inverters, camera.transforms);
    camera.modes = {{0, 0}, {1, 1}};
    camera.inverters = {{0, true}, {1, false}};
    for (auto& entry : camera.transforms)
        entry.second = 99;
    CIntegerPtr(camera.map->GetNode("Axis"))->SetValue(0);
    gcstring_vector errors;
    EXPECT_TRUE(bag.LoadFromBag(camera.map.get(), true, &errors)) << (errors.empty() ? "" : errors.front().c_str());
    EXPECT_EQ(std::make_tuple(camera.modes, camera.inverters, camera.transforms), saved);
    EXPECT_EQ(camera.Line(), 1);
    EXPECT_EQ(camera.Axis(), 4);

    // A limit cuts the walk, and the selectors are still restored.
    CFeatureBag limited;
    EXPECT_EQ(limited.StoreToBag(camera.map.get(), 3), 3);
    EXPECT_EQ(camera.Line(), 1);
}

TEST(FeatureBag, StoresWritableSettingsAndLoadsThemWithAnErrorList) {
    CNodeMapBuilder b;
    b.Integer("Width", 640).SetLimits(16, 1280, 16);
    b.Float("Gain", 2.5).SetLimits(0, 10);
    b.Enumeration("PixelFormat", {{"Mono8", 1}, {"Mono16", 2}});
    auto& temperature = b.Float("DeviceTemperature", 41.5);
    temperature.SetAccessMode(RO);
    b.Command("AcquisitionStart");
    auto& internal = b.Integer("Internal", 1);
    internal.SetStreamable(false);
    auto map = b.Build();

    CFeatureBag bag;
    EXPECT_EQ(bag.StoreToBag(map.get()), 3);
    const std::vector<CFeatureBag::Entry> expected{{"Width", "640"}, {"Gain", "2.5"}, {"PixelFormat", "Mono8"}};
    EXPECT_EQ(bag.GetEntries(), expected);

    CFeatureBag limited;
    gcstring_vector filter{"Gain"};
    EXPECT_EQ(limited.StoreToBag(map.get(), -1, &filter), 1);
    EXPECT_EQ(CFeatureBag().StoreToBag(map.get(), 2), 2);

    CIntegerPtr(map->GetNode("Width"))->SetValue(320);
    bag.AddEntry("Gain", "99");          // out of range
    bag.AddEntry("Missing", "1");        // no such feature
    bag.AddEntry("PixelFormat", "RGB8");  // no such entry
    bag.AddEntry("Width", "321");        // off the increment
    gcstring_vector errors;
    gcstring_vector outOfRange;
    EXPECT_FALSE(bag.LoadFromBag(map.get(), true, &errors, nullptr, &outOfRange));
    EXPECT_EQ(CIntegerPtr(map->GetNode("Width"))->GetValue(), 640) << "the good entries are written";
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(std::string(errors[0].c_str()).rfind("Gain: ", 0), 0u);
    EXPECT_EQ(errors[1], "Missing: no such feature");
    EXPECT_EQ(std::string(errors[2].c_str()).rfind("PixelFormat: ", 0), 0u);
    EXPECT_EQ(std::string(errors[3].c_str()).rfind("Width: ", 0), 0u);
    // What the nodes' own limits refused, and nothing else: an unknown name or entry is no
    // value out of range.
    EXPECT_EQ(outOfRange, (gcstring_vector{errors[0], errors[3]}));
    EXPECT_TRUE(bag.GetDescription().empty());

    // A write the device refuses is not out of range.
    dynamic_cast<CNodeBase&>(*map->GetNode("Gain")).SetFailing(true);
    CFeatureBag refused;
    refused.AddEntry("Gain", "3");
    errors.clear();
    outOfRange.clear();
    EXPECT_FALSE(refused.LoadFromBag(map.get(), true, &errors, nullptr, &outOfRange));
    EXPECT_EQ(errors, gcstring_vector{"Gain: Writing node 'Gain' failed."});
    EXPECT_TRUE(outOfRange.empty());
}

// Entries naming what a store never takes are left alone, whatever their value says: a
// command is not executed, a register or a feature that is not streamable not written.
TEST(FeatureBag, LoadsOnlyTheSettingsAStoreTakes) {
    CNodeMapBuilder b;
    b.Integer("Width", 640).SetLimits(16, 1280, 16);
    b.Command("DeviceReset");
    auto& persistent = b.Integer("GevPersistentIPAddress", 0);
    persistent.SetStreamable(false);
    b.Register("LUTValueAll", 0x100, 2);
    b.Enumeration("PixelFormat", {{"Mono8", 1}, {"Mono16", 2}});
    b.Category("Root", {"Width", "DeviceReset"});
    auto map = b.Build();
    const auto writes = [&map] {
        NodeList_t nodes;
        map->GetNodes(nodes);
        uint64_t count = 0;
        for (INode* node : nodes)
            count += dynamic_cast<CNodeBase&>(*node).WriteCount();
        return count;
    };

    CFeatureBag stored;
    stored.StoreToBag(map.get());
    const std::vector<CFeatureBag::Entry> settings{{"Width", "640"}, {"PixelFormat", "Mono8"}};
    EXPECT_EQ(stored.GetEntries(), settings) << "no register, command or non-streamable feature";

    CFeatureBag crafted;
    crafted.AddEntry("DeviceReset", "1");
    crafted.AddEntry("GevPersistentIPAddress", "3232235777");
    crafted.AddEntry("LUTValueAll", "FFFF");
    crafted.AddEntry("Root", "1");
    crafted.AddEntry("EnumEntry_PixelFormat_Mono16", "2");
    crafted.AddEntry("Width", "320");
    const std::vector<std::string> skipped{"DeviceReset: a command, not applied",
                                           "GevPersistentIPAddress: not streamable, not applied",
                                           "LUTValueAll: a register, not applied", "Root: a category, not applied",
                                           "EnumEntry_PixelFormat_Mono16: not a value feature, not applied"};
    gcstring_vector reported;
    const CFeatureBag loadable = crafted.Loadable(map.get(), &reported);
    EXPECT_EQ(loadable.GetEntries(), (std::vector<CFeatureBag::Entry>{{"Width", "320"}}));
    EXPECT_EQ(std::vector<std::string>(reported.begin(), reported.end()), skipped);
    EXPECT_EQ(writes(), 0u);

    gcstring_vector errors;
    EXPECT_FALSE(crafted.LoadFromBag(map.get(), true, &errors));
    EXPECT_EQ(std::vector<std::string>(errors.begin(), errors.end()), skipped);
    EXPECT_EQ(dynamic_cast<CCommandNode&>(*map->GetNode("DeviceReset")).ExecuteCount(), 0u);
    EXPECT_EQ(CIntegerPtr(map->GetNode("Width"))->GetValue(), 320);
    EXPECT_EQ(writes(), 1u) << "Width alone";
}

TEST(FeatureBag, ChecksEveryValueAgainstItsNodeWithoutWriting) {
    CNodeMapBuilder b;
    b.Integer("Width", 640).SetLimits(16, 1280, 16);
    b.Float("Gain", 2.5).SetLimits(0, 10);
    b.Boolean("ReverseX");
    b.Enumeration("PixelFormat", {{"Mono8", 1}, {"Mono16", 2}, {"Coord3D_C16", 3, NA}});
    b.String("DeviceUserID").SetMaxLength(8);
    b.Command("DeviceReset");
    auto map = b.Build();

    struct Case {
        const char* feature;
        std::string value;
        const char* problem;  // "" when the value may be written
    };
    const Case cases[] = {
        {"Width", "320", ""},
        {"Width", "0x20", ""},
        {"Width", "5000", ""},  // limits are left to the write
        {"Width", "12.5", "Width: '12.5' is not an integer"},
        {"Width", "", "Width: '' is not an integer"},
        {"Gain", "1e3", ""},
        {"Gain", "fast", "Gain: 'fast' is not a number"},
        {"ReverseX", "TRUE", ""},
        {"ReverseX", "yes", "ReverseX: 'yes' is not a boolean"},
        {"PixelFormat", "Coord3D_C16", ""},  // whether it is available may follow other features
        {"PixelFormat", "RGB8", "PixelFormat: 'RGB8' is no entry of it"},
        {"DeviceUserID", "12345678", ""},
        {"DeviceUserID", "123456789", "DeviceUserID: a text of 9 characters is longer than it holds (8)"},
        {"DeviceReset", "abc", ""},  // never written, so never checked
        {"Missing", "abc", ""},
        {"Width", std::string(100, '7') + "x",
         "Width: '7777777777777777777777777777777777777777...' is not an integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.feature) + "=" + c.value);
        CFeatureBag bag;
        bag.AddEntry(c.feature, c.value);
        gcstring_vector errors;
        EXPECT_EQ(bag.CheckBag(map.get(), &errors), !*c.problem);
        EXPECT_EQ(std::vector<std::string>(errors.begin(), errors.end()),
                  *c.problem ? std::vector<std::string>{c.problem} : std::vector<std::string>{});
    }
    NodeList_t nodes;
    map->GetNodes(nodes);
    for (INode* node : nodes)
        EXPECT_EQ(dynamic_cast<CNodeBase&>(*node).WriteCount(), 0u) << node->GetName();
}

// Every write of a load is undone, the latest first; a feature whose value could not be read
// before the write, or whose old value the node refuses, is named.
TEST(FeatureBagUndo, PutsBackLatestWriteFirstAndNamesWhatItCannot) {
    std::map<std::string, int64_t> values{{"First", 1}, {"Hidden", 2}, {"Sticky", 3}, {"Last", 4}};
    std::vector<std::string> log;
    CNodeMapBuilder b;
    for (const char* name : {"First", "Hidden", "Sticky", "Last"}) {
        const std::string key = name;
        auto& node = b.Integer(name);
        if (key == "Hidden")
            node.SetAccessMode(WO);
        node.SetSource({[&values, key] { return values[key]; },
                                   [&values, &log, key](int64_t v) {
                                       // Sticky keeps any value other than its first.
                                       if (key == "Sticky" && v == 3 && values[key] != 3)
                                           GENICAM_THROW(AccessException, "Sticky stays.");
                                       values[key] = v;
                                       log.push_back(key + "=" + std::to_string(v));
                                   }});
    }
    auto map = b.Build();

    CFeatureBag bag;
    bag.AddEntry("First", "10");
    bag.AddEntry("Hidden", "20");
    bag.AddEntry("Sticky", "30");
    bag.AddEntry("First", "1");   // back to its value: the undo writes it back to 10, then to 1
    bag.AddEntry("Last", "4");    // its own value: nothing to undo
    CFeatureBagUndo undo;
    EXPECT_TRUE(bag.LoadFromBag(map.get(), true, nullptr, &undo));
    EXPECT_FALSE(undo.Empty());
    log.clear();
    const gcstring_vector kept = undo.Undo();
    EXPECT_EQ(log, (std::vector<std::string>{"First=10", "First=1"}));
    EXPECT_EQ(std::vector<std::string>(kept.begin(), kept.end()), (std::vector<std::string>{"Sticky", "Hidden"}));
    EXPECT_EQ(values, (std::map<std::string, int64_t>{{"First", 1}, {"Hidden", 20}, {"Sticky", 30}, {"Last", 4}}));
    EXPECT_TRUE(undo.Empty());
    EXPECT_TRUE(undo.Undo().empty());
}

}  // namespace
