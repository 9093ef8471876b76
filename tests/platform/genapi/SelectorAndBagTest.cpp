// Selector sets walk every combination of a feature's selectors and restore them; feature
// bags store writable settings and load them back with one error per failure.
#include <GenApi/FeatureBag.h>
#include <GenApi/NodeMapBuilder.h>
#include <GenApi/Pointer.h>
#include <GenApi/SelectorSet.h>
#include <GenICam/GCException.h>

#include <gtest/gtest.h>

#include <map>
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
    gcstring_vector errors;
    EXPECT_FALSE(bag.LoadFromBag(map.get(), true, &errors));
    EXPECT_EQ(CIntegerPtr(map->GetNode("Width"))->GetValue(), 640) << "the good entries are written";
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(std::string(errors[0].c_str()).rfind("Gain: ", 0), 0u);
    EXPECT_EQ(errors[1], "Missing: no such feature");
    EXPECT_EQ(std::string(errors[2].c_str()).rfind("PixelFormat: ", 0), 0u);
    EXPECT_TRUE(bag.GetDescription().empty());
}

}  // namespace
