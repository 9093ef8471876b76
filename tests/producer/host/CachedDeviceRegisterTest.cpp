/*
 * Checks the cached register that sits between the host register map and a fake camera. A value is
 * read from the camera only when the copy is stale or a read is forced. A register missing from
 * the camera document holds its default without any traffic. Refused reads and writes fail with
 * the camera's answer, and a lost camera fails even values that are cached. Each test builds a
 * cache over the fixture's register map, usually makes it the value provider of a map register,
 * drives it through the map or directly, and counts camera accesses by address.
 */
#include "host/CachedDeviceRegister.h"

#include "FakeCameraPort.h"
#include "api/GenTLTrace.h"
#include "api/LastError.h"
#include "support/StoredLastError.h"
#include "host/CameraPlanes.h"
#include "host/NivraRegisters.h"
#include "host/RegAccessForwarder.h"
#include "host/RoiHeightRegister.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using test_support::LastError;

using ProducerHost::Internal::CachedDeviceRegister;
using ProducerHost::Internal::RoiHeightRegister;

// Camera addresses of the three registers; they must match the addresses in kDocument so the fake
// camera's per-address counters and words can be checked.
constexpr uint64_t kCameraWidth = 0x30000;
constexpr uint64_t kCameraHeight = 0x30004;
constexpr uint64_t kCameraOffsetX = 0x30008;

// The document names Width, Height and OffsetX only, so OffsetY_pValue serves in the tests below
// as the register the camera lacks.
const std::string kDocument = CameraDocument({
    {"IntReg", "Width_pValue", "0x30000", 4},
    {"IntReg", "Height_pValue", "0x30004", 4},
    {"IntReg", "OffsetX_pValue", "0x30008", 4},
});

// Builds the same pair shape that LastError() returns, so one expectation checks both the code and
// the text.
std::pair<int32_t, std::string> Error(int32_t code, const std::string& text) {
    return {code, text};
}

// Plane switches read by RoiHeightRegister. Both are on by default, and with both planes on the
// host height is half the camera's, as the cases of the height test show (960 gives 480).
struct Planes : ProducerHost::CameraPlanes {
    bool intensity = true;
    bool range = true;
    bool cameraIntensityEnabled() const override { return intensity; }
    bool cameraRangeEnabled() const override { return range; }
};

class CachedDeviceRegisterTest : public testing::Test {
protected:
    // Trace flags are saved and zeroed here and restored in TearDown, so no test leaves tracing
    // changed for the next.
    void SetUp() override {
        savedFlags_ = g_traceFlags;
        g_traceFlags = 0;
        camera_.serveDocument(kDocument);
        camera_.setWord(kCameraWidth, 640);
        camera_.setWord(kCameraHeight, 960);
        camera_.setWord(kCameraOffsetX, 16);
        registers_ = std::make_shared<ProducerHost::NivraRegisters>(
            std::make_shared<ProducerHost::RegAccessForwarder>(camera_.reader(), camera_.writer()));
        // Clears any error left by an earlier test, so LastError() expectations see only this
        // test's errors.
        SetLastError(GC_ERR_SUCCESS);
    }
    void TearDown() override { g_traceFlags = savedFlags_; }

    FakeCameraPort camera_;
    std::shared_ptr<ProducerHost::NivraRegisters> registers_;
    int32_t savedFlags_ = 0;
};

TEST_F(CachedDeviceRegisterTest, ReadsTheCameraOnlyWhenStaleOrForced) {
    // Construction resolves the address from the document and reads the camera once. The 320
    // written afterwards stays unseen while the copy is fresh.
    CachedDeviceRegister<false> width("Width_pValue", registers_, 0);
    EXPECT_TRUE(width.exists());
    EXPECT_EQ(width.cameraAddress(), kCameraWidth);
    EXPECT_EQ(camera_.reads(kCameraWidth), 1);

    camera_.setWord(kCameraWidth, 320);
    EXPECT_EQ(width.get(), 640u);
    EXPECT_EQ(width.get(), 640u);
    EXPECT_EQ(camera_.reads(kCameraWidth), 1);

    // markStale makes the next get read again; get(true) reads even a fresh copy. Reads go from 1
    // to 2 to 3.
    width.markStale();
    EXPECT_EQ(width.get(), 320u);
    EXPECT_EQ(width.get(), 320u);
    EXPECT_EQ(camera_.reads(kCameraWidth), 2);
    EXPECT_EQ(width.get(true), 320u);
    EXPECT_EQ(camera_.reads(kCameraWidth), 3);
}

