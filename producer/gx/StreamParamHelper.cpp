// Stream parameters by index: each grabber type maps the 16 indexes onto its properties.
#include "gx/StreamGrabber.h"

#include <array>
#include <memory>

namespace GxImp {
namespace {

// One slot of the index table: which property an index reads or writes, and its size. GetParameter
// and SetParameter act only on width 4, GetParameter64 on width 4 or 8.
struct ParameterEntry {
    uint32_t propertyId;
    uint32_t width;  // bytes; 0 when the index has no property
};

constexpr size_t kParameterCount = 16;

// Indexed by parameter index 0 to 15: index 9 reads the packet time-out as 4 bytes, while 11 to 13
// hold {0, 0} and so answer GX_E_DEVICE_NOT_IMPLEMENTED. No entry is 8 bytes wide.
constexpr std::array<ParameterEntry, kParameterCount> kSocketGrabberParameters{{
    {Gx::kPropertyTotalBufferCount, 4},
    {Gx::kPropertyFailedBufferCount, 4},
    {Gx::kPropertyBufferUnderrunCount, 4},
    {Gx::kPropertyTotalPacketCount, 4},
    {Gx::kPropertyFailedPacketCount, 4},
    {Gx::kPropertyResendRequestCount, 4},
    {Gx::kPropertyResendPacketCount, 4},
    {Gx::kPropertyEnableResend, 4},
    {Gx::kPropertyFrameRetention, 4},
    {Gx::kPropertyPacketTimeout, 4},
    {Gx::kPropertyResendRequestThreshold, 4},
    {0, 0},
    {0, 0},
    {0, 0},
    {Gx::kPropertyMaximumNumberResendRequests, 4},
    {Gx::kPropertySocketBufferSize, 4},
}};

// The entry of (grabber type, index); other types and indexes outside the table have none.
ParameterEntry Lookup(uint32_t type, uint32_t index) {
    // Any other grabber type, or an index of 16 and above, gets {0, 0}, which every accessor turns
    // into GX_E_DEVICE_NOT_IMPLEMENTED.
    if (type != Gx::kStreamGrabberTypeSocket || index >= kParameterCount)
        return {0, 0};
    return kSocketGrabberParameters[index];
}

// Holds a borrowed grabber pointer that its destructor does not release; the grabber is asked for
// its type on every access, so after SetStreamGrabber later calls use the new grabber's table.
class CStreamParamHelper : public Gx::StreamParamHelper {
public:
    explicit CStreamParamHelper(Gx::StreamGrabber* grabber) : grabber_(grabber) {}

    // The destructor is private, so Release is the only way to destroy a helper; the pointer must
    // not be used afterwards.
    GxStatus Release() override {
        delete this;
        return GX_S_OK;
    }

    GxStatus GetParameter(uint32_t index, uint32_t* value) override {
        if (!value || !grabber_)
            return GX_E_INTERNAL;
        const ParameterEntry entry = EntryOf(index);
        if (entry.width != 4)
            return GX_E_DEVICE_NOT_IMPLEMENTED;
        return grabber_->GetProperty(entry.propertyId, value, sizeof *value, nullptr);
    }

    // The socket table has no 8-byte entry, so its values come through a 32-bit read and are
    // widened; the output is written only when that read succeeds.
    GxStatus GetParameter64(uint32_t index, uint64_t* value) override {
        if (!value || !grabber_)
            return GX_E_INTERNAL;
        const ParameterEntry entry = EntryOf(index);
        if (entry.width == 8)
            return grabber_->GetProperty(entry.propertyId, value, sizeof *value, nullptr);
        if (entry.width != 4)
            return GX_E_DEVICE_NOT_IMPLEMENTED;
        uint32_t narrow = 0;
        const GxStatus status = grabber_->GetProperty(entry.propertyId, &narrow, sizeof narrow, nullptr);
        if (status == GX_S_OK)
            *value = narrow;
        return status;
    }

    GxStatus SetParameter(uint32_t index, uint32_t value) override {
        if (!grabber_)
            return GX_E_INTERNAL;
        const ParameterEntry entry = EntryOf(index);
        if (entry.width != 4)
            return GX_E_DEVICE_NOT_IMPLEMENTED;
        return grabber_->SetProperty(entry.propertyId, &value, sizeof value);
    }

    // Accepts null; later Get and Set calls then return GX_E_INTERNAL.
    GxStatus SetStreamGrabber(Gx::StreamGrabber* grabber) override {
        grabber_ = grabber;
        return GX_S_OK;
    }

private:
    ~CStreamParamHelper() override = default;

    ParameterEntry EntryOf(uint32_t index) {
        uint32_t type = 0;
        grabber_->GetType(&type);
        return Lookup(type, index);
    }

    Gx::StreamGrabber* grabber_;
};

}  // namespace
}  // namespace GxImp

// A null grabber and a null output pointer give different statuses; on success the caller owns the
// helper and frees it with Release.
GxStatus GxCreateStreamParamHelper(Gx::StreamGrabber* grabber, Gx::StreamParamHelper** helper) {
    if (!grabber)
        return GX_E_DEVICE_INVALID_PARAMETER;
    if (!helper)
        return GX_E_INVALID_PARAMETER;
    *helper = new GxImp::CStreamParamHelper(grabber);
    return GX_S_OK;
}

// Unlike Lookup, which answers any other type with an empty entry, a non-socket type is reported
// here as GX_E_NO_STREAM_GRABBER.
GxStatus GxIsStreamParameterSupported(uint32_t grabberType, uint32_t index, bool* supported) {
    if (grabberType != Gx::kStreamGrabberTypeSocket)
        return GX_E_NO_STREAM_GRABBER;
    if (!supported || index >= GxImp::kParameterCount)
        return GX_E_INVALID_PARAMETER;
    if (GxImp::Lookup(grabberType, index).propertyId > Gx::kPropertyResendRequestThreshold)
        return GX_E_INVALID_PARAMETER;
    *supported = true;
    return GX_S_OK;
}
