// The host-side model of what the producer delivers for one opened Nivra camera.
//
// The consumer chooses, through host registers, which output components it wants
// (intensity, range, confidence), their pixel formats, the Scan3d settings and the payload
// format (multi-part or GenDC). The camera itself knows only two planes, intensity and
// range. The controller answers those host registers from its own state (they never reach
// the camera), keeps the camera's planes in step with the host components, watches the
// camera-forwarded registers that change the output (region, binning, transform,
// coordinate reference, legacy intensity scaling), and owns the PayloadBuilder that lays
// out every delivered frame.
//
// Threads: the register handlers run on the consumer's port-call thread. The grab thread
// reads the component, Scan3d, transform and gamma state through the accessors below
// without a lock (each value is a single atomic word); only the hand-over of the payload
// builder takes the controller's mutex. A builder once handed out is never changed again:
// a new configuration is a new builder, so a frame in progress keeps the layout it began
// with.
//
// Lifetime: the controller points registers of the map at itself (value providers and
// subscriptions). Its destructor takes every one of them back, so the map may outlive it.
#pragma once

#include "host/CameraPlanes.h"
#include "host/NivraRegisters.h"
#include "host/PayloadBuilder.h"
#include "host/PixelFormats.h"
#include "observable/Subject.h"
#include "register_layer/ValueProviders.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ProducerHost {

// Host component numbers of the ComponentSelector feature.
namespace Component {
constexpr uint32_t Intensity = 0;
constexpr uint32_t Range = 1;
constexpr uint32_t Confidence = 2;
constexpr uint32_t Count = 3;
}  // namespace Component

// The camera's own ComponentSelector values: the two planes it can stream.
namespace CameraComponent {
constexpr uint32_t Intensity = 0;
constexpr uint32_t Range = 1;
}  // namespace CameraComponent

namespace Scan3dOutputMode {
constexpr uint32_t UncalibratedC = 0;
constexpr uint32_t CalibratedABC_Grid = 1;
constexpr uint32_t CalibratedC = 5;
}  // namespace Scan3dOutputMode

namespace Scan3dDistanceUnit {
constexpr uint32_t Millimeter = 0;
constexpr uint32_t DeviceSpecific = 3;
}  // namespace Scan3dDistanceUnit

namespace Scan3dCoordinate {
constexpr uint32_t A = 0;
constexpr uint32_t B = 1;
constexpr uint32_t C = 2;
constexpr uint32_t Count = 3;
}  // namespace Scan3dCoordinate

// Scan3dCoordinateTransformSelector: three rotations in degrees, then three translations.
namespace Scan3dTransform {
constexpr uint32_t RotationX = 0;
constexpr uint32_t RotationY = 1;
constexpr uint32_t RotationZ = 2;
constexpr uint32_t TranslationX = 3;
constexpr uint32_t TranslationY = 4;
constexpr uint32_t TranslationZ = 5;
constexpr uint32_t Count = 6;
}  // namespace Scan3dTransform

namespace TestPayloadFormatMode {
constexpr uint32_t Off = 0;
constexpr uint32_t MultiPart = 1;
constexpr uint32_t GenDC = 2;
}  // namespace TestPayloadFormatMode

namespace Internal {
struct RegionCaches;
}

class PayloadController final : public CameraPlanes {
public:
    // The scale of the 16-bit range formats: 10000 mm over 65535 steps, in single precision.
    static constexpr float kRange16Scale = 0.15259022f;
    // Intensity scaling of a camera that cannot report its own.
    static constexpr uint32_t kDefaultIntensityScaling = 32;

    // Takes over the controller's registers of `registers` and configures the camera's
    // planes; camera failures on the way are traced and absorbed.
    explicit PayloadController(std::shared_ptr<NivraRegisters> registers);
    ~PayloadController();

    PayloadController(const PayloadController&) = delete;
    PayloadController& operator=(const PayloadController&) = delete;

