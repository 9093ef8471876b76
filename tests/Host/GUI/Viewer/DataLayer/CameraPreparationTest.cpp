// What a camera prepares once its device is open, on node maps built in code: the
// invalid-data value with the coordinate selector put back, the warnings of a camera that
// cannot tell it, the recommended-version check, the node callbacks and node-map kinds,
// and a camera that was never opened.
#include "Camera.h"
#include "DepthCameraMap.h"
#include "ErrorQueueCapture.h"
#include "HostSoftwareVersion.h"
#include "LogRowCapture.h"
#include "Host/GUI/VeldoQtApps/VeldoQtWidgets/QStringPrinter.h"
#include "support/QtMessageCapture.h"

#include <GenApi/NodeCallback.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include <cmath>
#include <functional>

namespace {

using data_layer_tests::DepthCameraMap;
using data_layer_tests::DepthCameraSpec;
using data_layer_tests::ErrorQueueCapture;
using data_layer_tests::LogRowCapture;
using testing_support::QtMessageCapture;

// Expected invalid value whenever preparation cannot learn the camera's own value. It is checked
// through expectSameFloat, because NaN never compares equal, not even to itself.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Ending of every warning whose case falls back to NaN. The selector warnings that say "Assuming"
// and the restore failure, which keeps -1.5, do not carry it.
const QString kDefaulting = QStringLiteral(". Defaulting to NaN as invalid depth data value");

// The texts of the captured lines of one type, each as the line's message in the quotes.
QStringList linesOf(const QtMessageCapture& capture, QtMsgType type, const char* function)
{
    // Collects the captured messages of one type in capture order. Each must come from the default
    // category and the given function, and is reduced to the quoted text.
    QStringList lines;
    for (const auto& message : capture.messages()) {
        if (message.type != type) {
            continue;
        }
        EXPECT_EQ(message.category, "default");
        EXPECT_EQ(message.function, function);
        // Only QtWarningMsg and QtCriticalMsg are passed in, so any other type falls to the
        // Critical prefix.
        const QString prefix = type == QtWarningMsg ? QStringLiteral(" Warning: \"") : QStringLiteral(" Critical: \"");
        const QString suffix = QStringLiteral("\" Source: Camera");
        EXPECT_TRUE(message.text.startsWith(prefix) && message.text.endsWith(suffix)) << message.text.toStdString();
        // Example: " Warning: \"abc\" Source: Camera" has an 11-character prefix and a
        // 16-character suffix, so mid(11, size - 27) gives "abc". A text that failed the check
        // above is still cut by the same counts.
        lines << message.text.mid(prefix.size(), message.text.size() - prefix.size() - suffix.size());
    }
    return lines;
}

// NaN expectations check isnan. Any other value must match exactly, so -1.5f has to come through
// unchanged.
void expectSameFloat(float actual, float expected)
{
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << actual;
    } else {
        EXPECT_EQ(actual, expected);
    }
}

// One row of the preparation table. spec shapes the built map, and arrange, when set, changes it
// before preparation. warnings is the exact list of warning texts in order.
struct PreparationCase {
    const char* name;
    DepthCameraSpec spec;
    std::function<void(DepthCameraMap&)> arrange;
    float invalidValue;
    QStringList warnings;
    // The selector's entry afterwards (it starts on CoordinateA); null without a selector.
    const char* selectorAfter;
};

// The name must be one the map built, since the pointer is dereferenced as returned.
GenApi::CNodeBase& nodeOf(DepthCameraMap& camera, const char* name) { return *camera.node(name); }

