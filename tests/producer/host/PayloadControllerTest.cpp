// The payload controller over the real register map and forwarder, with an in-process
// camera behind the port functions: what host writes make the camera do, what host reads
// return, the payload it lays out, the intensity scaling it measures, and what is left
// when it goes.
#include "FakeNivraCamera.h"

#include "api/GenTLTrace.h"
#include "api/LastError.h"
#include "host/NivraRegisters.h"
#include "host/PayloadController.h"
#include "host/PixelFormats.h"
#include "host/ProcessingSettings.h"
#include "host/RegAccessForwarder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace ProducerHost;

namespace {

using Access = FakeNivraCamera::Access;

// Looks a register up by name with a linear scan of kNivraRegisterInfo. An unknown name records a
// non-fatal gtest failure and returns address 0, so the test goes on and its later read or write
// fails visibly instead of the test aborting here.
uint64_t hostAddress(const std::string& name) {
    for (const auto& info : kNivraRegisterInfo)
        if (name == info.name)
            return info.address;
    ADD_FAILURE() << "no host register " << name;
    return 0;
}

struct LastError {
    int32_t code;
    std::string text;
};

// Fetches the current last error through CopyLastError into a zero-filled 1024-byte buffer. `size`
// goes in as the buffer's capacity. The text is built from the buffer up to its first zero byte.
LastError lastError() {
    GC_ERROR code = 0;
    char text[1024] = {};
    size_t size = sizeof text;
    CopyLastError(&code, text, &size);
    return {code, text};
}

// The camera a Nivra with component selection, region and Scan3d registers presents.
void addFullCamera(FakeNivraCamera& camera) {
    // Selector 0 with enable 1 is the camera's starting state. Every region node gets value,
    // minimum, maximum and increment. Offset maxima of 0 leave no room to move the region until a
    // test raises them.
    camera.add("ComponentSelector_pValue", 0);
    camera.add("ComponentEnable_pValue", 1);
    camera.add("Width_pValue", 640);
    camera.add("Width_pMin", 64);
    camera.add("Width_pMax", 640);
    camera.add("Width_pInc", 16);
    camera.add("Height_pValue", 960);  // both planes of 480 rows
    camera.add("Height_pMin", 32);
    camera.add("Height_pMax", 960);
    camera.add("Height_pInc", 4);
    camera.add("OffsetX_pValue", 0);
    camera.add("OffsetX_pMin", 0);
    camera.add("OffsetX_pMax", 0);
    camera.add("OffsetX_pInc", 16);
    camera.add("OffsetY_pValue", 0);
    camera.add("OffsetY_pMin", 0);
    camera.add("OffsetY_pMax", 0);
    camera.add("OffsetY_pInc", 4);
    camera.add("WidthMax_pValue", 640);
    camera.add("HeightMax_pValue", 960);
    camera.add("BinningVertical_pValue", 1);
    camera.add("BinningHorizontal_pValue", 1);
    camera.add("GammaCorrection_pValue", 0);
    camera.add("LegacyIntensityScaling_pValue", 0);
    camera.add("Scan3dCoordinateSystemReference_pValue", 0);
    camera.add("SensorWidth_pValue", 640);
    camera.add("SensorHeight_pValue", 480);
    camera.add("WorkingRangeMax_pValue", 10000);
    camera.addFloat("Scan3dPrincipalPointU_pValue", 320.0f);
    camera.addFloat("Scan3dPrincipalPointV_pValue", 240.0f);
    camera.addFloat("Scan3dFocalLength_pValue", 610.0f);
}

// Marks scaling as implemented and gives the fake its two answers: the value it reports with gamma
// on and with gamma off. The controller is expected to measure these, not to read them from the
// pValue node directly.
void addIntensityScaling(FakeNivraCamera& camera, uint32_t gammaOn, uint32_t gammaOff) {
    camera.add("IntensityScaling_pIsImplemented", 1);
    camera.add("IntensityScaling_pValue", 0);
    camera.setIntensityScaling(gammaOn, gammaOff);
}

// Installs a transform selector at `selector` and fills the fake's six transform entries with 10,
// 20, ..., 60. A test can then check which mirror entry came from which index.
void addTransform(FakeNivraCamera& camera, uint32_t selector) {
    camera.add("Scan3dCoordinateTransformSelector_pIsImplemented", 1);
    camera.add("Scan3dCoordinateTransformSelector_pValue", selector);
    camera.addFloat("Scan3dTransformValue_pValue", 0.0f);
    for (uint32_t i = 0; i < 6; ++i)
        camera.setTransform(i, 10.0f * static_cast<float>(i + 1));
}

// Every test builds the chain through open(). The fixture keeps only the register map and
// controller, so tests can reset or replace them.
class PayloadControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The trace tests change these process-wide globals. Saving them here and restoring them
        // in TearDown keeps one test's trace level from leaking into the next.
        savedFlags_ = g_traceFlags;
        savedLevel_ = g_traceLevel;
    }
    void TearDown() override {
        // Dropping the controller before the register map, and both before the trace globals are
        // restored, means any trace written while they are torn down still uses the test's own
        // settings.
        controller.reset();
        registers.reset();
        g_traceFlags = savedFlags_;
        g_traceLevel = savedLevel_;
    }

    void open() {
        // The forwarder turns register accesses into calls on the fake camera's read and write
        // functions. Building the controller already produces camera traffic: gamma measurement
        // and plane setup, as the first test shows. So a camera must be fully populated before
        // open() is called. Calling open() again replaces the previous chain.
        auto forwarder = std::make_shared<RegAccessForwarder>(camera.readFunction(), camera.writeFunction());
        registers = std::make_shared<NivraRegisters>(forwarder);
        controller = std::make_shared<PayloadController>(registers);
    }

    uint32_t read(const std::string& name) {
        uint32_t value = 0;
        // Reads four bytes at the host address into a uint32_t. A failed read becomes a non-fatal
        // expectation and returns 0.
        EXPECT_TRUE(registers->read(hostAddress(name), reinterpret_cast<uint8_t*>(&value), 4)) << name;
        return value;
    }
    float readFloat(const std::string& name) {
        float value = 0;
        // Same four-byte read as read(), with the bytes taken as a float.
        EXPECT_TRUE(registers->read(hostAddress(name), reinterpret_cast<uint8_t*>(&value), 4)) << name;
        return value;
    }
    bool write(const std::string& name, uint32_t value) {
        return registers->write(hostAddress(name), reinterpret_cast<const uint8_t*>(&value), 4);
    }
    bool writeFloat(const std::string& name, float value) {
        return registers->write(hostAddress(name), reinterpret_cast<const uint8_t*>(&value), 4);
    }
    void writeAll(const std::vector<std::pair<std::string, uint32_t>>& writes) {
        // ASSERT inside a void helper only returns from the helper. The calling test still
        // continues, but gtest marks it failed.
        for (const auto& [name, value] : writes)
            ASSERT_TRUE(write(name, value)) << name << " = " << value;
    }

    std::vector<PartDescriptor> parts(const std::shared_ptr<PayloadBuilder>& builder) {
        // Lays one frame into a buffer of exactly requiredSize() bytes. nextPart is called until
        // it hands back an empty result, and each descriptor it fills is collected in order.
        std::vector<uint8_t> buffer(builder->requiredSize());
        builder->begin(buffer.size(), buffer.data());
        std::vector<PartDescriptor> result;
        PartDescriptor part;
        while (!builder->nextPart(&part).empty())
            result.push_back(part);
        return result;
    }

    FakeNivraCamera camera;
    std::shared_ptr<NivraRegisters> registers;
    std::shared_ptr<PayloadController> controller;

