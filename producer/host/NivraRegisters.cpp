/*
 * Builds the host register map. Each register of the generated table gets a read and a write that
 * call the forwarder at that register's own address, and every register is then added to the map.
 * The queries consult whatever tables the forwarder holds at the time, and answer false when it
 * holds none. Camera reads and writes by address or by name turn exceptions into false.
 * kNivraRegisterInfo is expanded from the same table, so its entries and their order match the
 * members.
 */
#include "host/NivraRegisters.h"

#include "api/GenTLTrace.h"
#include "api/LastError.h"
#include "register_layer/GenTLException.h"

#include <array>
#include <exception>
#include <utility>

namespace ProducerHost {

namespace {

// The registers refer to the forwarder by plain pointer: the map owns the forwarder for as
// long as any of its registers exists, and a register must not keep it alive by itself.
std::shared_ptr<NivraRegisters::Unsigned> MakeUnsigned(RegisterForwarding* forwarder, uint64_t address) {
    // The lambdas copy the pointer and the address, so each register always forwards to the one
    // address it was built with.
    return std::make_shared<NivraRegisters::Unsigned>(
        address, [forwarder, address] { return forwarder->readUnsigned(address); },
        [forwarder, address](const unsigned int& value) { forwarder->writeUnsigned(address, value); });
}

std::shared_ptr<NivraRegisters::Signed> MakeSigned(RegisterForwarding* forwarder, uint64_t address) {
    return std::make_shared<NivraRegisters::Signed>(
        address, [forwarder, address] { return forwarder->readSigned(address); },
        [forwarder, address](const int& value) { forwarder->writeSigned(address, value); });
}

std::shared_ptr<NivraRegisters::Float> MakeFloat(RegisterForwarding* forwarder, uint64_t address) {
    return std::make_shared<NivraRegisters::Float>(
        address, [forwarder, address] { return forwarder->readFloat(address); },
        [forwarder, address](const float& value) { forwarder->writeFloat(address, value); });
}

template <size_t N>
std::shared_ptr<NivraRegisters::Bytes<N>> MakeBytes(RegisterForwarding* forwarder, uint64_t address) {
    using Value = std::array<unsigned char, N>;
    return std::make_shared<NivraRegisters::Bytes<N>>(
        address,
        [forwarder, address] {
            // The read starts from a zero-filled array of N bytes and returns that whole array.
            Value value{};
            forwarder->readBytes(address, value.data(), N);
            return value;
        },
        [forwarder, address](const Value& value) { forwarder->writeBytes(address, value.data(), N); });
}

}  // namespace

NivraRegisters::NivraRegisters(std::shared_ptr<RegisterForwarding> forwarder) : forwarder_(std::move(forwarder)) {
    // Every register shares this one raw pointer; forwarder_ keeps the object alive for the map's
    // lifetime.
    RegisterForwarding* const f = forwarder_.get();
#define NIVRA_MAKE_UNSIGNED(name, address) name = MakeUnsigned(f, address);
#define NIVRA_MAKE_SIGNED(name, address) name = MakeSigned(f, address);
#define NIVRA_MAKE_FLOAT(name, address) name = MakeFloat(f, address);
#define NIVRA_MAKE_BYTES(name, address, length) name = MakeBytes<length>(f, address);
    // First expansion of the table: one macro per register kind assigns each member its new
    // register.
    NIVRA_HOST_REGISTERS(NIVRA_MAKE_UNSIGNED, NIVRA_MAKE_SIGNED, NIVRA_MAKE_FLOAT, NIVRA_MAKE_BYTES)
#undef NIVRA_MAKE_UNSIGNED
#undef NIVRA_MAKE_SIGNED
#undef NIVRA_MAKE_FLOAT
#undef NIVRA_MAKE_BYTES

#define NIVRA_ADD(name, ...) add(name);
    NIVRA_HOST_REGISTERS(NIVRA_ADD, NIVRA_ADD, NIVRA_ADD, NIVRA_ADD)
#undef NIVRA_ADD
}

NivraRegisters::~NivraRegisters() = default;

bool NivraRegisters::hasDeviceRegister(const std::string& name) const {
    // The tables are fetched again on each call; without them the answer is false.
    const auto tables = forwarder_->mapper();
    return tables && tables->hasDeviceRegister(name);
}

bool NivraRegisters::isDeviceAddress(uint64_t address) const {
    const auto tables = forwarder_->mapper();
    return tables && tables->isDeviceAddress(address);
}

bool NivraRegisters::hasHostRegister(const std::string& name) const {
    const auto tables = forwarder_->mapper();
    return tables && tables->hasHostRegister(name);
}

bool NivraRegisters::isHostAddress(uint64_t address) const {
    const auto tables = forwarder_->mapper();
    return tables && tables->isHostAddress(address);
}

bool NivraRegisters::getDeviceRegisterAddress(const std::string& name, uint64_t& address) const {
    const auto tables = forwarder_->mapper();
    return tables && tables->getDeviceRegisterAddress(name, address);
}

bool NivraRegisters::readDeviceRegister(uint64_t cameraAddress, uint32_t& value) {
    // Any exception of any type becomes false, and value is written only after a successful read.
    try {
        value = forwarder_->readDevice(cameraAddress);
        return true;
    } catch (...) {
        return false;
    }
}

bool NivraRegisters::writeDeviceRegister(uint64_t cameraAddress, uint32_t value) {
    try {
        forwarder_->writeDevice(cameraAddress, value);
        return true;
    } catch (const GenTLException& error) {
        // A refused port write is already stored; an address the camera cannot have is not.
        SetLastErrorText(error.errorCode(), error.what());
        return false;
    } catch (const std::exception& error) {
        SetLastErrorText(GC_ERR_ERROR, error.what());
        return false;
    } catch (...) {
        SetLastError(GC_ERR_ERROR);
        return false;
    }
}

bool NivraRegisters::cameraAddressOf(const std::string& name, uint64_t& address) const {
    const auto tables = forwarder_->mapper();
    // Without tables the result is false, and no last error is set here.
    if (!tables) {
        return false;
    }
    if (tables->getDeviceRegisterAddress(name, address)) {
        return true;
    }
    // The camera lacks the register: no address to reach, not a failed communication,
    // which a consumer takes for a lost camera.
    const std::string text = "There is no " + name + " register";
    // Reported as GC_ERR_INVALID_ADDRESS and traced, so the caller sees a missing register rather
    // than a failed transfer.
    SetLastErrorText(GC_ERR_INVALID_ADDRESS, text.c_str());
    GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE, "%s", text.c_str());
    return false;
}

bool NivraRegisters::readDeviceRegisterByName(const std::string& name, uint32_t& value) {
    uint64_t address = 0;
    // When the name has no address, the read never runs and value stays untouched.
    return cameraAddressOf(name, address) && readDeviceRegister(address, value);
}

bool NivraRegisters::writeDeviceRegisterByName(const std::string& name, uint32_t value) {
    uint64_t address = 0;
    if (!cameraAddressOf(name, address)) {
        return false;
    }
    return writeDeviceRegister(address, value);
}

// Each table entry becomes its member name as text, its address and its size; unsigned, signed and
// float registers are 4-byte words, and byte registers use their table length.
const NivraRegisterInfo kNivraRegisterInfo[NivraRegisters::kRegisterCount] = {
#define NIVRA_INFO_WORD(name, address) {#name, address, 4},
#define NIVRA_INFO_BYTES(name, address, length) {#name, address, length},
    NIVRA_HOST_REGISTERS(NIVRA_INFO_WORD, NIVRA_INFO_WORD, NIVRA_INFO_WORD, NIVRA_INFO_BYTES)
#undef NIVRA_INFO_WORD
#undef NIVRA_INFO_BYTES
};

}  // namespace ProducerHost
