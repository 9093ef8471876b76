// The initial configuration of an opened camera on node maps built in code: the end state
// of every component, what is locked, the message-log rows and error reports, and that no
// node outside the configured five is written, for cameras of different shapes.
#include "InitialCameraConfiguration.h"

#include "FakeComponentCamera.h"
#include "Host/GUI/Viewer/DataLayer/ErrorQueueCapture.h"
#include "Host/GUI/Viewer/DataLayer/LogRowCapture.h"
#include "Host/GUI/VeldoQtApps/VeldoQtWidgets/QStringPrinter.h"

#include <GenApi/Pointer.h>
#include <GenICam/GCException.h>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using camera_control_tests::CameraShape;
using camera_control_tests::Component;
using camera_control_tests::ComponentState;
using camera_control_tests::FakeComponentCamera;
using data_layer_tests::ErrorQueueCapture;
using data_layer_tests::LogRowCapture;

using States = std::map<std::string, ComponentState>;
using Writes = std::map<std::string, uint64_t>;

// The message of the single error report a failed configuration leaves. The failure's own text
// goes into the entry's details.
const char* const kFailureMessage = "Failed to apply initial camera configuration";

// Flattens all states into one string so a mismatch shows every component at once. std::map orders
// the keys, so kConfigured reads "Confidence on Confidence16; Intensity on Mono16; Range on
// Coord3D_ABC32f; ".
std::string describe(const States& states)
{
    std::string text;
    for (const auto& state : states) {
        text += state.first + (state.second.enabled ? " on " : " off ") + state.second.format + "; ";
    }
    return text;
}

// Only the shape's components are queried. A case's expected states must therefore list exactly
// those components, or describe() differs.
States statesOf(const FakeComponentCamera& camera, const CameraShape& shape)
{
    States states;
    for (const Component& component : shape.components) {
        states[component.name] = camera.state(component.name);
    }
    return states;
}

bool writable(const FakeComponentCamera& camera, const char* node)
{
    // has() is checked first, so a node missing from the shape counts as not writable and node()
    // is never called for it.
    return camera.has(node) && GenApi::IsWritable(camera.node(node).GetAccessMode());
}

// The rows, each starting with its expected prefix (an exception's description follows).
void expectRowsStartWith(const QStringList& rows, const QStringList& prefixes)
{
    // The counts must match before any prefix is compared. The joined rows show what was actually
    // logged.
    ASSERT_EQ(rows.size(), prefixes.size()) << rows.join('\n').toStdString();
    for (int row = 0; row < rows.size(); ++row) {
        EXPECT_TRUE(rows[row].startsWith(prefixes[row])) << rows[row].toStdString();
    }
}

// The prefix of the Warning row for one component's failed format. The exception description that
// follows it is not compared.
QString pixelFormatFailure(const char* format, const char* component)
{
    return QStringLiteral("Warning Camera: Failed to set pixel format '%1' for image component '%2: ")
        .arg(QLatin1String(format), QLatin1String(component));
}

// Range offers only Coord3D_C16, so Coord3D_ABC32f cannot be set. In RangeWithoutPointFormat this
// leaves Range off while Intensity and Confidence are configured.
const std::vector<Component> kRangeLackingAbc{{"Range", {"Coord3D_C16"}},
                                              {"Intensity", {"Mono8", "Mono16"}},
                                              {"Confidence", {"Confidence16"}}};

// One row of the table. name becomes the test name and is what PrintTo shows.
struct ConfigurationCase {
    const char* name;
    CameraShape shape;
    States expected;            // every component, after
    std::string selected;       // the component selected afterwards
    QStringList rows;           // message-log row prefixes
    Writes writes;              // successful writes per node
    bool locked;                // ComponentEnable (and a writable PixelFormat) imposed read-only
    bool scan3dProcessing;      // its value afterwards
    std::string triggerMode;    // its value afterwards
};

// A default shape with only its component list replaced.
CameraShape shapeWith(std::vector<Component> components)
{
    CameraShape shape;
    shape.components = std::move(components);
    return shape;
}

// Clears one presence flag, chosen by member pointer, leaving the rest of the default shape.
CameraShape shapeWithout(bool CameraShape::*node)
{
    CameraShape shape;
    shape.*node = false;
    return shape;
}

// Sets each named read-only flag, leaving the rest of the default shape.
CameraShape readOnly(std::initializer_list<bool CameraShape::*> nodes)
{
    CameraShape shape;
    for (auto node : nodes) {
        shape.*node = true;
    }
    return shape;
}

// The states of a default shape as built. Cases where configuration changes no component expect
// exactly these.
const States kUntouched{{"Range", {false, "Coord3D_C16"}},
                        {"Intensity", {false, "Mono8"}},
                        {"Confidence", {false, "Confidence8"}}};