private:
    int32_t savedFlags_ = 0;
    int32_t savedLevel_ = 0;
};

// The four camera writes that switch both planes on: select the intensity plane (0) and enable it,
// then select the range plane (1) and enable it.
const std::vector<Access> kBothPlanesOn = {{'W', "ComponentSelector_pValue", 0},
                                           {'W', "ComponentEnable_pValue", 1},
                                           {'W', "ComponentSelector_pValue", 1},
                                           {'W', "ComponentEnable_pValue", 1}};

// ---------------------------------------------------------------------------------------
// Components

TEST_F(PayloadControllerTest, FreshControllerConfiguresBothPlanesAndReportsTheInitialSettings) {
    addFullCamera(camera);
    open();
    // Gamma is measured (here: switched off) before and after the planes are configured.
    EXPECT_EQ(camera.writes(), (std::vector<Access>{{'W', "GammaCorrection_pValue", 0}, kBothPlanesOn[0],
                                                   kBothPlanesOn[1], kBothPlanesOn[2], kBothPlanesOn[3],
                                                   {'W', "GammaCorrection_pValue", 0}}));

    // Per host component: whether it is enabled, its pixel format, and the component ID it reports
    // after the selector is written.
    const struct {
        uint32_t selector;
        uint32_t enabled, pixelFormat, id;
    } components[] = {{0, 1, PixelFormat::Mono16, 1},
                      {1, 1, PixelFormat::Coord3D_ABC32f, 4},
                      {2, 1, PixelFormat::Confidence16, 6}};
    // The selector must still be 0 after construction, even though the controller itself moved the
    // camera's selector to 1 while configuring the planes.
    EXPECT_EQ(read("ComponentSelector_pValue"), 0u);
    for (const auto& c : components) {
        SCOPED_TRACE(c.selector);
        ASSERT_TRUE(write("ComponentSelector_pValue", c.selector));
        EXPECT_EQ(read("ComponentEnable_pValue"), c.enabled);
        EXPECT_EQ(read("PixelFormat_pValue"), c.pixelFormat);
        EXPECT_EQ(read("ComponentIDValue_pValue"), c.id);
    }
    const std::pair<const char*, uint32_t> reads[] = {
        {"ComponentEnable_pIsAvailable", 1},
        {"ComponentSelector_Intensity_pIsAvailable", 1},
        {"ComponentSelector_Range_pIsAvailable", 1},
        {"ComponentSelector_Confidence_pIsAvailable", 1},
        {"Scan3dOutputMode_pValue", Scan3dOutputMode::CalibratedABC_Grid},
        {"Scan3dDistanceUnit_pValue", Scan3dDistanceUnit::Millimeter},
        {"Scan3dCoordinateSelector_pValue", Scan3dCoordinate::C},
        {"GenDCStreamingMode_pValue", 0},
        {"GenDCStreamingStatus_pValue", 0},
        {"TestPayloadFormatMode_pValue", 0},
        {"GammaCorrection_pValue", 1},
    };
    for (const auto& [name, expected] : reads)
        EXPECT_EQ(read(name), expected) << name;
    // The fresh range format is Coord3D_ABC32f, which reports a coordinate scale of exactly 1.0.
    EXPECT_EQ(readFloat("Scan3dCoordinateScale_pValue"), 1.0f);
    EXPECT_TRUE(controller->cameraIntensityEnabled());
    EXPECT_TRUE(controller->cameraRangeEnabled());
}

