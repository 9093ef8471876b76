// Which host registers the payload controller answers, which it watches, and how it gives
// them back when it goes.
#include "host/PayloadController.h"

#include "host/PayloadRegionCaches.h"
#include "register_layer/GenTLException.h"

#include <gentl/GenTL.h>

#include <functional>
#include <memory>
#include <utility>

namespace ProducerHost {

namespace {

// A provider and updater pair as a value holder for RegisterBase::setValueProvider.
template <class T>
struct HandlerPair {
    std::function<T()> get;
    std::function<void(const T&)> set;
};

// What a register of a closed controller answers: it fails, instead of calling into freed
// memory. Stateless and trivially destructible, so it is usable for the whole process life.
template <class T>
struct ClosedController {
    // Every read of a register pointed at this holder throws GenTLException with
    // GC_ERR_NOT_INITIALIZED; set calls get, so every write fails with the same error and message.
    T get() const { throw GenTLException("The payload controller of this device is closed.", GC_ERR_NOT_INITIALIZED); }
    void set(const T&) const { get(); }
};

template <class T>
ClosedController<T>& closedController() {
    // There is one function-local static per value type, built on first use and never destroyed
    // before the process ends. Restorers can therefore point registers at it after the controller
    // that served them has gone.
    static ClosedController<T> closed;
    return closed;
}

}  // namespace

// Wraps the provider and updater in a heap-allocated HandlerPair and installs it through
// serveFrom. The shared_ptr stays in handlers_ until detachFromRegisters clears it, which happens
// only after the restorers have moved every register off it.
template <class Reg, class Provider, class Updater>
void PayloadController::serve(const std::shared_ptr<Reg>& reg, Provider provider, Updater updater) {
    using T = typename Reg::value_type;
    auto handler = std::make_shared<HandlerPair<T>>();
    handler->get = std::move(provider);
    handler->set = std::move(updater);
    serveFrom(reg, *handler);
    handlers_.push_back(std::move(handler));
}

template <class Reg, class Holder>
void PayloadController::serveFrom(const std::shared_ptr<Reg>& reg, Holder& holder) {
    using T = typename Reg::value_type;
    // Each served register gets a restorer, whether its holder is a HandlerPair, a region cache or
    // a GenDC value member. Detaching therefore covers every register installed here.
    reg->setValueProvider(holder);
    Reg* const served = reg.get();
    // The restorer captures the raw register pointer rather than the shared_ptr, so restorers_
    // adds no ownership of the register.
    restorers_.push_back([served] { served->setValueProvider(closedController<T>()); });
}

template <class Reg, class Observer>
void PayloadController::observe(const std::shared_ptr<Reg>& reg, Observer observer) {
    // The subscription handle is kept so that detachFromRegisters can unsubscribe this observer.
    subscriptions_.push_back(reg->subscribe(std::move(observer)));
}

// The order matters. Observers are unsubscribed first, so no callback into this controller starts
// during teardown. Providers are then switched to closedController, so later reads and writes
// throw. Handlers are released last, once no register refers to them.
void PayloadController::detachFromRegisters() noexcept {
    for (const auto& subscription : subscriptions_)
        subscription.unsubscribe();
    subscriptions_.clear();
    for (const auto& restore : restorers_)
        restore();
    restorers_.clear();
    handlers_.clear();
}

void PayloadController::installRegisterHandlers() {
    NivraRegisters& r = *registers_;
    using Value = const unsigned int&;
    // Builds an updater that turns any write into rejectReadOnlyWrite for the given name. The name
    // pointer is captured, and every call in this function passes a string literal.
    auto readOnly = [this](const char* name) { return [this, name](Value) { rejectReadOnlyWrite(name); }; };

    // Components and pixel formats
    serve(r.ComponentSelector_pValue, [this] { return componentSelector_; }, [this](Value v) { selectComponent(v); });
    serve(r.ComponentSelector_Intensity_pIsAvailable, [this] { return unsigned{componentAvailable_[Component::Intensity]}; },
          readOnly("ComponentSelector_Intensity_pIsAvailable"));
    serve(r.ComponentSelector_Range_pIsAvailable, [this] { return unsigned{componentAvailable_[Component::Range]}; },
          readOnly("ComponentSelector_Range_pIsAvailable"));
    serve(r.ComponentSelector_Confidence_pIsAvailable,
          [this] { return unsigned{componentAvailable_[Component::Confidence]}; },
          readOnly("ComponentSelector_Confidence_pIsAvailable"));
    // ComponentEnable is reported as available for every component, so this provider has no
    // selector check.
    serve(r.ComponentEnable_pIsAvailable, [] { return 1u; }, readOnly("ComponentEnable_pIsAvailable"));
    serve(
        r.ComponentEnable_pValue,
        [this] {
            // The selector is checked with componentKnown before it indexes componentEnable_.
            // ComponentIDValue and PixelFormat below use the same check.
            if (!componentKnown(componentSelector_))
                rejectInvalidState("ComponentSelector", componentSelector_);
            return unsigned{componentEnable_[componentSelector_].load()};
        },
        [this](Value v) { enableComponent(v); });
    serve(
        r.ComponentIDValue_pValue,
        [this] {
            if (!componentKnown(componentSelector_))
                rejectInvalidState("ComponentSelector", componentSelector_);
            return componentIdValues_[componentSelector_];
        },
        readOnly("ComponentIDValue_pValue"));
    serve(
        r.PixelFormat_pValue,
        [this] {
            if (!componentKnown(componentSelector_))
                rejectInvalidState("ComponentSelector", componentSelector_);
            return pixelFormats_[componentSelector_].load();
        },
        [this](Value v) { choosePixelFormat(v); });
    // Availability depends on the current component selection through pixelFormatAvailable, so the
    // answer can change whenever ComponentSelector is written.
    serve(r.PixelFormat_Mono16_pIsAvailable, [this] { return pixelFormatAvailable(PixelFormat::Mono16); },
          readOnly("PixelFormat_Mono16_pIsAvailable"));
    serve(r.PixelFormat_Coord3D_C16_pIsAvailable, [this] { return pixelFormatAvailable(PixelFormat::Coord3D_C16); },
          readOnly("PixelFormat_Coord3D_C16_pIsAvailable"));
    serve(r.PixelFormat_Coord3D_ABC32f_pIsAvailable,
          [this] { return pixelFormatAvailable(PixelFormat::Coord3D_ABC32f); },
          readOnly("PixelFormat_Coord3D_ABC32f_pIsAvailable"));
    serve(r.PixelFormat_Confidence16_pIsAvailable, [this] { return pixelFormatAvailable(PixelFormat::Confidence16); },
          readOnly("PixelFormat_Confidence16_pIsAvailable"));

    // Scan3d output mode and distance unit, and the payload size
    serve(r.Scan3dOutputMode_pValue, [this] { return scan3dOutputMode_; }, [this](Value v) { setScan3dOutputMode(v); });
    // Output mode availability depends on the Range component's pixel format. An unknown format is
    // rejected through rejectInvalidState instead of being answered with 0.
    serve(r.Scan3dOutputMode_UncalibratedC_pIsAvailable,
          [this] { return outputModeAvailable(Scan3dOutputMode::UncalibratedC); },
          readOnly("Scan3dOutputMode_UncalibratedC_pIsAvailable"));
    serve(r.Scan3dOutputMode_CalibratedABC_Grid_pIsAvailable,
          [this] { return outputModeAvailable(Scan3dOutputMode::CalibratedABC_Grid); },
          readOnly("Scan3dOutputMode_CalibratedABC_Grid_pIsAvailable"));
    serve(r.Scan3dOutputMode_CalibratedC_pIsAvailable,
          [this] { return outputModeAvailable(Scan3dOutputMode::CalibratedC); },
          readOnly("Scan3dOutputMode_CalibratedC_pIsAvailable"));
    serve(r.Scan3dDistanceUnit_pValue, [this] { return scan3dDistanceUnit_; },
          [this](Value v) { setScan3dDistanceUnit(v); });
    serve(r.Scan3dDistanceUnit_Millimeter_pIsAvailable,
          [this] { return distanceUnitAvailable(Scan3dDistanceUnit::Millimeter); },
          readOnly("Scan3dDistanceUnit_Millimeter_pIsAvailable"));
    serve(r.Scan3dDistanceUnit_DeviceSpecific_pIsAvailable,
          [this] { return distanceUnitAvailable(Scan3dDistanceUnit::DeviceSpecific); },
          readOnly("Scan3dDistanceUnit_DeviceSpecific_pIsAvailable"));
    // A read goes through getPayloadSize, which takes payloadMutex_, configures an idle builder if
    // needed and returns its required size narrowed to 32 bits.
    serve(r.PayloadSize_pValue, [this] { return getPayloadSize(); }, readOnly("PayloadSize"));

    // Region: served from the caches, watched for what depends on it
    Internal::RegionCaches& c = *regions_;
    // Region registers are served by the cache objects themselves, so no HandlerPair is created.
    // They still get restorers, because serveFrom always adds one.
    serveFrom(r.Width_pValue, c.width);
    serveFrom(r.Width_pMin, c.widthMin);
    serveFrom(r.Width_pMax, c.widthMax);
    serveFrom(r.Width_pInc, c.widthInc);
    serveFrom(r.Height_pValue, c.height);
    serveFrom(r.Height_pMin, c.heightMin);
    serveFrom(r.Height_pMax, c.heightMax);
    serveFrom(r.Height_pInc, c.heightInc);
    serveFrom(r.OffsetX_pValue, c.offsetX);
    serveFrom(r.OffsetX_pMin, c.offsetXMin);
    serveFrom(r.OffsetX_pMax, c.offsetXMax);
    serveFrom(r.OffsetX_pInc, c.offsetXInc);
    serveFrom(r.OffsetY_pValue, c.offsetY);
    serveFrom(r.OffsetY_pMin, c.offsetYMin);
    serveFrom(r.OffsetY_pMax, c.offsetYMax);
    serveFrom(r.OffsetY_pInc, c.offsetYInc);
    serveFrom(r.WidthMax_pValue, c.widthMaxValue);
    serveFrom(r.HeightMax_pValue, c.heightMaxValue);
    // A region change moves the limits of its partner and the layout of every part.
    observe(r.Width_pValue, [this](Value) {
        regions_->offsetXMax.markStale();
        refreshPayload();
    });
    observe(r.Height_pValue, [this](Value) {
        regions_->offsetYMax.markStale();
        refreshPayload();
    });
    observe(r.OffsetX_pValue, [this](Value) {
        regions_->widthMax.markStale();
        refreshPayload();
    });
    observe(r.OffsetY_pValue, [this](Value) {
        regions_->heightMax.markStale();
        refreshPayload();
    });
    // Binning and distortion correction can change every region value and limit, so all caches are
    // marked stale instead of one partner.
    auto regionChanged = [this](Value) {
        invalidateRoiCaches();
        refreshPayload();
    };
    observe(r.BinningVertical_pValue, regionChanged);
    observe(r.BinningHorizontal_pValue, regionChanged);
    observe(r.DistortionCorrection_pValue, regionChanged);

    // Scan3d coordinates
    serve(r.Scan3dCoordinateSelector_pValue, [this] { return scan3dCoordinateSelector_; },
          [this](Value v) { setScan3dCoordinateSelector(v); });
    // Writes to the coordinate isAvailable registers go to rejectInvalidValue with one fixed
    // message, unlike the other read-only registers, which go to rejectReadOnlyWrite with their
    // own names.
    auto coordinateAvailableReadOnly = [this](Value) {
        rejectInvalidValue("Tried to write a read-only Scan3dCoordinateSelector's isAvailable register");
    };
    serve(r.Scan3dCoordinateSelector_CoordinateA_pIsAvailable,
          [this] { return coordinateSelectorAvailable(Scan3dCoordinate::A); }, coordinateAvailableReadOnly);
    serve(r.Scan3dCoordinateSelector_CoordinateB_pIsAvailable,
          [this] { return coordinateSelectorAvailable(Scan3dCoordinate::B); }, coordinateAvailableReadOnly);
    serve(r.Scan3dCoordinateSelector_CoordinateC_pIsAvailable,
          [this] { return coordinateSelectorAvailable(Scan3dCoordinate::C); }, coordinateAvailableReadOnly);
    // This is the float counterpart of readOnly, for Scan3d registers whose value type is float.
    auto readOnlyFloat = [this](const char* name) { return [this, name](const float&) { rejectReadOnlyWrite(name); }; };
    serve(r.Scan3dCoordinateScale_pValue, [this] { return coordinateScale(); },
          readOnlyFloat("Scan3dCoordinateScale_pValue"));
    serve(
        r.Scan3dInvalidDataValue_pValue,
        [this] {
            // The selector is bounds-checked against Scan3dCoordinate::Count before it indexes
            // invalidDataValues_, on both the read and the write path.
            if (scan3dCoordinateSelector_ >= Scan3dCoordinate::Count)
                rejectInvalidCoordinate(scan3dCoordinateSelector_);
            return invalidDataValues_[scan3dCoordinateSelector_].load();
        },
        [this](const float& v) {
            if (scan3dCoordinateSelector_ >= Scan3dCoordinate::Count)
                rejectInvalidCoordinate(scan3dCoordinateSelector_);
            invalidDataValues_[scan3dCoordinateSelector_].store(v);
        });
    // Limits are recomputed from camera registers on every read. With the fallback values u=320,
    // f=610, range 10000, scale 1 and sensor width 640, coordinate A spans -320/610·10000 ≈
    // -5245.9 to (640-320)/610·10000 ≈ 5245.9.
    serve(r.Scan3dAxisMin_pValue, [this] { return computeScan3dAxisLimits(scan3dCoordinateSelector_).first; },
          readOnlyFloat("Scan3dAxisMin_pValue"));
    serve(r.Scan3dAxisMax_pValue, [this] { return computeScan3dAxisLimits(scan3dCoordinateSelector_).second; },
          readOnlyFloat("Scan3dAxisMax_pValue"));

    // GenDC: six registers that hold what the controller writes into them, and the modes
    serveFrom(r.GenDCDescriptor, genDCDescriptorValue_);
    // These holders receive what updateGenDCRegisters writes through the same registers, such as
    // availability 0 or 1 and the lengths. Reads then return the last value written.
    serveFrom(r.GenDCDescriptor_pIsAvailable, genDCDescriptorAvailable_);
    serveFrom(r.GenDCDescriptor_pLength, genDCDescriptorLength_);
    serveFrom(r.GenDCFlowMappingTable, genDCFlowTableValue_);
    serveFrom(r.GenDCFlowMappingTable_pIsAvailable, genDCFlowTableAvailable_);
    serveFrom(r.GenDCFlowMappingTable_pLength, genDCFlowTableLength_);
    // setGenDCStreamingMode refreshes the payload only when the on/off state actually changes, so
    // writing the same value again keeps the current builder.
    serve(r.GenDCStreamingMode_pValue, [this] { return unsigned{genDCStreamingMode_.load()}; },
          [this](Value v) { setGenDCStreamingMode(v); });
    // Status comes from isGenDCActive. TestPayloadFormatMode GenDC forces it on, MultiPart forces
    // it off, and any other test mode follows GenDCStreamingMode.
    serve(r.GenDCStreamingStatus_pValue, [this] { return unsigned{isGenDCActive()}; },
          readOnly("GenDCStreamingStatus_pValue"));
    // setTestPayloadFormatMode traces values above GenDC and ignores them without throwing, so
    // such a write leaves the mode unchanged.
    serve(r.TestPayloadFormatMode_pValue, [this] { return testPayloadFormatMode_.load(); },
          [this](Value v) { setTestPayloadFormatMode(v); });

    // Gamma is applied on the host; the camera's own setting is the controller's business.
    serve(r.GammaCorrection_pValue, [this] { return unsigned{gammaCorrection_.load()}; },
          [this](Value v) { gammaCorrection_.store(v != 0); });
}

// Only observers are registered here; no providers are installed. Their handles join
// subscriptions_, so detachFromRegisters removes them with the rest.
void PayloadController::subscribeObservers() {
    NivraRegisters& r = *registers_;
    using Value = const unsigned int&;
    // updateIntensityScaling writes the camera's GammaCorrection on and then off to measure both
    // scaling entries. The camera is left with gamma off.
    observe(r.LegacyIntensityScaling_pValue, [this](Value) { updateIntensityScaling(); });
    // The value observer stores into the slot named by this mirrored selector. A transform value
    // is therefore mirrored correctly only if the selector change was observed first.
    observe(r.Scan3dCoordinateTransformSelector_pValue, [this](Value v) { onTransformSelectorChanged(v); });
    observe(r.Scan3dTransformValue_pValue, [this](const float& v) { onTransformValueChanged(v); });
    // Only the reference value 1 counts as transformed; every other value clears the flag.
    observe(r.Scan3dCoordinateSystemReference_pValue,
            [this](Value v) { coordinateSystemTransformed_.store(v == 1); });
    // A change to either KvlCenter is handled like a binning change: all region caches are marked
    // stale and the payload is rebuilt.
    auto centreChanged = [this](Value) {
        invalidateRoiCaches();
        refreshPayload();
    };
    observe(r.KvlCenterX_pValue, centreChanged);
    observe(r.KvlCenterY_pValue, centreChanged);
}

}  // namespace ProducerHost
