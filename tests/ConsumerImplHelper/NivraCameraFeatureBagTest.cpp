// A feature bag of the simulated Nivra camera through the shipped producer, as the viewer's
// feature files take and apply it: every Scan3dTransformValue axis and every LineSelector
// line is in it, and after the settings were scrambled, loading it (twice, as feature files
// do, so that settings unlocked by later lines apply too) brings every value back.
#include "NivraCameraLab.h"

#include <GenApi/FeatureBag.h>
#include <GenApi/Pointer.h>

#include <map>
#include <string>
#include <vector>

using namespace consumer_tests;
using namespace GenTLConsumerImplHelper;

namespace {

using NivraCameraFeatureBag = NivraCameraLab;

// Every value of the selected features under each available setting of the selector, as text.
std::map<std::string, std::string> ReadPerSetting(GenApi::INodeMap* map, const char* selectorName,
                                                  const std::vector<const char*>& features) {
    GenApi::CEnumerationPtr selector(map->GetNode(selectorName));
    const GenApi::gcstring saved = selector->ToString();
    GenApi::gcstring_vector settings;
    selector->GetSymbolics(settings);
    std::map<std::string, std::string> values;
    for (const auto& setting : settings) {
        selector->FromString(setting);
        for (const char* feature : features) {
            GenApi::CValuePtr value(map->GetNode(feature));
            if (GenApi::IsReadable(value))
                values[std::string(setting.c_str()) + "/" + feature] = value->ToString().c_str();
        }
    }
    selector->FromString(saved);
    return values;
}

// How often the bag sets the selector to each of its settings.
std::map<std::string, int> SelectorLines(const GenApi::CFeatureBag& bag, const char* selector) {
    std::map<std::string, int> lines;
    for (const auto& [name, value] : bag.GetEntries())
        if (name == selector)
            ++lines[value.c_str()];
    return lines;
}

TEST_F(NivraCameraFeatureBag, KeepsEveryAxisAndLineThroughSaveScrambleAndLoad) {
    CNivraCameraT camera;
    OpenFirstCamera(camera);
    GenApi::INodeMap* map = camera.GetDeviceNodeMap();

    // Settings that differ per axis and per line, so that one applied under the wrong entry shows.
    GenApi::CEnumerationPtr axis(map->GetNode("Scan3dCoordinateTransformSelector"));
    GenApi::CFloatPtr transform(map->GetNode("Scan3dTransformValue"));
    ASSERT_TRUE(axis && transform);
    GenApi::gcstring_vector axes;
    axis->GetSymbolics(axes);
    ASSERT_EQ(axes.size(), 6u);
    for (size_t i = 0; i < axes.size(); ++i) {
        axis->FromString(axes[i]);
        transform->SetValue(0.25 * static_cast<double>(i + 1));
    }
    axis->FromString(axes[2]);
    GenApi::CEnumerationPtr line(map->GetNode("LineSelector"));
    ASSERT_TRUE(line);
    GenApi::gcstring_vector lines;
    line->GetSymbolics(lines);
    ASSERT_GE(lines.size(), 2u);
    for (size_t i = 0; i < lines.size(); ++i) {
        line->FromString(lines[i]);
        GenApi::CValuePtr(map->GetNode("LineInverter"))->FromString(i % 2 ? "1" : "0");
        GenApi::CValuePtr(map->GetNode("LineMode"))->FromString(i % 2 ? "Input" : "Output");
    }
    line->FromString(lines.front());
    const std::vector<const char*> lineFeatures{"LineMode", "LineInverter", "LineSource", "LineFormat"};
    const auto transforms = ReadPerSetting(map, "Scan3dCoordinateTransformSelector", {"Scan3dTransformValue"});
    const auto lineSettings = ReadPerSetting(map, "LineSelector", lineFeatures);
    ASSERT_EQ(transforms.size(), 6u);

    GenApi::CFeatureBag bag;
    ASSERT_GT(bag.StoreToBag(map), 0);
    // Each axis and line is set once for its values; the current one also has the selector's
    // own line as a setting before the walk and the line that restores it after.
    std::map<std::string, int> expectedAxes, expectedLines;
    for (const auto& name : axes)
        expectedAxes[name.c_str()] = name == axes[2] ? 3 : 1;
    for (const auto& name : lines)
        expectedLines[name.c_str()] = name == lines.front() ? 3 : 1;
    EXPECT_EQ(SelectorLines(bag, "Scan3dCoordinateTransformSelector"), expectedAxes);
    EXPECT_EQ(SelectorLines(bag, "LineSelector"), expectedLines);
    EXPECT_EQ(axis->ToString(), axes[2]) << "storing restores the selectors";
    EXPECT_EQ(line->ToString(), lines.front());

    // Scramble: other values everywhere, other selector settings.
    for (size_t i = 0; i < axes.size(); ++i) {
        axis->FromString(axes[i]);
        transform->SetValue(-1.0 - static_cast<double>(i));
    }
    for (const auto& name : lines) {
        line->FromString(name);
        GenApi::CValuePtr inverter(map->GetNode("LineInverter"));
        inverter->FromString(inverter->ToString() == "1" ? "0" : "1");
    }
    ASSERT_NE(ReadPerSetting(map, "Scan3dCoordinateTransformSelector", {"Scan3dTransformValue"}), transforms);

    bag.LoadFromBag(map, true);
    GenApi::gcstring_vector errors;
    const bool loaded = bag.LoadFromBag(map, true, &errors);
    std::string errorText;
    for (const auto& error : errors)
        errorText += std::string("\n  ") + error.c_str();
    EXPECT_TRUE(loaded) << errorText;
    EXPECT_EQ(ReadPerSetting(map, "Scan3dCoordinateTransformSelector", {"Scan3dTransformValue"}), transforms);
    EXPECT_EQ(ReadPerSetting(map, "LineSelector", lineFeatures), lineSettings);
    EXPECT_EQ(axis->ToString(), axes[2]);
    EXPECT_EQ(line->ToString(), lines.front());
    camera.Close();
}

}  // namespace
