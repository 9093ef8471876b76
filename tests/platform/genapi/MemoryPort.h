// A port over plain memory, for node maps in tests; counts its accesses.
#pragma once

#include <GenApi/Interfaces.h>
#include <GenICam/GCException.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace genapi_test {

// A read/write port over a byte vector. It counts completed reads and writes so the tests can tell
// whether a value came from the cache or from the port.
class MemoryPort : public GenApi::IPort {
public:
    // The default is 64 KiB, which covers every address the tests use.
    explicit MemoryPort(size_t size = 0x10000) : memory(size) {}
    GenApi::EAccessMode GetAccessMode() const override { return GenApi::RW; }
    void Read(void* buffer, int64_t address, int64_t length) override {
        Check(address, length);
        std::memcpy(buffer, memory.data() + address, static_cast<size_t>(length));
        // The counter goes up only after Check has passed and the copy is done, so refused
        // accesses are not counted.
        ++reads;
    }
    void Write(const void* buffer, int64_t address, int64_t length) override {
        Check(address, length);
        std::memcpy(memory.data() + address, buffer, static_cast<size_t>(length));
        ++writes;
    }
    std::vector<uint8_t> memory;
    int reads = 0;
    int writes = 0;

private:
    // The sum is taken as unsigned 64-bit, so negative inputs are caught first and an access that
    // ends exactly at size() is allowed. Anything else out of range throws AccessException.
    void Check(int64_t address, int64_t length) const {
        if (address < 0 || length < 0 || static_cast<uint64_t>(address) + static_cast<uint64_t>(length) > memory.size())
            GENICAM_THROW(AccessException, "Address 0x%llx outside the test memory.",
                          static_cast<unsigned long long>(address));
    }
};

}  // namespace genapi_test
