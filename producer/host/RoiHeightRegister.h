// The cached camera Height seen as the height of one plane: while the camera streams both
// its range and its intensity plane, its height counts the rows of both, so the host value
// is half the camera value and a written host value is doubled for the camera. The cache
// always holds the camera's value.
#pragma once

#include "host/CachedDeviceRegister.h"
#include "host/CameraPlanes.h"

namespace ProducerHost {
namespace Internal {

template <bool readOnly>
class RoiHeightRegister : public CachedDeviceRegister<readOnly> {
public:
    using CachedDeviceRegister<readOnly>::CachedDeviceRegister;

    // The planes to look at; until it is set the camera counts as streaming one plane.
    // `planes` must outlive the register.
    void setCameraPlanes(const CameraPlanes* planes) noexcept { planes_ = planes; }

    // A doubled value that does not fit in 32 bits is refused (last error -1009).
    void set(uint32_t value) override;

protected:
    uint32_t shown(uint32_t cameraValue) const override;

private:
    bool bothPlanes() const;

    const CameraPlanes* planes_ = nullptr;
};

extern template class RoiHeightRegister<false>;
extern template class RoiHeightRegister<true>;

}  // namespace Internal
}  // namespace ProducerHost
