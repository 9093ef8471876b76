// The GenTL remote device port of an opened GigE Vision camera: every port access becomes
// register or memory transactions on the device's control channel, and the port publishes
// where the camera keeps its own GenApi document.
//
// Accesses hold the port lock across the network transaction, so the accesses to one
// camera through its port are serialised. The caller's buffer always carries the bytes in
// the camera's (network) order.
#pragma once

#include "framework/DefaultPort.h"
#include "framework/IEnumerationInfo.h"
#include "gx/ControlChannel.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CCameraDevicePortGEV : public CDefaultPort<IPort> {
public:
    // `channel` stays the device module's; it may be null (the port then opens without a
    // URL and refuses accesses). `accessStatus` is the device's DEVICE_ACCESS_STATUS.
    CCameraDevicePortGEV(Gx::ControlChannel* channel, std::shared_ptr<IEnumerationInfo> deviceInfo,
                         int32_t accessStatus);
    ~CCameraDevicePortGEV() override;

    // An access that a transaction failed leaves its code and a text naming the camera's
    // answer as the thread's last error and answers GC_ERR_LAST_ERROR_STORED, so that the
    // consumer learns both; the port's own refusals are plain codes.
    GC_ERROR WritePort(uint64_t iAddress, const void* pBuffer, size_t* piSize) override;
    GC_ERROR ReadPort(uint64_t iAddress, void* pBuffer, size_t* piSize) override;
    // The same accesses for the host layer, which words its own messages: a failed
    // transaction answers its GenTL code, with the text stored as above.
    GC_ERROR WriteCamera(uint64_t iAddress, const void* pBuffer, size_t* piSize);
    GC_ERROR ReadCamera(uint64_t iAddress, void* pBuffer, size_t* piSize);
    // Whether the camera is out of this port's reach: the port is closed, or its control
    // channel has given the camera up. Without a channel the port has no camera to lose.
    bool CameraLost();
    // Reads the camera's first URL register and publishes its document. Throws
    // runtime_error when the register cannot be read; GC_ERR_IO for a URL that is not a
    // local one or cannot be parsed.
    GC_ERROR Initialize() override;
    void CreatePortInfo() override;
    void Close() override;

    // Standard: every access by READMEM/WRITEMEM. Legacy (the default): a 4-byte access is
    // one READREG/WRITEREG, and a 4-byte write of the heartbeat time-out also sets the
    // control channel's own heartbeat time-out. Takes effect at the next access.
    void SetEndianessMechanism(bool standard);
    bool IsLegacyEndianess() const { return legacy; }

private:
    // The GenTL answer to a failed transaction, which is traced and stored as the thread's
    // last error with a text that names the camera's answer.
    static GC_ERROR MapStatus(GxStatus status);

    Gx::ControlChannel* const channel;
    std::shared_ptr<IEnumerationInfo> deviceInfo;
    const int32_t accessStatus;
    std::atomic<bool> legacy{true};
};