TEST(CameraPreparation, InvalidValueIsTheZCoordinatesOrNaNWithOneWarningAndTheSelectorGoesBack)
{
    // Returns an arrange step that makes the named node fail. The name is a string literal, so
    // capturing the pointer keeps it valid when the step runs later.
    const auto failing = [](const char* name) {
        return [name](DepthCameraMap& camera) { nodeOf(camera, name).SetFailing(true); };
    };
    // Each spec starts from the full default map and differs in one feature. flagOffReadOnly
    // copies flagOff, so it differs in two.
    DepthCameraSpec noSelector;
    noSelector.selector = false;
    DepthCameraSpec readOnlySelector;
    readOnlySelector.selectorWritable = false;
    DepthCameraSpec noCoordinateC;
    noCoordinateC.coordinateCAvailable = false;
    DepthCameraSpec noFlag;
    noFlag.flag = false;
    DepthCameraSpec flagOff;
    flagOff.flagValue = false;
    DepthCameraSpec flagOffReadOnly = flagOff;
    flagOffReadOnly.flagWritable = false;
    DepthCameraSpec noValue;
    noValue.value = false;

    // A missing selector and a read-only one give this same text.
    const QString noSelectorWarning =
        QStringLiteral("Camera doesn't provide Scan3dCoordinateSelector parameter. Assuming NaN as invalid depth data value");
    // -1.5 is the full map's CoordinateC value. The read-only off flag gives 0.0, the value a
    // fresh Camera starts with, as the unopened test shows. selectorAfter is null when the
    // selector is absent or cannot be read.
    const std::vector<PreparationCase> cases{
        {"every feature there", {}, nullptr, -1.5f, {}, "CoordinateA"},
        {"selector missing", noSelector, nullptr, kNaN, {noSelectorWarning}, nullptr},
        {"selector read-only", readOnlySelector, nullptr, kNaN, {noSelectorWarning}, "CoordinateA"},
        {"selector throwing on write",
         noCoordinateC,
         nullptr,
         kNaN,
         {"Failed to set Scan3dCoordinateSelector value: Entry 'CoordinateC' of node 'Scan3dCoordinateSelector' is "
          "not available." +
          kDefaulting},
         "CoordinateA"},
        {"selector failing",
         {},
         failing("Scan3dCoordinateSelector"),
         kNaN,
         {"Failed to set Scan3dCoordinateSelector value: Reading node 'Scan3dCoordinateSelector' failed." +
          kDefaulting},
         nullptr},
        {"flag missing", noFlag, nullptr, kNaN, {"Scan3dInvalidDataFlag parameter is not readable" + kDefaulting},
         "CoordinateA"},
        {"flag off and writable: set on", flagOff, nullptr, -1.5f, {}, "CoordinateA"},
        {"flag off and read-only: value kept", flagOffReadOnly, nullptr, 0.0f, {}, "CoordinateA"},
        {"flag failing",
         {},
         failing("Scan3dInvalidDataFlag"),
         kNaN,
         {"Failed to get Scan3dInvalidDataFlag value: Reading node 'Scan3dInvalidDataFlag' failed." + kDefaulting},
         "CoordinateA"},
        {"flag off, refusing the write",
         flagOff,
         [](DepthCameraMap& camera) {
             // The flag now reads false and has no setter, so the camera's attempt to switch it on
             // is refused with the "cannot be written" text.
             dynamic_cast<GenApi::CBooleanNode&>(nodeOf(camera, "Scan3dInvalidDataFlag")).SetSource({[] { return false; }, nullptr});
         },
         kNaN,
         {"Failed to set Scan3dInvalidDataFlag parameter: Node 'Scan3dInvalidDataFlag' cannot be written." +
          kDefaulting},
         "CoordinateA"},
        {"value missing", noValue, nullptr, kNaN, {"Scan3dInvalidDataValue parameter is not readable" + kDefaulting},
         "CoordinateA"},
        {"value failing",
         {},
         failing("Scan3dInvalidDataValue"),
         kNaN,
         {"Failed to get Scan3dInvalidDataValue: Reading node 'Scan3dInvalidDataValue' failed." + kDefaulting},
         "CoordinateA"},
        {"selector refusing its restore",
         {},
         [](DepthCameraMap& camera) {
             // Once on CoordinateC the camera offers no other coordinate.
             GenApi::CNodeBase* coordinateA = camera.node("EnumEntry_Scan3dCoordinateSelector_CoordinateA");
             // On every selector change, CoordinateA becomes unavailable. The read on CoordinateC
             // still gives -1.5, but the restore fails and the selector stays on CoordinateC.
             GenApi::Register(camera.node("Scan3dCoordinateSelector"),
                              [coordinateA](GenApi::INode*) { coordinateA->SetAccessMode(GenApi::NA); });
         },
         -1.5f,
         {"Failed to reset Scan3dCoordinateSelector to previous value: Entry 'CoordinateA' of node "
          "'Scan3dCoordinateSelector' is not available.."},
         "CoordinateC"},
    };

    // Each case gets a fresh map and camera, so no invalid value carries over from an earlier
    // case.
    for (const PreparationCase& c : cases) {
        SCOPED_TRACE(c.name);
        DepthCameraMap map(c.spec);
        if (c.arrange) {
            c.arrange(map);
        }
        // The capture starts after arrange, so only the camera's own lines are counted.
        QtMessageCapture capture;
        Camera camera("device");
        // No module or stream map is given, so only the device map is prepared.
        camera.prepareFeatures(map.map(), nullptr, nullptr);

        expectSameFloat(camera.getInvalidValue(), c.invalidValue);
        // The lines name open as their function, even though preparation is called directly here.
        EXPECT_EQ(linesOf(capture, QtWarningMsg, "open"), c.warnings);
        EXPECT_TRUE(linesOf(capture, QtCriticalMsg, "open").isEmpty());
        if (c.selectorAfter) {
            EXPECT_EQ(map.selected(), c.selectorAfter);
        }
    }
}