// The default stands in for a register the camera lacks, never for one it refuses: the
// host read fails with the camera's answer, and the next read asks the camera again. The
// producer's own sums go on with the default.
TEST_F(CachedDeviceRegisterTest, AReadTheCameraRefusesFailsWithItsAnswerAndIsRetried) {
    // Every read of Width now fails, so the cache starts stale and keeps its default of 7 as
    // lastKnown.
    camera_.failReads(kCameraWidth, GC_ERR_NOT_IMPLEMENTED, "the camera answered NOT_IMPLEMENTED (0x8001)");
    CachedDeviceRegister<false> width("Width_pValue", registers_, 7);
    registers_->Width_pValue->setValueProvider(width);
    EXPECT_TRUE(width.stale());
    unsigned int value = 0xEEEEEEEE;
    // The failed get leaves the caller's variable untouched, as the 0xEEEEEEEE sentinel shows.
    EXPECT_FALSE(registers_->Width_pValue->get(value));
    EXPECT_EQ(value, 0xEEEEEEEEu);
    EXPECT_EQ(LastError(), Error(GC_ERR_NOT_IMPLEMENTED, "Failed to read register 0x30000 from device. Error "
                                                         "code=-1003: the camera answered NOT_IMPLEMENTED (0x8001)"));
    EXPECT_TRUE(width.stale());
    EXPECT_EQ(width.lastKnown(), 7u);
    // The read count keeps rising with each stale access; once reads succeed again, one more read
    // (4) refreshes the copy.
    EXPECT_EQ(camera_.reads(kCameraWidth), 3);

    // A code of 0 lifts the read failure.
    camera_.failReads(kCameraWidth, 0);
    EXPECT_TRUE(registers_->Width_pValue->get(value));
    EXPECT_EQ(value, 640u);
    EXPECT_FALSE(width.stale());
    EXPECT_EQ(width.lastKnown(), 640u);
    EXPECT_EQ(camera_.reads(kCameraWidth), 4);
}

// A value the camera gave holds only while the session with it lasts: once the camera is
// lost, the read asks the camera and fails as every access does, while a register the
// camera lacks keeps its stand-in.
TEST_F(CachedDeviceRegisterTest, OnceTheCameraIsLostAValueItGaveIsNoLongerServed) {
    // The predicate captures lost by reference, so flipping it later marks the camera as gone
    // without rebuilding the map.
    bool lost = false;
    auto registers = std::make_shared<ProducerHost::NivraRegisters>(std::make_shared<ProducerHost::RegAccessForwarder>(
        camera_.reader(), camera_.writer(), [&lost] { return lost; }));
    Planes planes;
    CachedDeviceRegister<false> width("Width_pValue", registers, 7);
    RoiHeightRegister<true> height("Height_pValue", registers, 0);
    // OffsetY is absent from the document, so it keeps its default of 11 even after the camera is
    // lost.
    CachedDeviceRegister<false> offsetY("OffsetY_pValue", registers, 11);
    height.setCameraPlanes(&planes);
    registers->Width_pValue->setValueProvider(width);
    registers->Height_pValue->setValueProvider(height);
    registers->OffsetY_pValue->setValueProvider(offsetY);
    unsigned int value = 0;
    EXPECT_TRUE(registers->Width_pValue->get(value));
    EXPECT_EQ(value, 640u);
    EXPECT_TRUE(registers->Height_pValue->get(value));
    EXPECT_EQ(value, 480u);
    // Two reads in all, one per register at construction; the map gets that follow are served from
    // the copies.
    EXPECT_EQ(camera_.reads(kCameraWidth) + camera_.reads(kCameraHeight), 2) << "served from the copies";

    lost = true;
    camera_.failEverything(GC_ERR_NOT_AVAILABLE);
    for (const auto& reg : {registers->Width_pValue, registers->Height_pValue}) {
        // Reset on each pass so the error checked belongs to this get alone.
        SetLastError(GC_ERR_SUCCESS);
        EXPECT_FALSE(reg->get(value)) << std::hex << reg->address();
        EXPECT_EQ(LastError().first, GC_ERR_NOT_AVAILABLE);
    }
    EXPECT_TRUE(registers->OffsetY_pValue->get(value));
    EXPECT_EQ(value, 11u);
}