// The end state the configuration aims for: all three components enabled with these formats.
const States kConfigured{{"Range", {true, "Coord3D_ABC32f"}},
                         {"Intensity", {true, "Mono16"}},
                         {"Confidence", {true, "Confidence16"}}};
// On the default shape the selector is written 4 times, once per component and once to return to
// Range. Enable and format are written once per component, 3 each.
const Writes kAllWrites{{"ComponentSelector", 4}, {"ComponentEnable", 3}, {"PixelFormat", 3},
                        {"Scan3dProcessing", 1}, {"TriggerMode", 1}};

// Write counts are successful writes only. In OnlyMono16ForConfidence, Confidence16 is not
// offered, so Mono16 is tried as well, giving 3 + 1 + 1 = 5 selector writes.
std::vector<ConfigurationCase> configurationCases()
{
    return {
        {"Confidence16Offered", CameraShape{}, kConfigured, "Range", {}, kAllWrites, true, true, "Off"},
        {"OnlyMono16ForConfidence",
         shapeWith({{"Range", {"Coord3D_ABC32f"}}, {"Intensity", {"Mono16"}}, {"Confidence", {"Confidence8", "Mono16"}}}),
         {{"Range", {true, "Coord3D_ABC32f"}}, {"Intensity", {true, "Mono16"}}, {"Confidence", {true, "Mono16"}}},
         "Range",
         {},
         // The selector goes to Confidence twice: once for each format tried.
         {{"ComponentSelector", 5}, {"ComponentEnable", 3}, {"PixelFormat", 3}, {"Scan3dProcessing", 1},
          {"TriggerMode", 1}},
         true,
         true,
         "Off"},
        {"NoConfidenceComponent",
         shapeWith({{"Range", {"Coord3D_ABC32f"}}, {"Intensity", {"Mono16"}}}),
         {{"Range", {true, "Coord3D_ABC32f"}}, {"Intensity", {true, "Mono16"}}},
         "Range",
         {},
         {{"ComponentSelector", 3}, {"ComponentEnable", 2}, {"PixelFormat", 2}, {"Scan3dProcessing", 1},
          {"TriggerMode", 1}},
         true,
         true,
         "Off"},
        {"ConfidenceNotAvailable",
         shapeWith({{"Range", {"Coord3D_ABC32f"}}, {"Intensity", {"Mono16"}}, {"Confidence", {"Confidence16"}, false}}),
         {{"Range", {true, "Coord3D_ABC32f"}}, {"Intensity", {true, "Mono16"}}, {"Confidence", {false, "Confidence16"}}},
         "Range",
         {},
         {{"ComponentSelector", 3}, {"ComponentEnable", 2}, {"PixelFormat", 2}, {"Scan3dProcessing", 1},
          {"TriggerMode", 1}},
         true,
         true,
         "Off"},
        // The selector cannot go back to a range component that is not there, so it stays on
        // the last one set up and the rest of the configuration still takes place.
        {"NoRangeComponent",
         shapeWith({{"Intensity", {"Mono16"}}, {"Confidence", {"Confidence16"}}}),
         {{"Intensity", {true, "Mono16"}}, {"Confidence", {true, "Confidence16"}}},
         "Confidence",
         {"Warning Camera: Camera doesn't provide required image component 'Range'"},
         {{"ComponentSelector", 2}, {"ComponentEnable", 2}, {"PixelFormat", 2}, {"Scan3dProcessing", 1},
          {"TriggerMode", 1}},
         true,
         true,
         "Off"},
        {"IntensityNotAvailable",
         shapeWith({{"Range", {"Coord3D_ABC32f"}}, {"Intensity", {"Mono16"}, false}, {"Confidence", {"Confidence16"}}}),
         {{"Range", {true, "Coord3D_ABC32f"}}, {"Intensity", {false, "Mono16"}}, {"Confidence", {true, "Confidence16"}}},
         "Range",
         {"Warning Camera: Camera doesn't provide required image component 'Intensity'"},
         {{"ComponentSelector", 3}, {"ComponentEnable", 2}, {"PixelFormat", 2}, {"Scan3dProcessing", 1},
          {"TriggerMode", 1}},
         true,
         true,
         "Off"},
        {"RangeWithoutPointFormat",
         shapeWith(kRangeLackingAbc),
         {{"Range", {false, "Coord3D_C16"}}, {"Intensity", {true, "Mono16"}}, {"Confidence", {true, "Confidence16"}}},
         "Range",
         {},
         {{"ComponentSelector", 4}, {"ComponentEnable", 2}, {"PixelFormat", 2}, {"Scan3dProcessing", 1},
          {"TriggerMode", 1}},
         true,
         true,
         "Off"},
        {"NoComponentSelector", shapeWithout(&CameraShape::selector), kUntouched, "Range", {}, {}, false, false, "On"},
        {"NoComponentEnable", shapeWithout(&CameraShape::enable), kUntouched, "Range", {}, {}, false, false, "On"},
        // A pixel format that cannot be written fails each component's format (the enable is
        // set before); it is neither locked nor reported as an error.
        {"ReadOnlyPixelFormat",
         readOnly({&CameraShape::pixelFormatReadOnly}),
         {{"Range", {true, "Coord3D_C16"}}, {"Intensity", {true, "Mono8"}}, {"Confidence", {true, "Confidence8"}}},
         "Range",
         {pixelFormatFailure("Coord3D_ABC32f", "Range"), pixelFormatFailure("Mono16", "Intensity"),
          pixelFormatFailure("Confidence16", "Confidence"), pixelFormatFailure("Mono16", "Confidence")},
         {{"ComponentSelector", 5}, {"ComponentEnable", 4}, {"Scan3dProcessing", 1}, {"TriggerMode", 1}},
         true,
         true,
         "Off"},
        {"ReadOnlyProcessingAndTrigger",
         readOnly({&CameraShape::scan3dProcessingReadOnly, &CameraShape::triggerModeReadOnly}),
         kConfigured,
         "Range",
         {},
         {{"ComponentSelector", 4}, {"ComponentEnable", 3}, {"PixelFormat", 3}},
         true,
         false,
         "On"},
        {"NoPixelFormatProcessingOrTrigger",
         [] {
             // Built in a lambda because this shape lacks three nodes, while shapeWithout clears
             // only one. Without PixelFormat every format attempt fails, and the components end as
             // built.
             CameraShape shape;
             shape.pixelFormat = shape.scan3dProcessing = shape.triggerMode = false;
             return shape;
         }(),
         kUntouched,
         "Range",
         {pixelFormatFailure("Coord3D_ABC32f", "Range"),
          pixelFormatFailure("Mono16", "Intensity"), pixelFormatFailure("Confidence16", "Confidence"),
          pixelFormatFailure("Mono16", "Confidence")},
         {{"ComponentSelector", 5}},
         true,
         false,
         ""},
    };
}

