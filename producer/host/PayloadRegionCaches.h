// The camera's region registers as the payload controller serves them: host copies that
// are read from the camera only when stale, with the defaults of a camera that lacks them.
#pragma once

#include "host/CachedDeviceRegister.h"
#include "host/CameraPlanes.h"
#include "host/RoiHeightRegister.h"

#include <memory>

namespace ProducerHost {

class NivraRegisters;

namespace Internal {

struct RegionCaches {
    // Each cache resolves the camera register of its node name and reads it at once. The
    // height caches count one plane's rows while `planes` reports both planes on.
    RegionCaches(const std::shared_ptr<NivraRegisters>& registers, const CameraPlanes* planes);

    void markAllStale() noexcept;

    CachedDeviceRegister<false> width;
    CachedDeviceRegister<true> widthMin;
    CachedDeviceRegister<true> widthMax;
    CachedDeviceRegister<true> widthInc;
    RoiHeightRegister<false> height;
    RoiHeightRegister<true> heightMin;
    RoiHeightRegister<true> heightMax;
    RoiHeightRegister<true> heightInc;
    CachedDeviceRegister<false> offsetX;
    CachedDeviceRegister<true> offsetXMin;
    CachedDeviceRegister<true> offsetXMax;
    CachedDeviceRegister<true> offsetXInc;
    CachedDeviceRegister<false> offsetY;
    CachedDeviceRegister<true> offsetYMin;
    CachedDeviceRegister<true> offsetYMax;
    CachedDeviceRegister<true> offsetYInc;
    CachedDeviceRegister<true> widthMaxValue;   // WidthMax_pValue
    RoiHeightRegister<true> heightMaxValue;     // HeightMax_pValue
};

}  // namespace Internal
}  // namespace ProducerHost
