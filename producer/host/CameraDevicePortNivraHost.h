// The remote device port of an opened Nivra camera, as the consumer sees it: its one GenApi
// document is the producer's host device document, its register space is the host register
// map, and every address the map does not serve goes to the camera unchanged.
//
// Reads are served by the map whenever a host register holds the address, so a consumer that
// reads the host document in pieces gets the document for every piece. Writes go to the map
// at a register's start and, inside a register, when the register accepts them; otherwise to
// the camera. The port adds no lock: the map has none and the camera path has the GigE
// Vision port's.
#pragma once

#include "gev/CameraDevicePortGEV.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ProducerHost {
class NivraRegisters;
class RegAccessForwarder;
}

class CCameraDevicePortNivraHost : public CCameraDevicePortGEV,
                                   public std::enable_shared_from_this<CCameraDevicePortNivraHost> {
public:
    static constexpr uint64_t kHostDocumentAddress = 0xC00C0000;
    static constexpr const char* kPortId = "Korvel nivra Device Port";
    static constexpr const char* kModelNameWriteRejected = "Rejected write access to read-only DeviceModelName register";

    // Must be owned by a shared pointer before Initialize: the forwarder reaches the camera
    // through a weak reference to this port.
    CCameraDevicePortNivraHost(Gx::ControlChannel* channel, std::shared_ptr<IEnumerationInfo> deviceInfo,
                               int32_t accessStatus);
    ~CCameraDevicePortNivraHost() override;

    GC_ERROR WritePort(uint64_t iAddress, const void* pBuffer, size_t* piSize) override;
    GC_ERROR ReadPort(uint64_t iAddress, void* pBuffer, size_t* piSize) override;
    // Port information, the host register map (reading the camera's own document), the host
    // document at kHostDocumentAddress and the model-name register. GC_ERR_LAST_ERROR_STORED
    // when the map cannot be built; a second call builds a new map.
    GC_ERROR Initialize() override;
    void CreatePortInfo() override;

    // Builds the forwarder and the host register map; 0 or GC_ERR_LAST_ERROR_STORED (-1010
    // with the reason stored).
    GC_ERROR ConfigureRegMap();

    // Empty until Initialize succeeded; shared with the device, its streams and the controller.
    std::shared_ptr<ProducerHost::NivraRegisters> Registers() const { return registers; }
    // The forwarder behind the map: camera registers by camera address.
    std::shared_ptr<ProducerHost::RegAccessForwarder> Forwarder() const { return forwarder; }

private:
    void ServeModelName();

    std::shared_ptr<IEnumerationInfo> info;
    std::shared_ptr<ProducerHost::RegAccessForwarder> forwarder;
    std::shared_ptr<ProducerHost::NivraRegisters> registers;
};
