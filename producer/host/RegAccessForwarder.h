// The bridge between the host register map and the camera.
//
// A forwarder holds the camera port's read and write functions and the register mapper built
// from the host description (nivra_host.xml, carried in the library) and the camera's own
// description (read through the port when the forwarder is made). A host register bound to
// it reads and writes the camera register of the same node name; a host register whose node
// the camera lacks reads a stand-in value (the mapper's default, 0.0 or zero bytes).
//
// Without a mapper (either description empty) the forwarder is still a valid object, but
// every access fails with GenTLException -1002. After construction nothing changes, so any
// thread may use it without a lock; serialising camera accesses is the port's business.
#pragma once

#include "host/DeviceXml.h"
#include "host/RegisterForwarding.h"
#include "host/RegisterMapper.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace ProducerHost {

// Writes `*size` bytes from the buffer at a camera register address; returns a GenTL status.
using PortWriteFunction = std::function<int32_t(uint64_t address, const void* buffer, size_t* size)>;
// Whether the port has lost its camera for good.
using PortLostFunction = std::function<bool()>;

constexpr const char* kHostXmlName = "nivra_host.xml";

class RegAccessForwarder final : public RegisterForwarding {
public:
    // Reads the camera's description through `read`; its failures (std::runtime_error) and
    // the mapper's refusal of a description (GenTLException -1001, standard parse errors)
    // leave the constructor. An empty description leaves the forwarder without a mapper.
    // Without `lost` the camera counts as never lost.
    RegAccessForwarder(PortReadFunction read, PortWriteFunction write, PortLostFunction lost = {});

    // Returns when a mapper exists and `address` fits in 32 bits; otherwise throws
    // GenTLException -1002 (no mapper) or -1015 (wider address). Sets no last error.
    void checkAddress(uint64_t address) const;

    // Whether a host register's reads reach the camera: false without a mapper and for a
    // node the camera's document lacks (reads then get the stand-in value).
    bool forwards(uint64_t hostAddress) const noexcept { return mapper_ && mapper_->mapsAddress(hostAddress); }

    // By host address: the camera register of the same node name, or the stand-in value of
    // a node the camera's document lacks. A read the camera refuses fails with the camera's
    // refusal.
    uint32_t readUnsigned(uint64_t hostAddress) override;
    int32_t readSigned(uint64_t hostAddress) override;
    float readFloat(uint64_t hostAddress) override;
    void readBytes(uint64_t hostAddress, uint8_t* bytes, size_t size) override;

    // By host address. A 32-bit integer whose node the camera lacks is accepted only when it
    // equals the node's default; floats and byte arrays fail with GenTLException -1015. A
    // write the camera refuses fails with the camera's refusal.
    void writeUnsigned(uint64_t hostAddress, uint32_t value) override;
    void writeSigned(uint64_t hostAddress, int32_t value) override;
    void writeFloat(uint64_t hostAddress, float value) override;
    void writeBytes(uint64_t hostAddress, const uint8_t* bytes, size_t size) override;

    // By camera address, without mapping: one port call for the value's size. The bytes are
    // the port's, in host order; bytes the port leaves unfilled are zero. A port status other
    // than 0 is stored as the thread's last error with a message, traced, and thrown; the
    // message gives the GenTL code in decimal and what the port said of the camera's answer.
    uint32_t readDevice(uint64_t cameraAddress) override { return readDevice<uint32_t>(cameraAddress); }
    void writeDevice(uint64_t cameraAddress, uint32_t value) override { writeDevice<uint32_t>(cameraAddress, value); }

    template <class T>
    T readDevice(uint64_t cameraAddress) const {
        static_assert(std::is_trivially_copyable_v<T>, "camera registers hold plain bytes");
        T value{};
        readCamera(cameraAddress, &value, sizeof value);
        return value;
    }

    template <class T>
    void writeDevice(uint64_t cameraAddress, const T& value) const {
        static_assert(std::is_trivially_copyable_v<T>, "camera registers hold plain bytes");
        writeCamera(cameraAddress, &value, sizeof value);
    }

    bool cameraLost() const override { return portLost_ && portLost_(); }

    std::shared_ptr<const RegisterTables> mapper() const override { return mapper_; }

    // The embedded host description (empty after an error trace when it is missing), and the
    // camera's description read through `read`. The constructor does both itself.
    static std::string loadHostXml();
    static std::string loadDeviceXml(const PortReadFunction& read);

private:
    // Throws -1002 without a mapper; otherwise the camera address of the host register.
    uint64_t cameraAddressOf(uint64_t hostAddress) const;
    // The camera address, or none when the camera's document lacks the node or puts it past
    // 32 bits; throws -1002 without a mapper.
    std::optional<uint64_t> mappedCameraAddress(uint64_t hostAddress) const;
    void readCamera(uint64_t cameraAddress, void* buffer, size_t size) const;
    void writeCamera(uint64_t cameraAddress, const void* buffer, size_t size) const;

    PortReadFunction portRead_;
    PortWriteFunction portWrite_;
    PortLostFunction portLost_;
    std::shared_ptr<const RegisterMapper> mapper_;
};

}  // namespace ProducerHost
