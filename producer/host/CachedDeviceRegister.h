// A host-side copy of a 4-byte camera register, found by its node name in the camera's
// description, that serves as the value provider of a host register (setValueProvider).
//
// The copy is read from the camera when it is made, when it is stale (its owner marks it so
// when a change elsewhere may have changed the camera's value, and a failed read keeps it
// so) and when a read is forced; otherwise a read costs no camera traffic, but only while the
// session with the camera lasts: once it has ended, a value the camera gave no longer holds
// and a read asks the camera again. A read the camera refuses fails with the camera's answer,
// as the reads of forwarded registers do. The default stands in only for a register the
// camera's document lacks, which never sees traffic: the copy starts at the default and
// holds what is written.
//
// A write goes to the camera first and reaches the copy only when the camera took it, so the
// copy never claims a value the camera does not hold; a refused write fails the host
// register's write. The read-only form refuses every write (last error -1001).
//
// No lock: the owner serialises the accesses (they come from port calls of the consumer).
#pragma once

#include <cstdint>
#include <memory>

namespace ProducerHost {

class NivraRegisters;

namespace Internal {

template <bool readOnly>
class CachedDeviceRegister {
public:
    // Resolves `name` in the camera's description and, when it is there, reads it at once
    // (a failed read is traced and leaves the default, stale). `registers` must outlive it.
    CachedDeviceRegister(const char* name, const std::shared_ptr<NivraRegisters>& registers, uint32_t defaultValue);
    virtual ~CachedDeviceRegister() = default;

    CachedDeviceRegister(const CachedDeviceRegister&) = delete;
    CachedDeviceRegister& operator=(const CachedDeviceRegister&) = delete;

    // Throws when the camera does not take the value (the last error then says why) or,
    // read-only, CRegisterMap::access_error with last error -1001.
    virtual void set(uint32_t value);
    uint32_t get() { return get(false); }
    // The camera's value, read from the camera first when forced, stale or the session has
    // ended. Throws when that read fails; the last error then says why.
    uint32_t get(bool force);
    // For the producer's own sums, which go on with what they have: the camera's value, read
    // first when stale; when that read fails, the last value the camera gave or the default.
    uint32_t lastKnown();

    uint32_t cachedValue() const noexcept { return cachedValue_; }
    bool exists() const noexcept { return exists_; }
    bool stale() const noexcept { return stale_; }
    uint64_t cameraAddress() const noexcept { return cameraAddress_; }
    void markStale() noexcept { stale_ = true; }

protected:
    // The value the host register shows for the camera's value.
    virtual uint32_t shown(uint32_t cameraValue) const { return cameraValue; }
    // Writes the camera (when it has the register), then the copy. Throws on refusal.
    void store(uint32_t cameraValue);
    [[noreturn]] void rejectWrite() const;

private:
    // Reads the camera into the copy; false, traced and stale when that fails.
    bool refresh();
    bool cameraLost() const;

    std::weak_ptr<NivraRegisters> registers_;
    uint32_t cachedValue_;
    uint64_t cameraAddress_ = 0;
    bool exists_ = false;
    bool stale_ = true;
};

extern template class CachedDeviceRegister<false>;
extern template class CachedDeviceRegister<true>;

}  // namespace Internal
}  // namespace ProducerHost