// Lets gtest name a failing case by its name instead of dumping its bytes.
void PrintTo(const ConfigurationCase& configurationCase, std::ostream* out) { *out << configurationCase.name; }

class InitialConfigurationTable : public ::testing::TestWithParam<ConfigurationCase> {};

TEST_P(InitialConfigurationTable, EndStateRowsAndWrites)
{
    const ConfigurationCase& expected = GetParam();
    FakeComponentCamera camera(expected.shape);
    // Taken before the call, because locking can make PixelFormat read-only afterwards.
    const bool pixelFormatWasWritable = writable(camera, "PixelFormat");
    // Both captures are in place before the call, so they collect everything it logs or reports.
    LogRowCapture log;
    ErrorQueueCapture errors;

    configureCameraInitially(camera.map());

    EXPECT_EQ(describe(statesOf(camera, expected.shape)), describe(expected.expected));
    EXPECT_EQ(camera.selected(), expected.selected);
    expectRowsStartWith(log.rows(), expected.rows);
    // The streamed message is evaluated only when the expectation fails, that is when entries is
    // non-empty, so front() is never reached on an empty list.
    EXPECT_TRUE(errors.entries().empty()) << errors.entries().front().message.toStdString();
    EXPECT_EQ(camera.writes(), expected.writes);

    if (camera.has("ComponentEnable")) {
        // Locking makes ComponentEnable read-only. Unlocked, it stays read-write.
        EXPECT_EQ(camera.node("ComponentEnable").GetAccessMode(), expected.locked ? GenApi::RO : GenApi::RW);
        if (expected.locked) {
            const GenApi::CBooleanPtr enable(camera.map()->GetNode("ComponentEnable"));
            // Being locked means a setter call is refused with an AccessException, not just marked
            // RO in the access mode.
            EXPECT_THROW(enable->SetValue(false), GenICam::AccessException);
        }
    }
    // Only checked when PixelFormat was writable before, since a read-only one stays read-only
    // whether locked or not.
    if (camera.has("PixelFormat") && pixelFormatWasWritable) {
        EXPECT_EQ(writable(camera, "PixelFormat"), !expected.locked);
    }
    // The selector is never locked, so every component can still be looked at.
    if (camera.has("ComponentSelector")) {
        EXPECT_TRUE(writable(camera, "ComponentSelector"));
    }
    if (camera.has("Scan3dProcessing")) {
        const GenApi::CBooleanPtr processing(camera.map()->GetNode("Scan3dProcessing"));
        EXPECT_EQ(processing->GetValue(), expected.scan3dProcessing);
        // Scan3dProcessing is read-only when the configuration locked it or when the shape built
        // it read-only.
        EXPECT_EQ(writable(camera, "Scan3dProcessing"), !expected.locked && !expected.shape.scan3dProcessingReadOnly);
    }
    if (camera.has("TriggerMode")) {
        const GenApi::CEnumerationPtr trigger(camera.map()->GetNode("TriggerMode"));
        // The trigger mode is compared as its symbolic entry text.
        EXPECT_EQ(trigger->ToString(), expected.triggerMode.c_str());
        // Trigger mode stays the user's.
        EXPECT_EQ(writable(camera, "TriggerMode"), !expected.shape.triggerModeReadOnly);
    }
}