// The stream channel registers arrive in network byte order; they only inform the trace.
TEST_F(PayloadControllerTest, MultiPartSupportIsReadFromTheStreamChannelRegisters) {
    // Device-category info tracing is switched on so the constructor's multi-part messages reach
    // stderr. TearDown restores the old flags.
    g_traceFlags = TRACE_CAT_DEVICE;
    g_traceLevel = TRACE_LEVEL_INFO;
    const struct {
        uint32_t capability, configuration;
        const char* expected;
        const char* absent;
    } cases[] = {
        {0x00000000, 0x40000000, "Device doesn't support multi-part.", "Disabling mult-part"},
        {0x40000000, 0x00000000, "Device doesn't support multi-part.", "Disabling mult-part"},
        {0x00000040, 0x00000000, "Device supports multi-part.", "Disabling mult-part"},
        {0x00000040, 0x40000000, "Multi-Part streaming format not supported. Disabling mult-part.", "doesn't"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Each case needs a fresh camera, because the stream channel registers are read only while
        // the controller is built in open().
        camera = FakeNivraCamera();
        addFullCamera(camera);
        camera.setStreamChannel(c.capability, c.configuration);
        // Stderr is captured around open() alone, since the multi-part check happens in the
        // constructor. `absent` makes sure the other branch's message was not printed as well.
        testing::internal::CaptureStderr();
        open();
        const std::string trace = testing::internal::GetCapturedStderr();
        EXPECT_NE(trace.find(c.expected), std::string::npos) << trace;
        EXPECT_EQ(trace.find(c.absent), std::string::npos) << trace;
    }
}

TEST_F(PayloadControllerTest, HostComponentsDecideTheCameraPlanes) {
    using Writes = std::vector<std::pair<std::string, uint32_t>>;
    const Writes disableRange = {{"ComponentSelector_pValue", 1}, {"ComponentEnable_pValue", 0}};
    const Writes disableIntensity = {{"ComponentSelector_pValue", 0}, {"ComponentEnable_pValue", 0}};
    const Writes disableConfidence = {{"ComponentSelector_pValue", 2}, {"ComponentEnable_pValue", 0}};
    // Joins several host write lists into one, in order, so a case can disable more than one
    // component.
    auto concat = [](std::initializer_list<Writes> lists) {
        Writes all;
        for (const auto& list : lists)
            all.insert(all.end(), list.begin(), list.end());
        return all;
    };
    const struct {
        const char* what;
        Writes hostWrites;
        std::vector<Access> cameraWrites;
        bool intensityPlane, rangePlane;
    } cases[] = {
        {"confidence still needs intensity", disableIntensity, {}, true, true},
        {"range off", disableRange, {{'W', "ComponentSelector_pValue", 1}, {'W', "ComponentEnable_pValue", 0}},
         true, false},
        {"only confidence", concat({disableIntensity, disableRange}),
         {{'W', "ComponentSelector_pValue", 1}, {'W', "ComponentEnable_pValue", 0}}, true, false},
        {"nothing left: the camera keeps its range plane",
         concat({disableRange, disableIntensity, disableConfidence}),
         {{'W', "ComponentSelector_pValue", 1},
          {'W', "ComponentEnable_pValue", 0},
          {'W', "ComponentSelector_pValue", 0},
          {'W', "ComponentEnable_pValue", 0},
          {'W', "ComponentSelector_pValue", 1},
          {'W', "ComponentEnable_pValue", 1}},
         false, true},
        {"only range", concat({disableIntensity, disableConfidence}),
         {{'W', "ComponentSelector_pValue", 0}, {'W', "ComponentEnable_pValue", 0}}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        camera = FakeNivraCamera();
        addFullCamera(camera);
        open();
        // The log is cleared so only writes caused by this case's host writes are compared, not
        // the construction traffic.
        camera.clearLog();
        writeAll(c.hostWrites);
        EXPECT_EQ(camera.writes(), c.cameraWrites);
        EXPECT_EQ(camera.intensityPlane(), c.intensityPlane);
        EXPECT_EQ(camera.rangePlane(), c.rangePlane);
        EXPECT_EQ(controller->cameraIntensityEnabled(), c.intensityPlane);
        EXPECT_EQ(controller->cameraRangeEnabled(), c.rangePlane);
    }
}

TEST_F(PayloadControllerTest, CameraWithoutComponentSelectionIsNeverAskedAndStreamsBothPlanes) {
    // Only a Width node exists, so the camera has no component selection nodes. The host write
    // must not reach the camera, and the controller reports both planes as streamed.
    camera.add("Width_pValue", 640);
    open();
    writeAll({{"ComponentSelector_pValue", 1}, {"ComponentEnable_pValue", 0}});
    for (const auto& access : camera.writes())
        EXPECT_TRUE(access.name != "ComponentSelector_pValue" && access.name != "ComponentEnable_pValue");
    EXPECT_TRUE(controller->cameraIntensityEnabled());
    EXPECT_TRUE(controller->cameraRangeEnabled());
}

TEST_F(PayloadControllerTest, RefusedCameraComponentWriteCountsThePlaneAsOn) {
    addFullCamera(camera);
    open();
    // With the camera refusing the enable write, the controller keeps treating the range plane as
    // on, so it does not lay out a payload without a plane the camera still sends.
    camera.failWrites("ComponentEnable_pValue");
    writeAll({{"ComponentSelector_pValue", 1}, {"ComponentEnable_pValue", 0}});
    EXPECT_TRUE(controller->cameraRangeEnabled());
}

TEST_F(PayloadControllerTest, PixelFormatAvailabilityFollowsTheSelectedComponent) {
    addFullCamera(camera);
    open();
    // Per selector, which of the four pixel formats is offered. Mono16 is offered for every
    // component; C16 and ABC32f only for range (1); Confidence16 only for confidence (2).
    const struct {
        uint32_t selector;
        uint32_t mono16, c16, abc32f, confidence16;
    } cases[] = {{0, 1, 0, 0, 0}, {1, 1, 1, 1, 0}, {2, 1, 0, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        ASSERT_TRUE(write("ComponentSelector_pValue", c.selector));
        EXPECT_EQ(read("PixelFormat_Mono16_pIsAvailable"), c.mono16);
        EXPECT_EQ(read("PixelFormat_Coord3D_C16_pIsAvailable"), c.c16);
        EXPECT_EQ(read("PixelFormat_Coord3D_ABC32f_pIsAvailable"), c.abc32f);
        EXPECT_EQ(read("PixelFormat_Confidence16_pIsAvailable"), c.confidence16);
    }
}

TEST_F(PayloadControllerTest, RefusedWritesReportWhyAndChangeNothing) {
    addFullCamera(camera);
    open();
    using Writes = std::vector<std::pair<std::string, uint32_t>>;
    // `before` puts the controller in the state the case needs. Cases run in sequence on one
    // controller, so state carries over: the Scan3dOutputMode case leaves range selected with
    // Mono16. That is why Millimeter is then rejected as a distance unit, since Mono16 gives
    // DeviceSpecific.
    const struct {
        Writes before;
        const char* name;
        uint32_t value;
        int32_t code;
        const char* text;
    } cases[] = {
        {{}, "ComponentSelector_pValue", 3, GC_ERR_INVALID_VALUE, "Rejected invalid value '3' for ComponentSelector"},
        {{}, "PixelFormat_pValue", PixelFormat::Coord3D_C16, GC_ERR_INVALID_VALUE,
         "Rejected invalid value '0x11000b8' for PixelFormat"},
        {{}, "ComponentIDValue_pValue", 4, GC_ERR_ERROR,
         "Rejected write access to read-only ComponentIDValue_pValue register"},
        {{}, "PayloadSize_pValue", 0, GC_ERR_ERROR, "Rejected write access to read-only PayloadSize register"},
        {{}, "GenDCStreamingStatus_pValue", 1, GC_ERR_ERROR,
         "Rejected write access to read-only GenDCStreamingStatus_pValue register"},
        {{}, "PixelFormat_Mono16_pIsAvailable", 0, GC_ERR_ERROR,
         "Rejected write access to read-only PixelFormat_Mono16_pIsAvailable register"},
        {{}, "Scan3dCoordinateSelector_CoordinateA_pIsAvailable", 0, GC_ERR_INVALID_VALUE,
         "Tried to write a read-only Scan3dCoordinateSelector's isAvailable register"},
        {{{"ComponentSelector_pValue", 1}, {"PixelFormat_pValue", PixelFormat::Mono16}},
         "Scan3dOutputMode_pValue",
         Scan3dOutputMode::CalibratedABC_Grid,
         GC_ERR_INVALID_VALUE,
         "Rejected invalid value '0x1' for Scan3dOutputMode"},
        {{}, "Scan3dDistanceUnit_pValue", Scan3dDistanceUnit::Millimeter, GC_ERR_INVALID_VALUE,
         "Rejected invalid value '0x0' for Scan3dDistance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(c.before);
        // The value is read before the refused write so the test can show the write left it
        // unchanged.
        const uint32_t before = read(c.name);
        // Clearing the last error first ensures the code and text checked below come from this
        // refused write, not an earlier one.
        SetLastError(GC_ERR_SUCCESS);
        EXPECT_FALSE(write(c.name, c.value));
        const LastError error = lastError();
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.text, c.text);
        EXPECT_EQ(read(c.name), before);
    }
}

// ---------------------------------------------------------------------------------------
// Region and raw camera buffer

TEST_F(PayloadControllerTest, CameraWithoutRegionNodesGivesTheDefaultRegion) {
    // The camera has component nodes but no region nodes. The controller reports a fixed 640x480
    // region with increments of 8 and no offset room. Its camera buffer is 640 × 2 × 480 × 2 =
    // 1,228,800 bytes.
    camera.add("ComponentSelector_pValue", 0);
    camera.add("ComponentEnable_pValue", 1);
    open();
    const std::pair<const char*, uint32_t> reads[] = {
        {"Width_pValue", 640},   {"Width_pMin", 640},   {"Width_pMax", 640},       {"Width_pInc", 8},
        {"Height_pValue", 480},  {"Height_pMin", 480},  {"Height_pMax", 480},      {"Height_pInc", 8},
        {"OffsetX_pValue", 0},   {"OffsetX_pMax", 0},   {"OffsetX_pInc", 8},       {"OffsetY_pValue", 0},
        {"OffsetY_pMax", 0},     {"OffsetY_pInc", 8},   {"WidthMax_pValue", 640},  {"HeightMax_pValue", 480},
    };
    for (const auto& [name, expected] : reads)
        EXPECT_EQ(read(name), expected) << name;
    EXPECT_EQ(controller->getCameraPayloadSize(), 640u * 2 * 480 * 2);
}

TEST_F(PayloadControllerTest, HeightCountsOnePlaneWhileTheCameraStacksBoth) {
    addFullCamera(camera);
    open();
    // The camera's 960 rows hold two stacked 480-row planes, so the host sees 480. Writing 240 on
    // the host becomes 480 on the camera, and the buffer drops to 640 × 2 × 240 × 2 = 614,400
    // bytes.
    EXPECT_EQ(read("Height_pValue"), 480u);
    EXPECT_EQ(read("HeightMax_pValue"), 480u);
    EXPECT_EQ(controller->getCameraPayloadSize(), 640u * 2 * 480 * 2);

    camera.clearLog();
    ASSERT_TRUE(write("Height_pValue", 240));
    EXPECT_EQ(camera.writes(), (std::vector<Access>{{'W', "Height_pValue", 480}}));
    EXPECT_EQ(controller->getCameraPayloadSize(), 640u * 2 * 240 * 2);

    // Only the range plane: the camera's height is one plane's, and the caches read it anew.
    camera.set("Height_pValue", 960);
    // Disabling intensity and confidence leaves the camera with the range plane only. Host height
    // then equals the camera's 960, and the buffer is 640 × 2 × 960 = 1,228,800 bytes with a
    // single plane.
    writeAll({{"ComponentSelector_pValue", 0}, {"ComponentEnable_pValue", 0},
              {"ComponentSelector_pValue", 2}, {"ComponentEnable_pValue", 0}});
    EXPECT_EQ(read("Height_pValue"), 960u);
    EXPECT_EQ(controller->getCameraPayloadSize(), 640u * 2 * 960);
}

TEST_F(PayloadControllerTest, RegionChangesRereadOnlyTheLimitsTheyMove) {
    addFullCamera(camera);
    open();
    // Reading first fills the controller's caches. Changing the camera's limits afterwards shows
    // which caches a later write refreshes.
    read("OffsetX_pMax");
    read("Width_pMax");
    camera.set("OffsetX_pMax", 320);
    camera.set("Width_pMax", 320);
    camera.clearLog();

    // A width change re-reads the X offset limit, which depends on the width, but leaves
    // Width_pMax cached: the camera is never asked for it.
    ASSERT_TRUE(write("Width_pValue", 320));
    EXPECT_EQ(camera.writes(), (std::vector<Access>{{'W', "Width_pValue", 320}}));
    EXPECT_EQ(read("OffsetX_pMax"), 320u);
    EXPECT_EQ(read("Width_pMax"), 640u);  // still the cached value
    EXPECT_EQ(camera.readsOf("Width_pMax"), 0u);

    // Binning changes the whole region: everything is read anew.
    ASSERT_TRUE(write("BinningHorizontal_pValue", 2));
    EXPECT_EQ(read("Width_pMax"), 320u);
}

TEST_F(PayloadControllerTest, CameraBufferSizeIsCappedInsteadOfWrapping) {
    addFullCamera(camera);
    camera.set("Width_pValue", 0x10000);
    camera.set("Height_pValue", 0x10000);  // 2^16 * 2 * 2^15 * 2 = 2^33 bytes
    open();
    // The camera buffer size, computed in more than 32 bits, is clamped to the largest uint32_t
    // rather than wrapping to a small value.
    EXPECT_EQ(controller->getCameraPayloadSize(), std::numeric_limits<uint32_t>::max());
    // The consumer's payload size does not fit either: its read fails instead of wrapping.
    uint32_t size = 0;
    EXPECT_FALSE(registers->read(hostAddress("PayloadSize_pValue"), reinterpret_cast<uint8_t*>(&size), 4));
}

// ---------------------------------------------------------------------------------------
// Scan3d

TEST_F(PayloadControllerTest, RangePixelFormatCascadesThroughTheScan3dSettings) {
    addFullCamera(camera);
    open();
    // Per range pixel format: output mode, distance unit, selected coordinate, scale, and whether
    // coordinate A is offered. 0.15259022 equals 10000 / 65535 to float precision; 10000 is the
    // camera's WorkingRangeMax. Only ABC32f is calibrated in millimetres with scale 1 and offers
    // coordinate A.
    const struct {
        uint32_t pixelFormat;
        uint32_t mode, unit, coordinate;
        float scale;
        uint32_t coordinateAAvailable;
    } cases[] = {
        {PixelFormat::Coord3D_C16, Scan3dOutputMode::CalibratedC, Scan3dDistanceUnit::DeviceSpecific,
         Scan3dCoordinate::C, 0.15259022f, 0},
        {PixelFormat::Coord3D_ABC32f, Scan3dOutputMode::CalibratedABC_Grid, Scan3dDistanceUnit::Millimeter,
         Scan3dCoordinate::C, 1.0f, 1},
        {PixelFormat::Mono16, Scan3dOutputMode::CalibratedC, Scan3dDistanceUnit::DeviceSpecific, Scan3dCoordinate::C,
         0.15259022f, 0},
    };
    // The range component is selected once. Each case then only changes its pixel format, so the
    // Scan3d values come purely from the cascade.
    ASSERT_TRUE(write("ComponentSelector_pValue", Component::Range));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixelFormat);
        ASSERT_TRUE(write("PixelFormat_pValue", c.pixelFormat));
        EXPECT_EQ(read("Scan3dOutputMode_pValue"), c.mode);
        EXPECT_EQ(read("Scan3dDistanceUnit_pValue"), c.unit);
        EXPECT_EQ(read("Scan3dCoordinateSelector_pValue"), c.coordinate);
        EXPECT_EQ(readFloat("Scan3dCoordinateScale_pValue"), c.scale);
        EXPECT_EQ(read("Scan3dCoordinateSelector_CoordinateA_pIsAvailable"), c.coordinateAAvailable);
        EXPECT_EQ(read("Scan3dOutputMode_UncalibratedC_pIsAvailable"), 0u);
    }
}

TEST_F(PayloadControllerTest, AxisLimitsFallBackToDefaultsWhenTheCameraCannotBeRead) {
    addFullCamera(camera);
    // Every camera value the axis limits could come from fails to read, so the limits must come
    // from the controller's fallbacks.
    for (const char* name : {"Scan3dPrincipalPointU_pValue", "Scan3dPrincipalPointV_pValue", "Scan3dFocalLength_pValue",
                             "SensorWidth_pValue", "SensorHeight_pValue", "WorkingRangeMax_pValue"})
        camera.failReads(name);
    open();
    // With ABC32f, A spans ±5245.9014 and B ±3934.4263: these are 10000 × 320 / 610 and 10000 ×
    // 240 / 610. C spans 0 to 10000. With C16, C spans the full 0 to 65535 code range.
    const struct {
        uint32_t rangeFormat, coordinate;
        float min, max;
    } cases[] = {
        {PixelFormat::Coord3D_ABC32f, Scan3dCoordinate::A, -5245.9014f, 5245.9014f},
        {PixelFormat::Coord3D_ABC32f, Scan3dCoordinate::B, -3934.4263f, 3934.4263f},
        {PixelFormat::Coord3D_ABC32f, Scan3dCoordinate::C, 0.0f, 10000.0f},
        {PixelFormat::Coord3D_C16, Scan3dCoordinate::C, 0.0f, 65535.0f},
    };
    ASSERT_TRUE(write("ComponentSelector_pValue", Component::Range));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coordinate);
        ASSERT_TRUE(write("PixelFormat_pValue", c.rangeFormat));
        ASSERT_TRUE(write("Scan3dCoordinateSelector_pValue", c.coordinate));
        EXPECT_FLOAT_EQ(readFloat("Scan3dAxisMin_pValue"), c.min);
        EXPECT_FLOAT_EQ(readFloat("Scan3dAxisMax_pValue"), c.max);
    }
}