// Same camera prepared twice: an off, read-only flag keeps the value from the first map rather
// than resetting it.
TEST(CameraPreparation, ReadOnlyFlagThatIsOffLeavesAnEarlierValue)
{
    Camera camera("device");
    DepthCameraMap first;
    camera.prepareFeatures(first.map(), nullptr, nullptr);
    ASSERT_EQ(camera.getInvalidValue(), -1.5f);

    DepthCameraSpec flagOffReadOnly;
    flagOffReadOnly.flagValue = false;
    flagOffReadOnly.flagWritable = false;
    DepthCameraMap second(flagOffReadOnly);
    // A fresh camera in the table gets 0.0 from this same spec. This camera keeps the -1.5 it read
    // before.
    camera.prepareFeatures(second.map(), nullptr, nullptr);
    EXPECT_EQ(camera.getInvalidValue(), -1.5f);
}

TEST(CameraPreparation, FlagThatIsOffAndWritableIsSwitchedOn)
{
    DepthCameraSpec flagOff;
    flagOff.flagValue = false;
    DepthCameraMap map(flagOff);
    Camera camera("device");
    camera.prepareFeatures(map.map(), nullptr, nullptr);
    // Reads the flag through the map, showing the camera wrote it, not just that it reported a
    // value.
    EXPECT_TRUE(map.get<GenApi::CBooleanPtr>("Scan3dInvalidDataFlag")->GetValue());
}