TEST_F(CachedDeviceRegisterTest, ARegisterTheCameraLacksHoldsItsValueWithoutTraffic) {
    // Snapshot taken before construction. Because OffsetY is absent, neither construction, nor the
    // forced get, nor the set may reach the camera.
    const int before = camera_.accesses();
    CachedDeviceRegister<false> offsetY("OffsetY_pValue", registers_, 11);
    EXPECT_FALSE(offsetY.exists());
    EXPECT_EQ(offsetY.get(true), 11u);
    offsetY.set(5);
    EXPECT_EQ(offsetY.get(), 5u);
    EXPECT_EQ(camera_.accesses(), before);
}

TEST_F(CachedDeviceRegisterTest, AWriteTheCameraRefusesFailsTheHostWriteAndKeepsTheCameraValue) {
    CachedDeviceRegister<false> width("Width_pValue", registers_, 0);
    registers_->Width_pValue->setValueProvider(width);

    // A write the camera accepts reaches the camera word and updates the copy.
    EXPECT_TRUE(registers_->Width_pValue->set(800));
    EXPECT_EQ(camera_.word(kCameraWidth), 800u);
    EXPECT_EQ(width.cachedValue(), 800u);

    // After a refused write the copy keeps 800, and the following map read returns 800 from the
    // copy.
    camera_.failWrites(kCameraWidth, GC_ERR_ACCESS_DENIED);
    EXPECT_FALSE(registers_->Width_pValue->set(1024));
    EXPECT_EQ(LastError(),
              Error(GC_ERR_ACCESS_DENIED, std::string("Failed to write register 0x30000. Error code=-1005")));
    EXPECT_EQ(width.cachedValue(), 800u);
    unsigned int value = 0;
    EXPECT_TRUE(registers_->Width_pValue->get(value));
    EXPECT_EQ(value, 800u);

    // A camera that has gone: the write fails, and the value is read again once it is back.
    camera_.failWrites(kCameraWidth, 0);
    // With every access failing, the write fails and leaves the copy stale. Once the camera
    // answers again, the next get reads the new 808.
    camera_.failEverything(GC_ERR_IO);
    EXPECT_FALSE(registers_->Width_pValue->set(1024));
    EXPECT_TRUE(width.stale());
    camera_.failEverything(0);
    camera_.setWord(kCameraWidth, 808);
    EXPECT_TRUE(registers_->Width_pValue->get(value));
    EXPECT_EQ(value, 808u);
}

// A camera may refuse reads of a register it takes writes of. A write of a watched copy
// (the payload controller watches Width) that the camera never gave a value is offered to
// the camera all the same, and announced; when the camera refuses the write as well, the
// write fails with the camera's answer to the write.
TEST_F(CachedDeviceRegisterTest, AWriteReachesTheCameraWhateverItsReadsGive) {
    // Reads are refused, so the cache starts stale at 7. The write still reaches the camera, is
    // announced once, and sets lastKnown.
    const std::string denied = "the camera answered ACCESS_DENIED (0x8006)";
    camera_.failReads(kCameraWidth, GC_ERR_ACCESS_DENIED, denied);
    CachedDeviceRegister<false> width("Width_pValue", registers_, 7);
    registers_->Width_pValue->setValueProvider(width);
    std::vector<unsigned int> announced;
    const auto subscription =
        registers_->Width_pValue->subscribe([&](const unsigned int& v) { announced.push_back(v); });
    ASSERT_TRUE(width.stale());

    EXPECT_TRUE(registers_->Width_pValue->set(800));
    EXPECT_EQ(camera_.word(kCameraWidth), 800u);
    EXPECT_EQ(announced, std::vector<unsigned int>{800});
    EXPECT_EQ(width.lastKnown(), 800u);

    // Now writes are refused too. The error carries the write's answer, the camera keeps 800, and
    // nothing more is announced.
    camera_.failWrites(kCameraWidth, GC_ERR_ACCESS_DENIED, denied);
    width.markStale();
    EXPECT_FALSE(registers_->Width_pValue->set(1024));
    EXPECT_EQ(LastError(),
              Error(GC_ERR_ACCESS_DENIED, "Failed to write register 0x30000. Error code=-1005: " + denied));
    EXPECT_EQ(camera_.word(kCameraWidth), 800u);
    EXPECT_EQ(announced, std::vector<unsigned int>{800});
    // Drops the callback, which holds a reference to the local vector.
    subscription.unsubscribe();
}