TEST_F(PayloadControllerTest, InvalidDataValueIsKeptPerCoordinate) {
    addFullCamera(camera);
    open();
    // Writing under coordinate A and switching to B must not carry 5.0 over. The controller
    // answers 0 for B and for coordinate index 7, which has no entry.
    ASSERT_TRUE(write("Scan3dCoordinateSelector_pValue", Scan3dCoordinate::A));
    ASSERT_TRUE(writeFloat("Scan3dInvalidDataValue_pValue", 5.0f));
    ASSERT_TRUE(write("Scan3dCoordinateSelector_pValue", Scan3dCoordinate::B));
    EXPECT_EQ(readFloat("Scan3dInvalidDataValue_pValue"), 0.0f);
    EXPECT_EQ(controller->getScan3dInvalidDataValue(Scan3dCoordinate::A), 5.0f);
    EXPECT_EQ(controller->getScan3dInvalidDataValue(7), 0.0f);
}

TEST_F(PayloadControllerTest, TransformMirrorFollowsTheCamera) {
    addFullCamera(camera);
    // Selector 2 and a non-zero coordinate system reference are set up before open(), so the
    // mirror is filled at construction.
    addTransform(camera, 2);
    camera.set("Scan3dCoordinateSystemReference_pValue", 1);
    open();
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(controller->getScan3dTransformValue(i), 10.0f * static_cast<float>(i + 1)) << i;
    // After reading all six entries, the controller puts the camera's selector back to 2, where it
    // found it.
    EXPECT_EQ(camera.value("Scan3dCoordinateTransformSelector_pValue"), 2u);
    EXPECT_TRUE(controller->coordinateSystemTransformed());

    // A value written under a selector goes into that mirror entry. A reference of 0 makes the
    // controller report the coordinate system as untransformed.
    ASSERT_TRUE(write("Scan3dCoordinateTransformSelector_pValue", Scan3dTransform::TranslationX));
    ASSERT_TRUE(writeFloat("Scan3dTransformValue_pValue", 9.5f));
    EXPECT_EQ(controller->getScan3dTransformValue(Scan3dTransform::TranslationX), 9.5f);
    ASSERT_TRUE(write("Scan3dCoordinateSystemReference_pValue", 0));
    EXPECT_FALSE(controller->coordinateSystemTransformed());
}