// The name function uses each case's name as the test's suffix. gtest requires these to be unique
// and to hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, InitialConfigurationTable, ::testing::ValuesIn(configurationCases()),
                         [](const ::testing::TestParamInfo<ConfigurationCase>& info) { return info.param.name; });

TEST(InitialConfiguration, NoNodeMapDoesNothing)
{
    LogRowCapture log;
    ErrorQueueCapture errors;
    // A null node map produces no row and no report.
    configureCameraInitially(nullptr);
    EXPECT_TRUE(log.rows().isEmpty());
    EXPECT_TRUE(errors.entries().empty());
}

// A selector that fails every write: each component's set-up fails with a Warning, and the
// selector's return to Range ends the configuration with one error report; nothing after
// it is done, nothing before it undone.
TEST(InitialConfiguration, GenICamFailureAfterTheComponentsEndsItWithOneReport)
{
    FakeComponentCamera camera{CameraShape{}};
    // Every write to the selector now fails as a GenICam error.
    camera.node("ComponentSelector").SetFailing(true);
    LogRowCapture log;
    ErrorQueueCapture errors;

    configureCameraInitially(camera.map());

    expectRowsStartWith(log.rows(), {pixelFormatFailure("Coord3D_ABC32f", "Range"),
                                     pixelFormatFailure("Mono16", "Intensity"),
                                     pixelFormatFailure("Confidence16", "Confidence"),
                                     pixelFormatFailure("Mono16", "Confidence")});
    // The Warning row carries the selector failure's text after its prefix.
    EXPECT_TRUE(log.rows().at(0).endsWith("Writing node 'ComponentSelector' failed.")) << log.rows().at(0).toStdString();
    ASSERT_EQ(errors.entries().size(), 1u);
    EXPECT_EQ(errors.entries()[0].severity, AsyncErrorQueue::Error);
    EXPECT_EQ(errors.entries()[0].message, kFailureMessage);
    EXPECT_EQ(errors.entries()[0].details, "Writing node 'ComponentSelector' failed.");
    // Both stay writable because the failure ends the configuration before anything is locked.
    EXPECT_TRUE(writable(camera, "ComponentEnable"));
    EXPECT_TRUE(writable(camera, "PixelFormat"));
    // No write succeeded, so no node appears in the count at all.
    EXPECT_EQ(camera.writes(), Writes{});
}

// A failure that is no GenICam error passes the per-component handling; what was written
// before it stays.
TEST(InitialConfiguration, OtherFailureIsReportedWithItsTextAndEndsIt)
{
    FakeComponentCamera camera{CameraShape{}};
    // Reading the trigger mode gives 1, while writing it throws an exception that is no GenICam
    // error.
    dynamic_cast<GenApi::CEnumerationNode&>(camera.node("TriggerMode"))
        .SetSource({[] { return int64_t{1}; }, [](int64_t) { throw std::runtime_error("trigger jammed"); }});
    LogRowCapture log;
    ErrorQueueCapture errors;

    configureCameraInitially(camera.map());

    // This failure is not turned into a Warning row, unlike the GenICam failures in the
    // per-component handling.
    EXPECT_TRUE(log.rows().isEmpty());
    ASSERT_EQ(errors.entries().size(), 1u);
    EXPECT_EQ(errors.entries()[0].severity, AsyncErrorQueue::Error);
    EXPECT_EQ(errors.entries()[0].message, kFailureMessage);
    EXPECT_EQ(errors.entries()[0].details, "trigger jammed");
    // The components were configured before the trigger write and keep their new states.
    EXPECT_EQ(describe(statesOf(camera, CameraShape{})), describe(kConfigured));
    // ComponentEnable is already locked when the trigger write fails, and nothing unlocks it.
    EXPECT_FALSE(writable(camera, "ComponentEnable"));
    const GenApi::CBooleanPtr processing(camera.map()->GetNode("Scan3dProcessing"));
    // Scan3dProcessing was set before the trigger write and keeps its written value.
    EXPECT_TRUE(processing->GetValue());
}

}  // namespace
