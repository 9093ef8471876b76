/*
 * Simulates a GVCP device's address space: word registers keyed by their exact address, with
 * optional read and write hooks, and memory blocks keyed by base address, either stored bytes or
 * bytes produced when read. Word accesses need 4-byte alignment and try registers before memory. A
 * byte access that one block holds whole is served from that block at any alignment; anything else
 * goes word by word through ReadWord and WriteWord, so it also reaches registers. Words travel
 * big-endian, and refusals come back as GVCP status codes.
 */
#include "AddressSpace.h"

#include <algorithm>

#include "ByteCursor.h"
#include "GvcpConstants.h"

namespace camsim {

using namespace gvcp::status;

// A register already at this address is replaced.
void AddressSpace::AddRegister(std::uint32_t address, Register reg) { registers_[address] = std::move(reg); }

void AddressSpace::AddMemory(std::uint32_t base, std::vector<std::uint8_t> bytes, Access access) {
    // A block with the same base is replaced.
    memory_[base] = MemoryBlock{std::move(bytes), access, nullptr};
}

// A produced block is always read-only, so writes to it get kWriteProtect.
void AddressSpace::AddProducedMemory(std::uint32_t base, std::size_t size,
                                     std::function<std::vector<std::uint8_t>()> produce) {
    // The stored bytes only give the block its size.
    memory_[base] = MemoryBlock{std::vector<std::uint8_t>(size, 0), Access::ReadOnly, std::move(produce)};
}

void AddressSpace::RemoveMemory(std::uint32_t base) { memory_.erase(base); }

void AddressSpace::RemoveRegister(std::uint32_t address) { registers_.erase(address); }

Register* AddressSpace::FindRegister(std::uint32_t address) {
    const auto it = registers_.find(address);
    return it == registers_.end() ? nullptr : &it->second;
}

// Takes the block with the greatest base not above address (upper_bound, then one step back) and
// accepts it only when the whole range lies inside; sums use 64 bits so no range wraps. Example: a
// block at 0x1000 of 16 bytes serves address 0x100C with count 4 (end 0x1010), but not with count
// 5. A range spanning two adjacent blocks is refused.
const AddressSpace::MemoryBlock* AddressSpace::BlockFor(std::uint32_t address, std::size_t count,
                                                        std::uint32_t& base) const {
    auto it = memory_.upper_bound(address);
    if (it == memory_.begin()) return nullptr;
    --it;
    const std::uint64_t end = std::uint64_t{address} + count;
    if (end > std::uint64_t{it->first} + it->second.bytes.size()) return nullptr;
    base = it->first;
    return &it->second;
}

std::uint16_t AddressSpace::ReadWord(std::uint32_t address, std::uint32_t& value) const {
    // The alignment check comes before any lookup, so a register is reached only at its exact
    // aligned address.
    if (address % 4 != 0) return kBadAlignment;
    if (auto it = registers_.find(address); it != registers_.end()) {
        const Register& reg = it->second;
        // Reading a write-only register is refused as an unknown address: ACCESS_DENIED is
        // reserved for lost privilege, which hosts treat as losing the camera.
        if (reg.access == Access::WriteOnly) return kInvalidAddress;
        // A read hook, when set, decides the returned value from the stored one.
        value = reg.onRead ? reg.onRead(reg.value) : reg.value;
        return kSuccess;
    }
    std::uint32_t base = 0;
    const MemoryBlock* block = BlockFor(address, 4, base);
    if (block == nullptr || block->access == Access::WriteOnly) return kInvalidAddress;
    std::vector<std::uint8_t> scratch;
    // The word is assembled big-endian from the block's bytes at its offset from the base.
    value = LoadBigEndian32(block->Content(scratch).data() + (address - base));
    return kSuccess;
}

std::uint16_t AddressSpace::WriteWord(std::uint32_t address, std::uint32_t value) {
    if (address % 4 != 0) return kBadAlignment;
    if (auto it = registers_.find(address); it != registers_.end()) {
        Register& reg = it->second;
        if (reg.access == Access::ReadOnly) return kWriteProtect;
        // A write hook takes over the store entirely, and its status is the one returned.
        if (reg.onWrite) return reg.onWrite(value, reg.value);
        reg.value = value;
        return kSuccess;
    }
    std::uint32_t base = 0;
    const MemoryBlock* block = BlockFor(address, 4, base);
    if (block == nullptr) return kInvalidAddress;
    if (block->access == Access::ReadOnly) return kWriteProtect;
    // BlockFor gives a const pointer, so the bytes are reached through memory_[base], which exists
    // because base came from BlockFor.
    StoreBigEndian32(memory_[base].bytes.data() + (address - base), value);
    return kSuccess;
}

std::uint16_t AddressSpace::ReadBytes(std::uint32_t address, std::size_t count, std::vector<std::uint8_t>& out) const {
    out.clear();
    std::uint32_t base = 0;
    // The block path takes precedence, so registers at the same addresses are not consulted for a
    // range one block holds whole.
    if (const MemoryBlock* block = BlockFor(address, count, base)) {
        if (block->access == Access::WriteOnly) return kInvalidAddress;
        std::vector<std::uint8_t> scratch;
        const std::vector<std::uint8_t>& content = block->Content(scratch);
        const auto first = content.begin() + (address - base);
        out.assign(first, first + static_cast<std::ptrdiff_t>(count));
        return kSuccess;
    }
    // Anything else is read word by word, so memory reads reach registers too.
    const std::uint64_t end = std::uint64_t{address} + count;
    // Without this bound the word loop would pass 2^32 and its address would wrap to zero when
    // cast.
    if (end > 0x100000000ull) return kInvalidAddress;
    // Reads start at the aligned word below address, and the leading bytes are dropped afterwards.
    // Example: address 0x1006, count 4 reads words 0x1004 and 0x1008 (8 bytes), and out takes
    // bytes 2 to 5.
    const std::uint64_t firstWord = address & ~std::uint64_t{3};
    std::vector<std::uint8_t> words;
    for (std::uint64_t word = firstWord; word < end; word += 4) {
        std::uint32_t value = 0;
        const std::uint16_t status = ReadWord(static_cast<std::uint32_t>(word), value);
        // The first refused word ends the read with its status; out stays empty because it was
        // cleared on entry.
        if (status != kSuccess) return status;
        std::uint8_t bytes[4];
        StoreBigEndian32(bytes, value);
        words.insert(words.end(), bytes, bytes + 4);
    }
    const auto first = words.begin() + static_cast<std::ptrdiff_t>(address - firstWord);
    out.assign(first, first + static_cast<std::ptrdiff_t>(count));
    return kSuccess;
}

std::uint16_t AddressSpace::WriteBytes(std::uint32_t address, const std::vector<std::uint8_t>& data) {
    std::uint32_t base = 0;
    if (const MemoryBlock* block = BlockFor(address, data.size(), base)) {
        if (block->access == Access::ReadOnly) return kWriteProtect;
        std::copy(data.begin(), data.end(), memory_[base].bytes.begin() + (address - base));
        return kSuccess;
    }
    // Outside a block only whole aligned words can be written, since each goes through WriteWord.
    if (address % 4 != 0 || data.size() % 4 != 0) return kBadAlignment;
    if (std::uint64_t{address} + data.size() > 0x100000000ull) return kInvalidAddress;
    for (std::size_t offset = 0; offset < data.size(); offset += 4) {
        const std::uint16_t status =
            WriteWord(static_cast<std::uint32_t>(address + offset), LoadBigEndian32(data.data() + offset));
        // Words written before a refused one stay written.
        if (status != kSuccess) return status;
    }
    return kSuccess;
}

// Reads the stored value without the read hook; an address with no register gives 0.
std::uint32_t AddressSpace::Stored(std::uint32_t address) const {
    auto it = registers_.find(address);
    return it == registers_.end() ? 0 : it->second.value;
}

// Bypasses the access check and the write hook; an address with no register is ignored.
void AddressSpace::Store(std::uint32_t address, std::uint32_t value) {
    if (auto it = registers_.find(address); it != registers_.end()) it->second.value = value;
}

// Only an exact base matches; for a produced block these are its zero bytes, which only give its
// size.
const std::vector<std::uint8_t>* AddressSpace::MemoryAt(std::uint32_t base) const {
    auto it = memory_.find(base);
    return it == memory_.end() ? nullptr : &it->second.bytes;
}

// A register counts only at its exact address, a block at any of its bytes.
bool AddressSpace::Contains(std::uint32_t address) const {
    std::uint32_t base = 0;
    return registers_.count(address) != 0 || BlockFor(address, 1, base) != nullptr;
}

}  // namespace camsim
