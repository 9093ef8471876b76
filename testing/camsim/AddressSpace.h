// The camera's address space: 32-bit registers with optional behaviour, and byte memory
// blocks (texts, URLs, the GenApi file). Accesses answer with GVCP device status codes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace camsim {

enum class Access { ReadOnly, WriteOnly, ReadWrite };

struct Register {
    Access access = Access::ReadWrite;
    std::uint32_t value = 0;
    // Without a read behaviour the stored value is read.
    std::function<std::uint32_t(std::uint32_t stored)> onRead;
    // Without a write behaviour the value is stored as written. The behaviour decides what
    // to store and answers with a status.
    std::function<std::uint16_t(std::uint32_t written, std::uint32_t& stored)> onWrite;
};

class AddressSpace {
public:
    void AddRegister(std::uint32_t address, Register reg);
    void AddMemory(std::uint32_t base, std::vector<std::uint8_t> bytes, Access access);
    // Read-only memory of `size` bytes whose content is made when it is read, for blocks
    // that reflect other state; `produce` returns exactly `size` bytes.
    void AddProducedMemory(std::uint32_t base, std::size_t size, std::function<std::vector<std::uint8_t>()> produce);
    void RemoveMemory(std::uint32_t base);
    void RemoveRegister(std::uint32_t address);
    // The register at `address`, for behaviours layered over installed ones; nullptr when
    // none is there.
    Register* FindRegister(std::uint32_t address);

    std::uint16_t ReadWord(std::uint32_t address, std::uint32_t& value) const;
    std::uint16_t WriteWord(std::uint32_t address, std::uint32_t value);
    std::uint16_t ReadBytes(std::uint32_t address, std::size_t count, std::vector<std::uint8_t>& out) const;
    std::uint16_t WriteBytes(std::uint32_t address, const std::vector<std::uint8_t>& data);

    // Direct access for the model's own behaviours, bypassing access rights.
    std::uint32_t Stored(std::uint32_t address) const;
    void Store(std::uint32_t address, std::uint32_t value);
    const std::vector<std::uint8_t>* MemoryAt(std::uint32_t base) const;
    // Whether a register or memory block holds that address.
    bool Contains(std::uint32_t address) const;

private:
    struct MemoryBlock {
        std::vector<std::uint8_t> bytes;
        Access access = Access::ReadOnly;
        std::function<std::vector<std::uint8_t>()> produce;

        // The bytes to read; produced ones are held in `scratch`, cut or padded to size.
        const std::vector<std::uint8_t>& Content(std::vector<std::uint8_t>& scratch) const {
            if (!produce) return bytes;
            scratch = produce();
            scratch.resize(bytes.size(), 0);
            return scratch;
        }
    };
    // The block that holds [address, address + count) entirely, or nullptr.
    const MemoryBlock* BlockFor(std::uint32_t address, std::size_t count, std::uint32_t& base) const;

    std::map<std::uint32_t, Register> registers_;
    std::map<std::uint32_t, MemoryBlock> memory_;
};

}  // namespace camsim
