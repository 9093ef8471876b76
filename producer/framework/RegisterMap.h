// The in-memory address space behind a module's own port.
//
// The port functions reach it through guarded accesses (`Read`, `Write`): access bits are
// tested and the register's callback runs. The module's own code declares, fills and
// updates it through unguarded accesses, which do neither. Errors are thrown, never
// returned; the C API turns them into GenTL statuses.
//
// The map has no lock: every user holds the owning module's lock, and callbacks run on
// the calling thread inside it.
#pragma once

#include "framework/IRegisterSpace.h"

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

class CRegisterMap {
public:
    static constexpr uint32_t ACCESS_READ = 1;
    static constexpr uint32_t ACCESS_WRITE = 2;
    static constexpr uint32_t ACCESS_READ_WRITE = ACCESS_READ | ACCESS_WRITE;

    // Refused by every operation, declarations included; never a register's base.
    static constexpr uint64_t INVALID_ADDRESS = 0xFFFFFFFFFFFFFFFFull;

    struct RegisterEntry {
        uint32_t access = 0;
        // Declared length rounded up to a multiple of 4; empty when declared without data.
        std::vector<uint8_t> data;
        // Not owned; the map never deletes it.
        IRegisterSpace* callback = nullptr;
    };

    // Thrown only by guarded reads of unreadable and guarded writes of unwritable
    // registers, so that the port layer can tell "access denied" from "bad address".
    class access_error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    CRegisterMap() = default;

    // The order of the virtual operations is part of the class; do not reorder.
    virtual ~CRegisterMap();
    virtual void Clear();
    virtual void Declare(uint64_t address, uint32_t access, const void* data, uint64_t length,
                         IRegisterSpace* callback);
    virtual void DeclareString(uint64_t address, uint32_t access, const char* text, uint64_t length,
                               IRegisterSpace* callback);
    virtual void DeclareBool(uint64_t address, uint32_t access, bool value, IRegisterSpace* callback);
    virtual void DeclareUInt32(uint64_t address, uint32_t access, uint32_t value, IRegisterSpace* callback);
    virtual void DeclareUInt64(uint64_t address, uint32_t access, uint64_t value, IRegisterSpace* callback);
    virtual void ReadBytes(uint64_t address, void* buffer, uint64_t length);
    virtual void WriteBytes(uint64_t address, const void* data, uint64_t length);
    virtual void WriteString(uint64_t address, const char* text);
    virtual bool ReadBool(uint64_t address);
    virtual uint32_t ReadUInt32(uint64_t address);
    virtual void WriteBool(uint64_t address, bool value);
    virtual void WriteUInt32(uint64_t address, uint32_t value);
    virtual void WriteUInt64(uint64_t address, uint64_t value);
    virtual void Read(uint64_t address, void* buffer, uint64_t length);
    virtual void Write(uint64_t address, const void* data, uint64_t length);
    virtual void ReadRaw(uint64_t address, void* buffer, uint64_t length, bool checkAccess);
    virtual void WriteRaw(uint64_t address, const void* data, uint64_t length, bool checkAccess);

    // An exact base address wins; otherwise, when allowed, the register with the lowest base
    // address that contains the address. Null when none; `baseAddress` is then untouched.
    RegisterEntry* FindRegister(uint64_t address, bool allowContaining, uint64_t& baseAddress);

    // printf-style into a 256-byte buffer: at most 255 characters.
    static std::string FormatMessage(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 1, 2)))
#endif
        ;

private:
    std::map<uint64_t, RegisterEntry> m_registers;
    // Previous contents of the register during a guarded write; reused to avoid an
    // allocation per write.
    std::vector<uint8_t> m_backup;
};