    // --- components (for the processing, on any thread) ---
    // False, with an ERROR trace, for a component other than 0 to 2.
    bool isComponentEnabled(uint32_t component) const;
    // Mono16, with an ERROR trace, for a component other than 0 to 2.
    uint32_t getPixelFormat(uint32_t component) const;
    // Intensity is needed by the intensity part and by the confidence part.
    bool isIntensityRequired() const;
    bool isRangeRequired() const;
    // The camera planes the controller last configured: which planes a raw buffer holds,
    // and whether the camera's height counts both.
    bool cameraIntensityEnabled() const override { return cameraIntensityEnabled_.load(); }
    bool cameraRangeEnabled() const override { return cameraRangeEnabled_.load(); }

    // --- Scan3d ---
    // 0.0, with an ERROR trace, outside coordinates 0 to 2 (transforms 0 to 5).
    float getScan3dInvalidDataValue(uint32_t coordinate) const;
    float getScan3dTransformValue(uint32_t transform) const;
    bool coordinateSystemTransformed() const { return coordinateSystemTransformed_.load(); }
    // Bytes of one raw camera buffer: width * 2 * camera height, computed in 64 bits and
    // capped at the largest 32-bit value (which no camera buffer can reach).
    uint32_t getCameraPayloadSize();

    // --- payload ---
    // The builder configured for the current parts; the caller may use it without a lock.
    std::shared_ptr<PayloadBuilder> getPayloadBuilder();
    // Bytes a consumer buffer needs; throws gsl::narrowing_error above 32 bits.
    uint32_t getPayloadSize();
    bool isGenDCActive() const;

    // --- gamma and intensity scaling ---
    bool isGammaCorrectionEnabled() const { return gammaCorrection_.load(); }
    bool gammaCorrection() const { return isGammaCorrectionEnabled(); }
    // The camera's intensity scaling measured with the camera's gamma set as the host's
    // gamma setting is now. Never 0.
    uint32_t getIntensityScaling() const;
    uint32_t intensityScaling() const { return getIntensityScaling(); }

private:
    // Host component state and the tables of what is allowed.
    bool componentKnown(uint32_t component) const { return component < Component::Count; }
    [[noreturn]] void rejectInvalidValue(const std::string& text) const;
    [[noreturn]] void rejectInvalidState(const std::string& what, uint32_t value) const;
    [[noreturn]] void rejectReadOnlyWrite(const std::string& name) const;
    [[noreturn]] void rejectInvalidCoordinate(uint32_t coordinate) const;

    void selectComponent(uint32_t value);
    void enableComponent(uint32_t value);
    void choosePixelFormat(uint32_t value);
    uint32_t pixelFormatAvailable(uint32_t pixelFormat) const;
    bool configureCameraComponent(uint32_t cameraComponent, bool enable);
    void updateCameraComponents(bool force);

    // Region caches and Scan3d settings.
    void invalidateRoiCaches();
    void setScan3dOutputMode(uint32_t mode);
    void setScan3dDistanceUnit(uint32_t unit);
    void setScan3dCoordinateSelector(uint32_t coordinate);
    void ensureValidScan3dOutputMode();
    void ensureValidScan3dDistanceUnit();
    void ensureValidScan3dCoordinateSelector();
    const std::set<uint32_t>& allowedOutputModesOfRange() const;
    uint32_t outputModeAvailable(uint32_t mode) const;
    uint32_t distanceUnitAvailable(uint32_t unit) const;
    uint32_t coordinateSelectorAvailable(uint32_t coordinate) const;
    float coordinateScale() const;
    std::pair<float, float> computeScan3dAxisLimits(uint32_t coordinate) const;
    void onTransformSelectorChanged(uint32_t selector);
    void onTransformValueChanged(float value);
    void readCoordinateTransformFromCamera();

    // Payload description and GenDC registers. refreshPayload takes payloadMutex_; the two
    // update steps run with it held.
    void refreshPayload();
    void updatePayloadDescription();
    void updateGenDCRegisters();
    std::vector<PartDescriptor> currentParts();
    void setGenDCStreamingMode(uint32_t value);
    void setTestPayloadFormatMode(uint32_t value);