TEST_F(PayloadControllerTest, TransformValueUnderASelectorTheMirrorLacksSucceedsAndLeavesTheMirror) {
    addFullCamera(camera);
    addTransform(camera, 0);
    open();
    // Selector 7 lies past the six mirrored entries, yet the camera accepts it.
    ASSERT_TRUE(write("Scan3dCoordinateTransformSelector_pValue", 7));
    // The camera has taken the value: the consumer is told so, and no mirror entry changes.
    SetLastError(GC_ERR_SUCCESS);
    EXPECT_TRUE(writeFloat("Scan3dTransformValue_pValue", 1.0f));
    EXPECT_EQ(lastError().code, GC_ERR_SUCCESS);
    EXPECT_EQ(camera.floatValue("Scan3dTransformValue_pValue"), 1.0f);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(controller->getScan3dTransformValue(i), camera.transform(i)) << i;
}

TEST_F(PayloadControllerTest, TransformEntryIsNotTakenUnderAnotherSelector) {
    addFullCamera(camera);
    addTransform(camera, 0);
    // The camera refuses every selector change: it stays on RotationX throughout.
    camera.failWrites("Scan3dCoordinateTransformSelector_pValue");
    open();
    // Even RotationX, which the camera is already on, stays 0. When the selector write is refused,
    // no entry is taken from the camera.
    EXPECT_EQ(controller->getScan3dTransformValue(Scan3dTransform::RotationX), 0.0f);
    for (uint32_t i = 1; i < 6; ++i)
        EXPECT_EQ(controller->getScan3dTransformValue(i), 0.0f) << i;
}