TEST(CameraPreparation, UpdateIsRecommendedOnlyForALaterVersionByItsNumbers)
{
    struct VersionCase {
        const char* recommended;  // null: the camera has none
        bool warned;
    };
    // 4.10.0 is later than 4.7.3 and 4.7.3.0 the same version, though their texts order
    // the other way round.
    const std::vector<VersionCase> cases{
        {"4.7.3", false},  {"4.7.4", true},  {"4.7.3.1", true}, {"4.10.0", true}, {"4.7.3.0", false},
        {"4.7.2", false},  {"4.7", false},   {"5.0", true},     {"beta", false},  {"4.7.3-rc1", false},
        {"", false},       {nullptr, false},
    };
    // The captures span the whole loop and are cleared per case, so each case sees only its own
    // rows and entries.
    LogRowCapture log;
    ErrorQueueCapture errors;
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.recommended ? c.recommended : "no RecommendedHostSoftwareVersion");
        log.clear();
        errors.clear();
        DepthCameraSpec spec;
        spec.recommendedVersion = c.recommended;
        DepthCameraMap map(spec);
        Camera camera("device");
        camera.prepareFeatures(map.map(), nullptr, nullptr);

        // The static check and the camera's queue entry must agree for every case. A missing
        // version is passed as an empty text.
        EXPECT_EQ(HostSoftwareVersion::isUpdateRecommended(c.recommended ? c.recommended : ""), c.warned);
        // The row appears whenever the camera has the node, even when its text is empty, since
        // only a null pointer leaves it out.
        const QStringList expectedRows = c.recommended
                                             ? QStringList{"Information Camera: Transport layer version is 4.7.3."}
                                             : QStringList{};
        EXPECT_EQ(log.rows(), expectedRows);
        const auto& entries = errors.entries();
        ASSERT_EQ(entries.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(entries[0].severity, AsyncErrorQueue::Warning);
            // The whole message is fixed apart from the version inserted into it, and details stay
            // empty.
            EXPECT_EQ(entries[0].message,
                      QStringLiteral("Transport layer version %1 or higher is recommended for operating the camera. "
                                     "Please update the veldo Supplementary Package for nivra to the latest version!")
                          .arg(QLatin1String(c.recommended)));
            EXPECT_TRUE(entries[0].details.isEmpty());
        }
    }
}

// ---- Node callbacks

TEST(CameraCallbacks, RectificationAnnouncesTheRadialDistanceStateOncePerChangeForAllCameras)
{
    DepthCameraMap firstMap;
    DepthCameraMap secondMap;
    Camera first("first");
    Camera second("second");
    // Spies attach before preparation, so an announcement made while registering the callback
    // would be counted.
    QSignalSpy firstSpy(&first, &Camera::useRadialDistances);
    QSignalSpy secondSpy(&second, &Camera::useRadialDistances);
    first.prepareFeatures(firstMap.map(), nullptr, nullptr);
    second.prepareFeatures(secondMap.map(), nullptr, nullptr);
    EXPECT_EQ(firstSpy.count(), 0) << "nothing is announced when the callback is registered";

    const auto rectification = [](DepthCameraMap& map) { return map.get<GenApi::CEnumerationPtr>("Rectification"); };
    // Turning rectification on announces false, meaning radial distances are off. Setting On again
    // changes nothing and announces nothing.
    rectification(firstMap)->FromString("On");
    ASSERT_EQ(firstSpy.count(), 1);
    EXPECT_EQ(firstSpy.at(0).at(0).toBool(), false);
    rectification(firstMap)->FromString("On");
    EXPECT_EQ(firstSpy.count(), 1);

    // The second camera knows that the state is already off.
    rectification(secondMap)->FromString("On");
    // Nothing is announced because the first camera's change already made the remembered state
    // off. That shows the state is common to all cameras.
    EXPECT_EQ(secondSpy.count(), 0);
    rectification(secondMap)->FromString("Off");
    ASSERT_EQ(secondSpy.count(), 1);
    EXPECT_EQ(secondSpy.at(0).at(0).toBool(), true);
    // Only the camera whose map changed announces. The first camera's spy stays at one.
    EXPECT_EQ(firstSpy.count(), 1);
}

