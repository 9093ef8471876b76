// What the host register map needs of the forwarder that stands behind its registers: typed
// reads and writes by host address (each reaching the camera register of the same node name),
// 4-byte accesses by camera address, and the register tables of both descriptions.
//
// The map binds its registers to these operations; failures leave them as exceptions
// (`ProducerHost::GenTLException` where a GenTL code is known), which the registers trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ProducerHost {

// Name and address questions on the register nodes of the camera's description ("device")
// and of the host description ("host"). Exact names, no aliases.
class RegisterTables {
public:
    virtual ~RegisterTables() = default;
    virtual bool hasDeviceRegister(const std::string& name) const = 0;
    virtual bool isDeviceAddress(uint64_t address) const = 0;
    virtual bool hasHostRegister(const std::string& name) const = 0;
    virtual bool isHostAddress(uint64_t address) const = 0;
    // On true `address` receives the camera address of the node; on false it is untouched.
    virtual bool getDeviceRegisterAddress(const std::string& name, uint64_t& address) const = 0;
};

class RegisterForwarding {
public:
    virtual ~RegisterForwarding() = default;

    virtual uint32_t readUnsigned(uint64_t hostAddress) = 0;
    virtual int32_t readSigned(uint64_t hostAddress) = 0;
    virtual float readFloat(uint64_t hostAddress) = 0;
    // Exactly `size` bytes: the byte length of the host register.
    virtual void readBytes(uint64_t hostAddress, uint8_t* bytes, size_t size) = 0;

    virtual void writeUnsigned(uint64_t hostAddress, uint32_t value) = 0;
    virtual void writeSigned(uint64_t hostAddress, int32_t value) = 0;
    virtual void writeFloat(uint64_t hostAddress, float value) = 0;
    virtual void writeBytes(uint64_t hostAddress, const uint8_t* bytes, size_t size) = 0;

    // A 4-byte camera register by camera address, without mapping.
    virtual uint32_t readDevice(uint64_t cameraAddress) = 0;
    virtual void writeDevice(uint64_t cameraAddress, uint32_t value) = 0;

    // Whether the camera is out of reach for good (the session with it has ended): what was
    // read from it before may no longer hold.
    virtual bool cameraLost() const = 0;

    // The tables, or empty while either description is missing. The caller holds its own
    // reference for the time of its question.
    virtual std::shared_ptr<const RegisterTables> mapper() const = 0;
};

}  // namespace ProducerHost