TEST_F(PayloadControllerTest, CameraWithoutTransformSelectorGivesTheZeroTransform) {
    addFullCamera(camera);
    // The implemented flag is 0, so the mirror is never filled. Every index reads as 0, including
    // 6, which has no entry.
    camera.add("Scan3dCoordinateTransformSelector_pIsImplemented", 0);
    open();
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(controller->getScan3dTransformValue(i), 0.0f);
    EXPECT_EQ(controller->getScan3dTransformValue(6), 0.0f);
}

// ---------------------------------------------------------------------------------------
// Payload

TEST_F(PayloadControllerTest, PartsFollowTheEnabledComponentsInRangeIntensityConfidenceOrder) {
    addFullCamera(camera);
    open();
    // With all three components on, the layout is multi-part. Range comes first (ID 4, ABC32f),
    // then intensity (ID 1, Mono16), then confidence (ID 6, Confidence16), all 640x480.
    auto builder = controller->getPayloadBuilder();
    EXPECT_EQ(builder->format(), PayloadFormat::MultiPart);
    auto all = parts(builder);
    ASSERT_EQ(all.size(), 3u);
    const uint64_t ids[] = {4, 1, 6};
    const uint32_t formats[] = {PixelFormat::Coord3D_ABC32f, PixelFormat::Mono16, PixelFormat::Confidence16};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(all[i].componentId, ids[i]);
        EXPECT_EQ(all[i].pixelFormat, formats[i]);
        EXPECT_EQ(all[i].width, 640u);
        EXPECT_EQ(all[i].height, 480u);
    }

    // Disabling intensity replaces the builder, but the one already handed out keeps three parts.
    // The new one has range then confidence.
    writeAll({{"ComponentSelector_pValue", 0}, {"ComponentEnable_pValue", 0}});
    auto next = controller->getPayloadBuilder();
    // The one handed out keeps its layout for the frame in progress.
    EXPECT_NE(next, builder);
    EXPECT_EQ(parts(builder).size(), 3u);
    auto two = parts(next);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].componentId, 4u);
    EXPECT_EQ(two[1].componentId, 6u);
}