TEST(CameraCallbacks, InvalidValueFollowsTheCameraOnlyWhileTheSelectorIsOnCoordinateC)
{
    DepthCameraMap map;
    Camera camera("device");
    camera.prepareFeatures(map.map(), nullptr, nullptr);
    // Preparation moved the selector to CoordinateC for its read and put it back on CoordinateA.
    ASSERT_EQ(map.selected(), "CoordinateA");
    ASSERT_EQ(camera.getInvalidValue(), -1.5f);

    const auto value = map.get<GenApi::CFloatPtr>("Scan3dInvalidDataValue");
    const auto selector = map.get<GenApi::CEnumerationPtr>("Scan3dCoordinateSelector");
    value->SetValue(3.0);  // CoordinateA's
    // Writes to the value and moves to CoordinateB leave the camera's value alone.
    EXPECT_EQ(camera.getInvalidValue(), -1.5f);
    selector->FromString("CoordinateB");
    EXPECT_EQ(camera.getInvalidValue(), -1.5f);

    // Index 2 holds CoordinateC's value, which the callback reads on the move to CoordinateC.
    map.valueAt(2) = -2.0;
    selector->FromString("CoordinateC");
    EXPECT_EQ(camera.getInvalidValue(), -2.0f);
    // While the selector stays on CoordinateC, a write to the value reaches the camera at once.
    value->SetValue(65535.0);
    EXPECT_EQ(camera.getInvalidValue(), 65535.0f);
}

TEST(CameraCallbacks, ThrowingNodeGivesOneCriticalLineAndChangesNothing)
{
    DepthCameraMap map;
    // Registered first, so it runs before the camera's: the camera's read then fails.
    GenApi::CNodeBase* rectificationNode = map.node("Rectification");
    // This callback runs before the camera's and makes Rectification fail. The camera's read then
    // throws, and the camera must catch it.
    GenApi::Register(rectificationNode, [rectificationNode](GenApi::INode*) { rectificationNode->SetFailing(true); });
    Camera camera("device");
    QSignalSpy radial(&camera, &Camera::useRadialDistances);
    camera.prepareFeatures(map.map(), nullptr, nullptr);

    QtMessageCapture capture;
    map.get<GenApi::CEnumerationPtr>("Rectification")->FromString("On");
    EXPECT_EQ(linesOf(capture, QtCriticalMsg, "onRectificationParameterChanged"),
              QStringList{"Exception occurred in rectification node callback"});
    // After the caught exception, no radial-distance state is announced.
    EXPECT_EQ(radial.count(), 0);

    capture.clear();
    // Moving to CoordinateC triggers the callback's read, which now throws. The camera keeps its
    // earlier -1.5.
    map.node("Scan3dInvalidDataValue")->SetFailing(true);
    map.get<GenApi::CEnumerationPtr>("Scan3dCoordinateSelector")->FromString("CoordinateC");
    EXPECT_EQ(linesOf(capture, QtCriticalMsg, "onScan3dInvalidDataValueChanged"),
              QStringList{"Exception occurred in scan3dInvalidDataValueChanged node callback"});
    EXPECT_EQ(camera.getInvalidValue(), -1.5f);
}

// ---- Node-map kinds

TEST(NodeMapKinds, EachMapOfACameraTellsItsKind)
{
    DepthCameraMap device;
    DepthCameraMap module;
    DepthCameraMap stream;
    Camera camera("device");
    // Preparation marks each map with its kind, and any node of a map tells the kind through
    // getNodeMapType.
    camera.prepareFeatures(device.map(), module.map(), stream.map());
    EXPECT_EQ(getNodeMapType(device.node("DepthMin")), Camera::RemoteDevice);
    EXPECT_EQ(getNodeMapType(module.node("DepthMin")), Camera::DeviceModule);
    EXPECT_EQ(getNodeMapType(stream.node("ExposureTime")), Camera::DataStream);
    EXPECT_EQ(getNodeMapType(nullptr), Camera::UnknownNodeMap);

    DepthCameraMap neverMarked;
    // A map that was never marked reads as RemoteDevice.
    EXPECT_EQ(getNodeMapType(neverMarked.node("DepthMax")), Camera::RemoteDevice);
    // Stored numbers outside the known kinds read back as UnknownNodeMap.
    for (int stored : {3, 4, 100, -1}) {
        setNodeMapType(neverMarked.map(), stored);
        EXPECT_EQ(getNodeMapType(neverMarked.node("DepthMax")), Camera::UnknownNodeMap) << stored;
    }

    // Without a Root node the mark cannot be read back, so even DataStream gives UnknownNodeMap.
    GenApi::CNodeMapBuilder withoutRoot;
    withoutRoot.Integer("Width", 640);
    const auto map = withoutRoot.Build();
    setNodeMapType(map.get(), Camera::DataStream);
    EXPECT_EQ(getNodeMapType(map->GetNode("Width")), Camera::UnknownNodeMap);
}

