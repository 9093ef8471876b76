/*
 * Implements the cached camera register for both template forms. The constructor resolves the
 * address and does the first read, get and lastKnown decide when refresh reads the camera again,
 * and store writes the camera before the copy. The stale flag is the state they share: a failed
 * read or write sets it, and a successful one clears it. Failures are traced, but reads and writes
 * set the last error only when the registers object has gone.
 */
#include "host/CachedDeviceRegister.h"

#include "api/GenTLTrace.h"
#include "api/LastError.h"
#include "framework/RegisterMap.h"
#include "host/NivraRegisters.h"

#include <gentl/GenTL.h>

#include <cinttypes>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace ProducerHost {
namespace Internal {
namespace {

// The text goes into a fixed 128-byte buffer, and snprintf cuts longer text short.
std::string WithAddress(const char* format, uint64_t address) {
    char text[128];
    std::snprintf(text, sizeof text, format, address);
    return text;
}

std::string ReadFailure(uint64_t address) {
    return WithAddress("CachedDeviceRegister::get(): Failed to read device register 0x%08" PRIx64, address);
}

}  // namespace

template <bool readOnly>
CachedDeviceRegister<readOnly>::CachedDeviceRegister(const char* name, const std::shared_ptr<NivraRegisters>& registers,
                                                     uint32_t defaultValue)
    : registers_(registers), cachedValue_(defaultValue) {
    // exists_ stays false when there is no registers object or the name is unknown. Such a
    // register never touches the camera and keeps the default.
    exists_ = registers && registers->getDeviceRegisterAddress(name, cameraAddress_);
    if (exists_)
        refresh();
}

template <bool readOnly>
uint32_t CachedDeviceRegister<readOnly>::get(bool force) {
    // exists_ is tested first, so an absent register never reads. A read happens only when forced,
    // stale or the camera is lost, and a failed read throws instead of returning the old copy.
    if (exists_ && (force || stale_ || cameraLost()) && !refresh())
        throw std::runtime_error(ReadFailure(cameraAddress_));
    return shown(cachedValue_);
}

template <bool readOnly>
uint32_t CachedDeviceRegister<readOnly>::lastKnown() {
    // Unlike get, this ignores a failed refresh and returns whatever cachedValue_ already held.
    if (exists_ && stale_)
        refresh();
    return shown(cachedValue_);
}

template <bool readOnly>
bool CachedDeviceRegister<readOnly>::refresh() {
    uint32_t value = 0;
    // lock() gives null once the registers object is gone, and that counts as a failed read.
    const auto registers = registers_.lock();
    if (registers && registers->readDeviceRegister(cameraAddress_, value)) {
        cachedValue_ = value;
        stale_ = false;
        return true;
    }
    // Whatever the camera holds now, the copy does not know it: read again next time.
    stale_ = true;
    const std::string text = ReadFailure(cameraAddress_);
    GENTL_TRACE(TRACE_LEVEL_WARNING, TRACE_CAT_DEVICE, "%s", text.c_str());
    if (!registers)
        SetLastErrorText(GC_ERR_ERROR, text.c_str());
    return false;
}

template <bool readOnly>
bool CachedDeviceRegister<readOnly>::cameraLost() const {
    const auto registers = registers_.lock();
    return !registers || registers->cameraLost();
}

template <bool readOnly>
void CachedDeviceRegister<readOnly>::set(uint32_t value) {
    if constexpr (readOnly)
        rejectWrite();
    else
        store(value);
}

template <bool readOnly>
void CachedDeviceRegister<readOnly>::store(uint32_t cameraValue) {
    if (exists_) {
        const auto registers = registers_.lock();
        // Only a register the camera has is written there; an absent one changes the copy alone.
        if (!registers || !registers->writeDeviceRegister(cameraAddress_, cameraValue)) {
            // The camera holds its old value, or nobody knows what: read it again next time.
            stale_ = true;
            const std::string text =
                WithAddress("CachedDeviceRegister::set(): Failed to write device register 0x%08" PRIx64, cameraAddress_);
            GENTL_TRACE(TRACE_LEVEL_WARNING, TRACE_CAT_DEVICE, "%s", text.c_str());
            if (!registers)
                SetLastErrorText(GC_ERR_ERROR, text.c_str());
            throw std::runtime_error(text);
        }
    }
    // Reached only when the camera took the value or the register is absent.
    cachedValue_ = cameraValue;
    stale_ = false;
}

template <bool readOnly>
void CachedDeviceRegister<readOnly>::rejectWrite() const {
    const std::string text =
        WithAddress("Write access to read-only register 0x%08" PRIx64 " was rejected.", cameraAddress_);
    GENTL_TRACE(TRACE_LEVEL_WARNING, TRACE_CAT_DEVICE, "%s", text.c_str());
    SetLastErrorText(GC_ERR_ERROR, text.c_str());
    throw CRegisterMap::access_error(text);
}

// These explicit instantiations match the extern declarations in the header, so users compile no
// member bodies.
template class CachedDeviceRegister<false>;
template class CachedDeviceRegister<true>;

}  // namespace Internal
}  // namespace ProducerHost
