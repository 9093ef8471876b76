/*
 * Implements the register map as an ordered map from base address to entry. Declarations copy the
 * initial bytes into each entry, padded to a multiple of 4. Every access then goes through ReadRaw
 * or WriteRaw, which resolve the address with FindRegister and check bounds; only a guarded access
 * also checks access bits and calls the register's callback. Guarded writes keep a copy of the
 * register in m_backup so that a throwing callback can be undone. Typed helpers wrap the raw calls
 * and code numbers as little-endian bytes.
 */
#include "framework/RegisterMap.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Registers hold little-endian numbers whatever the host order, because the module XML
// documents describe them so; byte-wise coding keeps that explicit.
void StoreLE32(uint8_t* out, uint32_t value) {
    // Example: 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void StoreLE64(uint8_t* out, uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint32_t LoadLE32(const uint8_t* in) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= static_cast<uint32_t>(in[i]) << (8 * i);
    }
    return value;
}

// offset never exceeds size (the lookup guarantees it), so size - offset cannot wrap,
// unlike offset + length.
bool ExceedsRegister(uint64_t offset, uint64_t length, uint64_t size) {
    // Example: with size 8 and offset 4, length 5 is refused because 5 > 4, while length 4 fits
    // exactly.
    return length > size - offset;
}

}  // namespace

CRegisterMap::~CRegisterMap() = default;

void CRegisterMap::Clear() {
    m_registers.clear();
}

void CRegisterMap::Declare(uint64_t address, uint32_t access, const void* data, uint64_t length,
                           IRegisterSpace* callback) {
    if (address == INVALID_ADDRESS) {
        throw std::invalid_argument("Address is invalid.");
    }
    // Duplicate bases are refused, though a new register may still overlap an older one.
    if (m_registers.find(address) != m_registers.end()) {
        throw std::runtime_error(
            FormatMessage("Register %llu already declared.", static_cast<unsigned long long>(address)));
    }

    RegisterEntry entry;
    entry.access = access;
    entry.callback = callback;
    // A register declared without data has no bytes at all, so only an exact-base access of length
    // 0 can succeed on it.
    if (data != nullptr) {
        // reserve rejects absurd lengths with std::length_error before the rounding below
        // could wrap.
        entry.data.reserve(static_cast<size_t>(length));
        // Rounds up to a multiple of 4: length 5 gives 8, length 8 stays 8, and the extra bytes
        // are zero.
        const uint64_t padded = (length + 3) & ~static_cast<uint64_t>(3);
        entry.data.assign(static_cast<size_t>(padded), 0);
        if (length != 0) {
            std::memcpy(entry.data.data(), data, static_cast<size_t>(length));
        }
    }
    m_registers.emplace(address, std::move(entry));
}

void CRegisterMap::DeclareString(uint64_t address, uint32_t access, const char* text, uint64_t length,
                                 IRegisterSpace* callback) {
    // Example: length 8 with the text "abc" copies 4 bytes (the text and its NUL) and leaves 4
    // zeros.
    std::vector<uint8_t> bytes(static_cast<size_t>(length), 0);
    // A text of `length` characters or more fills the register without its NUL.
    const uint64_t textSize = std::strlen(text) + 1;
    if (length != 0) {
        std::memcpy(bytes.data(), text, static_cast<size_t>(std::min(length, textSize)));
    }
    Declare(address, access, bytes.data(), length, callback);
}

void CRegisterMap::DeclareBool(uint64_t address, uint32_t access, bool value, IRegisterSpace* callback) {
    DeclareUInt32(address, access, value ? 1u : 0u, callback);
}

void CRegisterMap::DeclareUInt32(uint64_t address, uint32_t access, uint32_t value, IRegisterSpace* callback) {
    uint8_t bytes[4];
    StoreLE32(bytes, value);
    Declare(address, access, bytes, sizeof(bytes), callback);
}

void CRegisterMap::DeclareUInt64(uint64_t address, uint32_t access, uint64_t value, IRegisterSpace* callback) {
    uint8_t bytes[8];
    StoreLE64(bytes, value);
    Declare(address, access, bytes, sizeof(bytes), callback);
}

void CRegisterMap::ReadBytes(uint64_t address, void* buffer, uint64_t length) {
    ReadRaw(address, buffer, length, false);
}

void CRegisterMap::WriteBytes(uint64_t address, const void* data, uint64_t length) {
    WriteRaw(address, data, length, false);
}

void CRegisterMap::WriteString(uint64_t address, const char* text) {
    // Writes the text with its NUL, unguarded; a text longer than the register minus the offset
    // throws std::out_of_range.
    WriteRaw(address, text, std::strlen(text) + 1, false);
}

bool CRegisterMap::ReadBool(uint64_t address) {
    // Any non-zero 32-bit value counts as true; booleans are stored as 1 or 0.
    return ReadUInt32(address) != 0;
}

uint32_t CRegisterMap::ReadUInt32(uint64_t address) {
    uint8_t bytes[4];
    ReadRaw(address, bytes, sizeof(bytes), false);
    return LoadLE32(bytes);
}