// ---- A camera that was never opened

TEST(UnopenedCamera, AnswersWithoutADeviceAndLogsNothing)
{
    LogRowCapture log;
    ErrorQueueCapture errors;
    QtMessageCapture capture;
    // A name in the same form as a listed camera still opens nothing here. Every getter answers
    // N/A, null, false or 0.0.
    Camera camera("Korvel nivra N1-GEV (NV4711)");
    EXPECT_FALSE(camera.isOpen());
    EXPECT_FALSE(camera.isGrabbing());
    EXPECT_FALSE(camera.isConnected());
    EXPECT_EQ(camera.getDeviceNodeMap(), nullptr);
    EXPECT_EQ(camera.getDeviceModuleNodeMap(), nullptr);
    EXPECT_EQ(camera.getDataStreamNodeMap(), nullptr);
    EXPECT_EQ(camera.getDisplayName(), "N/A");
    EXPECT_EQ(camera.getModelName(), "N/A");
    EXPECT_EQ(camera.getSerialNumber(), "N/A");
    EXPECT_EQ(camera.getIpAddress(), "N/A");
    EXPECT_EQ(camera.getInvalidValue(), 0.0f);
    // close, stopContinuousGrab and generateDiagnosticData are quiet no-ops without a device: no
    // log row, queue entry or Qt message.
    camera.close();
    camera.stopContinuousGrab();
    camera.generateDiagnosticData();
    EXPECT_TRUE(log.rows().isEmpty());
    EXPECT_TRUE(errors.entries().empty());
    EXPECT_TRUE(capture.messages().empty());
}

TEST(UnopenedCamera, FeatureFilesAreRefusedWithTheirOwnMessage)
{
    LogRowCapture log;
    ErrorQueueCapture errors;
    Camera camera("device");
    // Both calls go to the queue as errors and log no rows.
    camera.saveFeatures("settings.vfs");
    camera.loadFeatures("settings.vfs");
    const auto& entries = errors.entries();
    ASSERT_EQ(entries.size(), 2u);
    // Deliveries waiting together come newest first.
    EXPECT_EQ(entries[0].message,
              "Failed to read the camera settings from file settings.vfs.\n\nNothing was written to the camera.");
    EXPECT_EQ(entries[0].details, "Failed to open the file settings.vfs.");
    // Why under the headline, where the box shows it, rather than behind Show Details.
    EXPECT_EQ(entries[1].message, "Failed to save the camera settings to file settings.vfs.\n\nNode map is NULL.");
    EXPECT_EQ(entries[1].details, "");
    // Under the source of the rows of a file saved or loaded.
    EXPECT_EQ(entries[0].source, "File IO");
    EXPECT_EQ(entries[1].source, "File IO");
    EXPECT_TRUE(log.rows().isEmpty());
    // The refused save creates no file.
    EXPECT_FALSE(QFile::exists("settings.vfs"));
}

TEST(UnopenedCamera, OpenWithoutAProducerIsReportedAsAFailedOpen)
{
    LogRowCapture log;
    ErrorQueueCapture errors;
    Camera camera("device");
    // No DataLayer::init ran in this test, so no producer is there. The open fails with one Error
    // entry and no log row.
    EXPECT_FALSE(camera.open());
    EXPECT_FALSE(camera.isOpen());
    const auto& entries = errors.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].severity, AsyncErrorQueue::Error);
    EXPECT_EQ(entries[0].message, "Failed to open the camera.");
    EXPECT_EQ(entries[0].details, "GenTL producer must be initialized first.");
    EXPECT_TRUE(log.rows().isEmpty());
}

}  // namespace
