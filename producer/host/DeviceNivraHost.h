// The GenTL device module of one opened Nivra camera: the GigE Vision device with the host's
// open sequence. After the GigE Vision open it takes the host register map from its remote
// port and checks the camera's versions; only a camera that passes, opened with control,
// gets the producer version, raw-image output off and the payload controller, so a refused
// camera and a read-only open leave the camera as it was. Last the GVCP command time-outs
// are lengthened. It offers module events only.
#pragma once

#include "gev/DeviceGEV.h"

#include <memory>

namespace ProducerHost {
class NivraRegisters;
class PayloadController;
class RegAccessForwarder;
}  // namespace ProducerHost

class CDeviceNivraHost : public CDeviceGEV {
public:
    static constexpr uint32_t kCommandTimeoutMs = 800;

    CDeviceNivraHost(std::shared_ptr<IEnumerationInfo> deviceInfo, GenTLHandle parent, int32_t openFlags,
                     bool connectionGuardEnable);
    ~CDeviceNivraHost() override;

    GC_ERROR Initialize() override;
    void CreatePortInfo() override;
    GC_ERROR RegisterEvent(EVENT_TYPE iEventID, EVENT_HANDLE* phEvent) override;
    GC_ERROR UnregisterEvent(EVENT_TYPE iEventID) override;
    std::shared_ptr<RemotePort> CreateRemotePort() override;
    std::shared_ptr<IStream> CreateStreamObject(uint64_t index,
                                                const std::shared_ptr<CDeviceInfoGEV>& deviceInfo) override;

    std::shared_ptr<ProducerHost::NivraRegisters> Registers() const { return registers; }
    std::shared_ptr<ProducerHost::PayloadController> Controller() const { return payloadController; }

private:
    bool OpensWithControl() const;
    GC_ERROR LengthenCommandTimeouts();

    std::shared_ptr<ProducerHost::NivraRegisters> registers;
    std::shared_ptr<ProducerHost::PayloadController> payloadController;
    std::shared_ptr<ProducerHost::RegAccessForwarder> forwarder;
};