TEST_F(PayloadControllerTest, PayloadFormatAndGenDCRegistersFollowTheModes) {
    addFullCamera(camera);
    open();
    // 640 × 480 pixels at 12 + 2 + 2 bytes for the range, intensity and confidence parts:
    // 4,915,200 bytes. GenDC adds a 416-byte descriptor, giving 4,915,616, and exposes a 24-byte
    // flow mapping table.
    const uint32_t data = 640 * 480 * (12 + 2 + 2);
    using Writes = std::vector<std::pair<std::string, uint32_t>>;
    const struct {
        const char* what;
        Writes writes;
        uint32_t status, payloadSize, descriptorLength, tableLength;
    } cases[] = {
        {"multi-part", {}, 0, data, 0, 0},
        {"test mode GenDC", {{"TestPayloadFormatMode_pValue", 2}}, 1, data + 416, 416, 24},
        {"test mode multi-part wins over streaming",
         {{"GenDCStreamingMode_pValue", 1}, {"TestPayloadFormatMode_pValue", 1}}, 0, data, 0, 0},
        {"streaming mode Automatic", {{"GenDCStreamingMode_pValue", 2}, {"TestPayloadFormatMode_pValue", 0}}, 1,
         data + 416, 416, 24},
        {"out-of-range test mode is ignored", {{"TestPayloadFormatMode_pValue", 3}}, 1, data + 416, 416, 24},
        {"streaming off", {{"GenDCStreamingMode_pValue", 0}}, 0, data, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(c.writes);
        EXPECT_EQ(read("GenDCStreamingStatus_pValue"), c.status);
        EXPECT_EQ(read("GenDCDescriptor_pIsAvailable"), c.status);
        EXPECT_EQ(read("GenDCFlowMappingTable_pIsAvailable"), c.status);
        EXPECT_EQ(read("PayloadSize_pValue"), c.payloadSize);
        EXPECT_EQ(controller->isGenDCActive(), c.status == 1);
        EXPECT_EQ(read("GenDCDescriptor_pLength"), c.descriptorLength);
        EXPECT_EQ(read("GenDCFlowMappingTable_pLength"), c.tableLength);
        if (c.status == 1) {
            uint8_t table[24];
            // Only when GenDC is active is the table read and compared, first against the expected
            // head bytes.
            ASSERT_TRUE(registers->read(hostAddress("GenDCFlowMappingTable"), table, sizeof table));
            const uint8_t head[16] = {0x00, 0x70, 0, 0, 24, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
            EXPECT_EQ(std::memcmp(table, head, sizeof head), 0);
            // The last 8 bytes hold the flow size, read in host byte order, and must equal the
            // reported payload size.
            uint64_t flowSize = 0;
            std::memcpy(&flowSize, table + 16, 8);
            EXPECT_EQ(flowSize, c.payloadSize);
            EXPECT_EQ(controller->getPayloadBuilder()->format(), PayloadFormat::GenDC);
        }
    }
    EXPECT_EQ(read("TestPayloadFormatMode_pValue"), 0u);
}

TEST_F(PayloadControllerTest, RewritingAModeWithItsValueKeepsTheBuilder) {
    addFullCamera(camera);
    open();
    // The builder is taken after streaming mode 1. Neither the repeated 1, the change to 2, nor
    // writing test mode 0 replaces it.
    ASSERT_TRUE(write("GenDCStreamingMode_pValue", 1));
    const auto builder = controller->getPayloadBuilder();
    writeAll({{"GenDCStreamingMode_pValue", 1}, {"GenDCStreamingMode_pValue", 2}, {"TestPayloadFormatMode_pValue", 0}});
    EXPECT_EQ(controller->getPayloadBuilder(), builder);
}

// ---------------------------------------------------------------------------------------
// Gamma and intensity scaling

TEST_F(PayloadControllerTest, IntensityScalingIsMeasuredForBothCameraGammaSettings) {
    addFullCamera(camera);
    addIntensityScaling(camera, 40, 24);
    open();
    // One measurement switches gamma on, reads the scaling, switches gamma off and reads again.
    // Construction runs it twice, before and after the planes are configured.
    const std::vector<Access> measurement = {{'W', "GammaCorrection_pValue", 1},
                                             {'R', "IntensityScaling_pValue", 40},
                                             {'W', "GammaCorrection_pValue", 0},
                                             {'R', "IntensityScaling_pValue", 24}};
    std::vector<Access> gammaTraffic;
    for (const auto& a : camera.log())
        if (a.name == "GammaCorrection_pValue" || a.name == "IntensityScaling_pValue")
            gammaTraffic.push_back(a);
    std::vector<Access> twice = measurement;
    twice.insert(twice.end(), measurement.begin(), measurement.end());
    EXPECT_EQ(gammaTraffic, twice);

    // The host starts with gamma on, so it reports the gamma-on value of 40.
    EXPECT_EQ(controller->getIntensityScaling(), 40u);
    camera.clearLog();
    // Switching host gamma off only selects the cached 24. The empty log shows the camera is not
    // touched.
    ASSERT_TRUE(write("GammaCorrection_pValue", 0));
    EXPECT_EQ(controller->getIntensityScaling(), 24u);
    EXPECT_FALSE(controller->isGammaCorrectionEnabled());
    EXPECT_TRUE(camera.log().empty());

    // A new legacy scaling repeats the measurement; the same value again does not.
    camera.setIntensityScaling(50, 30);
    // The legacy value changes from 0 to 1, so the measurement is repeated and finds 30 with gamma
    // off. Writing 1 again is only passed through to the camera.
    ASSERT_TRUE(write("LegacyIntensityScaling_pValue", 1));
    EXPECT_EQ(controller->getIntensityScaling(), 30u);
    camera.clearLog();
    ASSERT_TRUE(write("LegacyIntensityScaling_pValue", 1));
    EXPECT_EQ(camera.writes(), (std::vector<Access>{{'W', "LegacyIntensityScaling_pValue", 1}}));
}

TEST_F(PayloadControllerTest, FailedOrZeroScalingKeepsTheLastGoodValue) {
    // Error-level device tracing is enough to capture the "Keeping intensity scaling" messages.
    g_traceFlags = TRACE_CAT_DEVICE;
    g_traceLevel = TRACE_LEVEL_ERROR;
    const struct {
        const char* what;
        void (*fault)(FakeNivraCamera&);
        const char* trace;
    } cases[] = {
        {"read fails", [](FakeNivraCamera& c) { c.failReads("IntensityScaling_pValue"); },
         "Failed to read intensity scaling value. Keeping intensity scaling 40 for gamma on."},
        {"camera reports 0", [](FakeNivraCamera& c) { c.setIntensityScaling(0, 0); },
         "Failed to read intensity scaling value. Keeping intensity scaling 40 for gamma on."},
        {"gamma write refused", [](FakeNivraCamera& c) { c.failWrites("GammaCorrection_pValue"); },
         "Failed to write GammaCorrection register. Keeping intensity scaling 40 for gamma on."},
    };
    // Each case faults a freshly opened camera, then changes the legacy scaling to force a new
    // measurement. The failed read, the reported 0 and the refused gamma write all leave 40 in
    // place. The cached gamma-off value of 24 is still reachable afterwards.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        camera = FakeNivraCamera();
        addFullCamera(camera);
        addIntensityScaling(camera, 40, 24);
        open();
        c.fault(camera);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(write("LegacyIntensityScaling_pValue", 5));
        const std::string trace = testing::internal::GetCapturedStderr();
        EXPECT_NE(trace.find(c.trace), std::string::npos) << trace;
        EXPECT_EQ(controller->getIntensityScaling(), 40u);
        ASSERT_TRUE(write("GammaCorrection_pValue", 0));
        EXPECT_EQ(controller->getIntensityScaling(), 24u);
        // Gamma is switched back on so the case ends in the state it started in.
        ASSERT_TRUE(write("GammaCorrection_pValue", 1));
    }
}

TEST_F(PayloadControllerTest, CameraWithoutScalingGetsTheDefaultAndGammaOff) {
    const struct {
        const char* what;
        bool hasNode;
        uint32_t implemented;
    } cases[] = {{"no node", false, 0}, {"reports 0", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        camera = FakeNivraCamera();
        addFullCamera(camera);
        camera.set("GammaCorrection_pValue", 1);
        if (c.hasNode)
            camera.add("IntensityScaling_pIsImplemented", c.implemented);
        open();
        size_t gammaWrites = 0;
        for (const auto& a : camera.writes())
            if (a.name == "GammaCorrection_pValue") {
                EXPECT_EQ(a.value, 0u);
                ++gammaWrites;
            }
        EXPECT_EQ(gammaWrites, 2u);
        EXPECT_EQ(controller->getIntensityScaling(), 32u);
        ASSERT_TRUE(write("GammaCorrection_pValue", 0));
        EXPECT_EQ(controller->getIntensityScaling(), 32u);
    }
}

// The grab thread divides by the scaling while the consumer has it measured again: it must
// only ever see measured values.
TEST_F(PayloadControllerTest, GrabThreadSeesOnlyMeasuredScalingsWhileMeasuring) {
    addFullCamera(camera);
    addIntensityScaling(camera, 40, 24);
    open();
    std::atomic<bool> done{false};
    std::atomic<uint32_t> unexpected{0};
    // The grab thread polls the scaling with no synchronisation of its own. Any value other than
    // the two the fake reports shows a half-finished measurement was seen.
    std::thread grab([&] {
        while (!done.load()) {
            const uint32_t scaling = controller->getIntensityScaling();
            if (scaling != 40 && scaling != 24)
                unexpected.store(scaling);
        }
    });
    // 200 rounds alternate the legacy value, forcing re-measurement each time, and the gamma
    // state. The fake keeps answering 40 and 24 throughout.
    for (uint32_t i = 1; i <= 200; ++i) {
        ASSERT_TRUE(write("LegacyIntensityScaling_pValue", i));
        ASSERT_TRUE(write("GammaCorrection_pValue", i % 2));
    }
    done.store(true);
    grab.join();
    EXPECT_EQ(unexpected.load(), 0u);
}

// Frames are laid out on the grab thread while the consumer changes the region and the
// components: every builder it gets is complete and consistent, and it never reaches the
// camera (which, like the port behind it, is the consumer thread's alone here).
TEST_F(PayloadControllerTest, GrabThreadTakesConfiguredBuildersWhileTheConsumerChangesThem) {
    addFullCamera(camera);
    open();
    std::atomic<bool> done{false};
    std::atomic<int> inconsistent{0};
    // Each builder the grab thread takes must yield at least one part, with every part sharing the
    // first part's width. A mix would mean it saw a layout while it was being changed.
    std::thread grab([&] {
        std::vector<uint8_t> buffer;
        while (!done.load()) {
            const auto builder = controller->getPayloadBuilder();
            buffer.resize(builder->requiredSize());
            builder->begin(buffer.size(), buffer.data());
            PartDescriptor part;
            uint32_t width = 0;
            size_t count = 0;
            while (!builder->nextPart(&part).empty()) {
                if (count++ > 0 && part.width != width)
                    ++inconsistent;
                width = part.width;
            }
            if (count == 0)
                ++inconsistent;
        }
    });
    // The consumer alternates the width between 320 and 640 and toggles the intensity component
    // 100 times.
    for (uint32_t i = 0; i < 100; ++i) {
        ASSERT_TRUE(write("Width_pValue", i % 2 ? 320 : 640));
        writeAll({{"ComponentSelector_pValue", 0}, {"ComponentEnable_pValue", i % 2}});
    }
    done.store(true);
    grab.join();
    EXPECT_EQ(inconsistent.load(), 0);
}

TEST_F(PayloadControllerTest, ProcessingSeesTheControllerThroughItsSettings) {
    addFullCamera(camera);
    addIntensityScaling(camera, 40, 24);
    addTransform(camera, 0);
    open();
    // Confidence is disabled and gamma switched off. The camera's intensity plane stays on
    // regardless, and the scaling is the measured gamma-off value of 24.
    writeAll({{"ComponentSelector_pValue", 2}, {"ComponentEnable_pValue", 0}, {"GammaCorrection_pValue", 0}});
    const auto settings = processingSettingsOf(controller);
    EXPECT_TRUE(settings->isComponentEnabled(Component::Range));
    EXPECT_FALSE(settings->isComponentEnabled(Component::Confidence));
    EXPECT_TRUE(settings->cameraIntensityEnabled());
    EXPECT_TRUE(settings->cameraRangeEnabled());
    // 60 is the sixth value addTransform wrote, at index 5.
    EXPECT_EQ(settings->getScan3dTransformValue(Scan3dTransform::TranslationZ), 60.0f);
    EXPECT_FALSE(settings->gammaCorrection());
    EXPECT_EQ(settings->intensityScaling(), 24u);
    // The settings hand out the same builder object as the controller, not a copy of it.
    EXPECT_EQ(settings->getPayloadBuilder(), controller->getPayloadBuilder());
}

// ---------------------------------------------------------------------------------------
// Lifetime

TEST_F(PayloadControllerTest, ClosedControllerLeavesNothingThatCallsIntoIt) {
    addFullCamera(camera);
    addIntensityScaling(camera, 40, 24);
    addTransform(camera, 0);
    open();
    // A weak pointer shows the fixture held the last reference, so the controller is really
    // destroyed here.
    std::weak_ptr<PayloadController> gone = controller;
    controller.reset();
    ASSERT_TRUE(gone.expired());

    // Watched registers still reach the camera, and nobody is notified.
    camera.clearLog();
    // Registers the controller watched pass through to the camera after it is gone. Five integer
    // writes plus one float write make the six camera writes counted below.
    const std::pair<const char*, uint32_t> watched[] = {
        {"BinningVertical_pValue", 2},          {"BinningHorizontal_pValue", 2},
        {"LegacyIntensityScaling_pValue", 3},   {"Scan3dCoordinateTransformSelector_pValue", 4},
        {"Scan3dCoordinateSystemReference_pValue", 1},
    };
    for (const auto& [name, value] : watched) {
        EXPECT_TRUE(write(name, value)) << name;
        EXPECT_EQ(camera.value(name), value) << name;
    }
    EXPECT_TRUE(writeFloat("Scan3dTransformValue_pValue", 2.5f));
    EXPECT_EQ(camera.writes().size(), 6u);

    // Registers the controller served now fail, instead of reading freed state.
    uint32_t value = 0;
    // Each register the controller answered itself now fails for both read and write.
    for (const char* name : {"ComponentSelector_pValue", "ComponentEnable_pValue", "Width_pValue", "Height_pValue",
                             "PayloadSize_pValue", "GammaCorrection_pValue", "GenDCDescriptor_pLength"}) {
        EXPECT_FALSE(registers->read(hostAddress(name), reinterpret_cast<uint8_t*>(&value), 4)) << name;
        EXPECT_FALSE(write(name, 1)) << name;
    }
    uint8_t descriptor[416];
    // The full 416-byte descriptor read fails as well.
    EXPECT_FALSE(registers->read(hostAddress("GenDCDescriptor"), descriptor, sizeof descriptor));
}

}  // namespace