    // Gamma and intensity scaling.
    bool checkIntensityScalingSupport();
    void updateIntensityScaling();

    // Registers taken over, and how to give them back.
    void installRegisterHandlers();
    void subscribeObservers();
    void detachFromRegisters() noexcept;
    template <class Reg, class Provider, class Updater>
    void serve(const std::shared_ptr<Reg>& reg, Provider provider, Updater updater);
    template <class Reg, class Holder>
    void serveFrom(const std::shared_ptr<Reg>& reg, Holder& holder);
    template <class Reg, class Observer>
    void observe(const std::shared_ptr<Reg>& reg, Observer observer);

    std::shared_ptr<NivraRegisters> registers_;

    uint32_t componentSelector_ = Component::Intensity;
    std::array<std::atomic<bool>, Component::Count> componentEnable_;
    const std::array<bool, Component::Count> componentAvailable_{{true, true, true}};
    const std::array<uint32_t, Component::Count> componentIdValues_;
    std::array<std::atomic<uint32_t>, Component::Count> pixelFormats_;
    const std::array<std::set<uint32_t>, Component::Count> allowedPixelFormats_;

    uint32_t scan3dOutputMode_ = Scan3dOutputMode::CalibratedABC_Grid;
    const std::map<uint32_t, std::set<uint32_t>> allowedOutputModes_;
    uint32_t scan3dDistanceUnit_ = Scan3dDistanceUnit::Millimeter;
    const std::map<uint32_t, std::set<uint32_t>> allowedDistanceUnits_;
    uint32_t scan3dCoordinateSelector_ = Scan3dCoordinate::C;
    const std::map<uint32_t, std::set<uint32_t>> allowedCoordinateSelectors_;
    const std::map<uint32_t, float> coordinateScales_;
    std::array<std::atomic<float>, Scan3dCoordinate::Count> invalidDataValues_;
    std::atomic<uint32_t> transformSelector_{0};
    std::array<std::atomic<float>, Scan3dTransform::Count> transformValues_;

    std::atomic<bool> genDCStreamingMode_{false};
    std::atomic<uint32_t> testPayloadFormatMode_{TestPayloadFormatMode::Off};
    std::vector<uint8_t> genDCDescriptorBytes_;
    // The values of the GenDC registers, which hold what the controller writes into them.
    register_layer::DefaultValueProvider<unsigned int> genDCDescriptorAvailable_;
    register_layer::DefaultValueProvider<unsigned int> genDCDescriptorLength_;
    register_layer::DefaultStringRegValueProvider<416> genDCDescriptorValue_;
    register_layer::DefaultValueProvider<unsigned int> genDCFlowTableAvailable_;
    register_layer::DefaultValueProvider<unsigned int> genDCFlowTableLength_;
    register_layer::DefaultStringRegValueProvider<24> genDCFlowTableValue_;

    bool supportsComponentEnable_ = false;
    std::atomic<bool> cameraIntensityEnabled_{true};
    std::atomic<bool> cameraRangeEnabled_{true};
    // After the camera flags: the height caches read them.
    std::unique_ptr<Internal::RegionCaches> regions_;

    std::shared_ptr<PayloadBuilder> payloadBuilder_;
    // Whether payloadBuilder_ went to a caller since it was made; under payloadMutex_.
    bool builderHandedOut_ = false;
    mutable std::mutex payloadMutex_;

    std::atomic<bool> gammaCorrection_{true};
    bool supportsIntensityScaling_ = false;
    // Indexed by the camera's gamma setting (0 off, 1 on).
    std::array<std::atomic<uint32_t>, 2> intensityScaling_;

    std::atomic<bool> coordinateSystemTransformed_{false};

    // Everything the controller installed, to be taken back by the destructor.
    std::vector<std::shared_ptr<void>> handlers_;
    std::vector<std::function<void()>> restorers_;
    std::vector<observable::infinite_subscription> subscriptions_;
};

}  // namespace ProducerHost