void CRegisterMap::WriteBool(uint64_t address, bool value) {
    WriteUInt32(address, value ? 1u : 0u);
}

void CRegisterMap::WriteUInt32(uint64_t address, uint32_t value) {
    uint8_t bytes[4];
    StoreLE32(bytes, value);
    WriteRaw(address, bytes, sizeof(bytes), false);
}

void CRegisterMap::WriteUInt64(uint64_t address, uint64_t value) {
    uint8_t bytes[8];
    StoreLE64(bytes, value);
    WriteRaw(address, bytes, sizeof(bytes), false);
}

void CRegisterMap::Read(uint64_t address, void* buffer, uint64_t length) {
    ReadRaw(address, buffer, length, true);
}

void CRegisterMap::Write(uint64_t address, const void* data, uint64_t length) {
    WriteRaw(address, data, length, true);
}

void CRegisterMap::ReadRaw(uint64_t address, void* buffer, uint64_t length, bool checkAccess) {
    if (address == INVALID_ADDRESS) {
        throw std::invalid_argument("Address is invalid.");
    }
    const auto shownAddress = static_cast<unsigned long long>(address);
    uint64_t base = 0;
    RegisterEntry* entry = FindRegister(address, true, base);
    if (entry == nullptr) {
        throw std::invalid_argument(FormatMessage("Register %llu is not available.", shownAddress));
    }
    if (checkAccess && (entry->access & ACCESS_READ) == 0) {
        throw access_error(FormatMessage("Register %llu is not readable.", shownAddress));
    }
    // The address may lie inside a register, not only at its base; offset is the distance into it.
    const uint64_t offset = address - base;
    if (ExceedsRegister(offset, length, entry->data.size())) {
        throw std::out_of_range(FormatMessage("Register %llu read access range error.", shownAddress));
    }
    // The callback sees the whole register from its base, not just the requested range, and may
    // refresh the contents before they are copied out.
    if (checkAccess && entry->callback != nullptr) {
        entry->callback->OnRegisterRead(base, entry->data.data(), entry->data.size());
    }
    if (length != 0) {
        std::memcpy(buffer, entry->data.data() + offset, static_cast<size_t>(length));
    }
}

void CRegisterMap::WriteRaw(uint64_t address, const void* data, uint64_t length, bool checkAccess) {
    if (address == INVALID_ADDRESS) {
        throw std::invalid_argument("Address is invalid.");
    }
    const auto shownAddress = static_cast<unsigned long long>(address);
    uint64_t base = 0;
    RegisterEntry* entry = FindRegister(address, true, base);
    if (entry == nullptr) {
        throw std::invalid_argument(FormatMessage("Register %llu is not available.", shownAddress));
    }
    if (checkAccess && (entry->access & ACCESS_WRITE) == 0) {
        throw access_error(FormatMessage("Register %llu is not writable.", shownAddress));
    }
    const uint64_t offset = address - base;
    if (ExceedsRegister(offset, length, entry->data.size())) {
        throw std::out_of_range(FormatMessage("Register %llu write access range error.", shownAddress));
    }

    // Unguarded writes skip both the backup and the callback, so the module updating its own
    // registers never triggers them.
    if (!checkAccess) {
        if (length != 0) {
            std::memcpy(entry->data.data() + offset, data, static_cast<size_t>(length));
        }
        return;
    }

    // A callback that refuses the new value must leave the register as it was, so the
    // whole previous contents are kept until it has returned.
    m_backup.assign(entry->data.begin(), entry->data.end());
    if (length != 0) {
        std::memcpy(entry->data.data() + offset, data, static_cast<size_t>(length));
    }
    if (entry->callback != nullptr) {
        try {
            // The callback receives the register after the new bytes are in place, so it sees the
            // value being written.
            entry->callback->OnRegisterWrite(base, entry->data.data(), entry->data.size());
        } catch (...) {
            // Restores every byte, including the part outside the written range, then rethrows the
            // callback's exception to the caller.
            std::copy(m_backup.begin(), m_backup.end(), entry->data.begin());
            throw;
        }
    }
}

CRegisterMap::RegisterEntry* CRegisterMap::FindRegister(uint64_t address, bool allowContaining,
                                                        uint64_t& baseAddress) {
    // Exact match comes first: at 0x14, a register based there wins over an overlapping one based
    // at 0x10.
    auto exact = m_registers.find(address);
    if (exact != m_registers.end()) {
        baseAddress = exact->first;
        return &exact->second;
    }
    if (!allowContaining) {
        return nullptr;
    }
    // Registers may overlap; the lowest containing base wins, hence the walk from the start.
    for (auto& [base, entry] : m_registers) {
        // Bases are visited in ascending order, so once one passes the address no later register
        // can contain it.
        if (base > address) {
            break;
        }
        // Example: base 0x10 with 8 bytes contains 0x16 (offset 6 < 8) but not 0x18.
        if (address - base < entry.data.size()) {
            baseAddress = base;
            return &entry;
        }
    }
    return nullptr;
}

std::string CRegisterMap::FormatMessage(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // An encoding failure gives an empty message; longer output is cut to fit the buffer.
    if (written < 0) {
        return std::string();
    }
    return std::string(buffer);
}
