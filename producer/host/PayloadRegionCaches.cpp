/*
 * Builds the cache of each camera region register, each bound to its camera node name and given
 * the value a camera without that register is taken to have. The five height caches also receive
 * the camera-plane state, and markAllStale marks every cache stale at once. With the defaults,
 * width equals widthMax at 640, so offsetXMax is 0: a whole-sensor read leaves no room to shift.
 */
#include "host/PayloadRegionCaches.h"

namespace ProducerHost {
namespace Internal {

namespace {
// What a camera without the region registers is taken to have: a 640 x 480 sensor, read
// whole, in steps of 8.
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
constexpr uint32_t kIncrement = 8;
}  // namespace

RegionCaches::RegionCaches(const std::shared_ptr<NivraRegisters>& r, const CameraPlanes* planes)
    : width("Width_pValue", r, kWidth),
      widthMin("Width_pMin", r, kWidth),
      widthMax("Width_pMax", r, kWidth),
      widthInc("Width_pInc", r, kIncrement),
      height("Height_pValue", r, kHeight),
      heightMin("Height_pMin", r, kHeight),
      heightMax("Height_pMax", r, kHeight),
      heightInc("Height_pInc", r, kIncrement),
      offsetX("OffsetX_pValue", r, 0),
      offsetXMin("OffsetX_pMin", r, 0),
      offsetXMax("OffsetX_pMax", r, 0),
      offsetXInc("OffsetX_pInc", r, kIncrement),
      offsetY("OffsetY_pValue", r, 0),
      offsetYMin("OffsetY_pMin", r, 0),
      offsetYMax("OffsetY_pMax", r, 0),
      offsetYInc("OffsetY_pInc", r, kIncrement),
      widthMaxValue("WidthMax_pValue", r, kWidth),
      heightMaxValue("HeightMax_pValue", r, kHeight) {
    // Only the height caches are told about the planes, because only row counts depend on which
    // planes are on. Width and the offsets are read as the camera reports them.
    height.setCameraPlanes(planes);
    heightMin.setCameraPlanes(planes);
    heightMax.setCameraPlanes(planes);
    heightInc.setCameraPlanes(planes);
    heightMaxValue.setCameraPlanes(planes);
}

// Every member is listed here. A cache left out would keep serving the value it read before, while
// all the others reread from the camera on their next use.
void RegionCaches::markAllStale() noexcept {
    width.markStale();
    widthMin.markStale();
    widthMax.markStale();
    widthInc.markStale();
    height.markStale();
    heightMin.markStale();
    heightMax.markStale();
    heightInc.markStale();
    offsetX.markStale();
    offsetXMin.markStale();
    offsetXMax.markStale();
    offsetXInc.markStale();
    offsetY.markStale();
    offsetYMin.markStale();
    offsetYMax.markStale();
    offsetYInc.markStale();
    widthMaxValue.markStale();
    heightMaxValue.markStale();
}

}  // namespace Internal
}  // namespace ProducerHost