TEST_F(CachedDeviceRegisterTest, AReadOnlyRegisterRefusesEveryWrite) {
    // The true argument selects the read-only variant. Writes are rejected with GC_ERR_ERROR
    // before the camera is touched, so the copies keep 16 and 960 and the write counts stay 0.
    CachedDeviceRegister<true> offsetX("OffsetX_pValue", registers_, 0);
    RoiHeightRegister<true> height("Height_pValue", registers_, 0);
    registers_->OffsetX_pValue->setValueProvider(offsetX);
    registers_->Height_pValue->setValueProvider(height);

    EXPECT_FALSE(registers_->OffsetX_pValue->set(32));
    EXPECT_EQ(LastError(), Error(GC_ERR_ERROR, std::string("Write access to read-only register 0x00030008 "
                                                                   "was rejected.")));
    EXPECT_EQ(offsetX.cachedValue(), 16u);
    EXPECT_FALSE(registers_->Height_pValue->set(32));
    EXPECT_EQ(LastError().first, GC_ERR_ERROR);
    EXPECT_EQ(height.cachedValue(), 960u);
    EXPECT_EQ(camera_.writes(kCameraOffsetX) + camera_.writes(kCameraHeight), 0);
}

// Each case gives the camera height, the host height, the host value written and the camera height
// after the write. With both planes on, the host sees half by integer division: 961 gives 480, and
// writing 240 puts 480 on the camera. With one plane nothing is halved.
TEST_F(CachedDeviceRegisterTest, TheHeightCountsOnePlaneWhileTheCameraStreamsBoth) {
    struct Case {
        const char* what;
        bool intensity, range;
        uint32_t camera, host, written, cameraAfterWrite;
    };
    const Case cases[] = {
        {"both planes", true, true, 960, 480, 480, 960},
        {"both planes, odd camera height", true, true, 961, 480, 240, 480},
        {"intensity only", true, false, 960, 960, 480, 480},
        {"range only", false, true, 960, 960, 480, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        camera_.setWord(kCameraHeight, c.camera);
        Planes planes;
        planes.intensity = c.intensity;
        planes.range = c.range;
        RoiHeightRegister<false> height("Height_pValue", registers_, 0);
        height.setCameraPlanes(&planes);
        EXPECT_EQ(height.get(), c.host);
        // cachedValue holds the camera's figure, not the host's.
        EXPECT_EQ(height.cachedValue(), c.camera);
        height.set(c.written);
        EXPECT_EQ(camera_.word(kCameraHeight), c.cameraAfterWrite);
        EXPECT_EQ(height.get(), c.written);
    }
}

// With both planes on, 0x80000000 would need a camera height of 0x100000000, which overflows 32
// bits. The write is refused with INVALID_PARAMETER, no camera write happens, and the height stays
// 480.
TEST_F(CachedDeviceRegisterTest, AHeightThatCannotBeDoubledIsRefused) {
    Planes planes;
    RoiHeightRegister<false> height("Height_pValue", registers_, 0);
    height.setCameraPlanes(&planes);
    registers_->Height_pValue->setValueProvider(height);
    EXPECT_FALSE(registers_->Height_pValue->set(0x80000000u));
    EXPECT_EQ(LastError().first, GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(camera_.writes(kCameraHeight), 0);
    EXPECT_EQ(height.get(), 480u);
}

}  // namespace
