// A device's address space that reads zeros until written, for node maps of documents whose
// registers spread over the whole 32-bit range (the host device document does): only the
// bytes written take memory.
#pragma once

#include <GenApi/Interfaces.h>

#include <cstdint>
#include <map>

namespace genapi_memory {

class SparsePort : public GenApi::IPort {
public:
    GenApi::EAccessMode GetAccessMode() const override { return GenApi::RW; }
    void Read(void* buffer, int64_t address, int64_t length) override
    {
        auto* bytes = static_cast<uint8_t*>(buffer);
        for (int64_t i = 0; i < length; ++i) {
            const auto found = memory_.find(address + i);
            bytes[i] = found == memory_.end() ? 0 : found->second;
        }
    }
    void Write(const void* buffer, int64_t address, int64_t length) override
    {
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        for (int64_t i = 0; i < length; ++i) {
            memory_[address + i] = bytes[i];
        }
    }

private:
    std::map<int64_t, uint8_t> memory_;
};

}  // namespace genapi_memory
