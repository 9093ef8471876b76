// The host register map of one Nivra device: one typed register for every register address
// of the host description nivra_host.xml, each a public member named after its node.
//
// As built, every register forwards: a read reads, and a write writes, the camera register
// of the same node name through the forwarder. Host components later give chosen registers
// another value source or subscribe to them through their members; member and map entry are
// the same object, so the map serves the change at once.
//
// The members come from the generated table of producer/host/nivra_host/registers.csv, the
// table that also writes the register nodes of the document, so the two cannot drift apart.
#pragma once

#include "host/NivraRegisterTable.h"
#include "host/RegisterForwarding.h"
#include "register_layer/ArrayRegister.h"
#include "register_layer/Register.h"
#include "register_layer/RegisterMap.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ProducerHost {

class NivraRegisters : public virtual register_layer::RegisterMap {
public:
    using Unsigned = register_layer::Register<unsigned int>;
    using Signed = register_layer::Register<int>;
    using Float = register_layer::Register<float>;
    template <size_t N>
    using Bytes = register_layer::ArrayRegister<unsigned char, N>;

    static constexpr size_t kRegisterCount = NIVRA_HOST_REGISTER_COUNT;

    // Builds every register bound to `forwarder` (never empty) and fills the map. Reads and
    // writes nothing; a forwarder without tables is fine.
    explicit NivraRegisters(std::shared_ptr<RegisterForwarding> forwarder);
    ~NivraRegisters() override;

    NivraRegisters(const NivraRegisters&) = delete;
    NivraRegisters& operator=(const NivraRegisters&) = delete;

    // Questions on the register tables; false while the forwarder has none.
    bool hasDeviceRegister(const std::string& name) const;
    bool isDeviceAddress(uint64_t address) const;
    bool hasHostRegister(const std::string& name) const;
    bool isHostAddress(uint64_t address) const;
    // On true `address` receives the camera address; on false it is untouched.
    bool getDeviceRegisterAddress(const std::string& name, uint64_t& address) const;

    // A 4-byte camera register by camera address or by the node name of the camera's
    // description. False on any failure, with `value` untouched; the last error then says
    // why (an unknown name: -1010 "There is no <name> register", also traced).
    bool readDeviceRegister(uint64_t cameraAddress, uint32_t& value);
    bool writeDeviceRegister(uint64_t cameraAddress, uint32_t value);
    bool readDeviceRegisterByName(const std::string& name, uint32_t& value);
    bool writeDeviceRegisterByName(const std::string& name, uint32_t value);
    // Whether the session with the camera has ended: values read from it before may no
    // longer hold.
    bool cameraLost() const { return forwarder_->cameraLost(); }

private:
    bool cameraAddressOf(const std::string& name, uint64_t& address) const;

    // Declared first: the registers' bound operations refer to it without owning it.
    std::shared_ptr<RegisterForwarding> forwarder_;

public:
#define NIVRA_DECLARE_UNSIGNED(name, address) std::shared_ptr<Unsigned> name;
#define NIVRA_DECLARE_SIGNED(name, address) std::shared_ptr<Signed> name;
#define NIVRA_DECLARE_FLOAT(name, address) std::shared_ptr<Float> name;
#define NIVRA_DECLARE_BYTES(name, address, length) std::shared_ptr<Bytes<length>> name;
    NIVRA_HOST_REGISTERS(NIVRA_DECLARE_UNSIGNED, NIVRA_DECLARE_SIGNED, NIVRA_DECLARE_FLOAT, NIVRA_DECLARE_BYTES)
#undef NIVRA_DECLARE_UNSIGNED
#undef NIVRA_DECLARE_SIGNED
#undef NIVRA_DECLARE_FLOAT
#undef NIVRA_DECLARE_BYTES
};

// Every register of the map by member name and address, in address order, for code that
// walks the whole map (diagnostics, tests).
struct NivraRegisterInfo {
    const char* name;
    uint64_t address;
    uint64_t size;
};
extern const NivraRegisterInfo kNivraRegisterInfo[NivraRegisters::kRegisterCount];

}  // namespace ProducerHost
