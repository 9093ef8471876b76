/*
 * Halves the cached camera Height for display and doubles a written value, but only while the
 * register exists and the planes report both intensity and range enabled; otherwise values pass
 * unchanged. The read-only instantiation refuses every write, and both instantiations are compiled
 * here.
 */
#include "host/RoiHeightRegister.h"

#include "api/LastError.h"

#include <gentl/GenTL.h>

#include <limits>
#include <stdexcept>

namespace ProducerHost {
namespace Internal {

template <bool readOnly>
bool RoiHeightRegister<readOnly>::bothPlanes() const {
    return planes_ != nullptr && planes_->cameraIntensityEnabled() && planes_->cameraRangeEnabled();
}

template <bool readOnly>
uint32_t RoiHeightRegister<readOnly>::shown(uint32_t cameraValue) const {
    // Camera 960 shows as 480, and an odd 961 also shows as 480, since the shift drops the low
    // bit.
    return this->exists() && bothPlanes() ? cameraValue >> 1 : cameraValue;
}

template <bool readOnly>
void RoiHeightRegister<readOnly>::set(uint32_t value) {
    if constexpr (readOnly) {
        this->rejectWrite();
    } else {
        if (!this->exists() || !bothPlanes()) {
            this->store(value);
            return;
        }
        // The limit is 2147483647: writing 2147483648 is refused because doubling it would not fit
        // in 32 bits.
        if (value > std::numeric_limits<uint32_t>::max() / 2) {
            static const char kText[] = "Height too large for a camera streaming two planes.";
            SetLastErrorText(GC_ERR_INVALID_PARAMETER, kText);
            throw std::out_of_range(kText);
        }
        this->store(value * 2);
    }
}

template class RoiHeightRegister<false>;
template class RoiHeightRegister<true>;

}  // namespace Internal
}  // namespace ProducerHost
