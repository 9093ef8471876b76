// A device of the test producer: a CDefaultDevice with one stream entry, whose stream
// module (CTestStream) fills buffers with a test pattern, a plain-memory remote port, and
// the module event through which it reports its loss when the script loses it.
#pragma once

#include "TestRemotePort.h"

#include "framework/DefaultDevice.h"
#include "framework/ModuleEventSlot.h"

#include <atomic>
#include <memory>

class CTestDevice : public CDefaultDevice {
public:
    static constexpr const char* kStreamId = "Stream0";

    CTestDevice(std::shared_ptr<IEnumerationInfo> deviceInfo, GenTLHandle parent, int32_t openFlags);
    ~CTestDevice() override;

    GC_ERROR Initialize() override;
    void Close() override;
    void CreatePortInfo() override;
    GC_ERROR GetPort(PORT_HANDLE* phRemoteDevice) override;
    GC_ERROR CreateDataStream(uint64_t index, DS_HANDLE* phDataStream) override;
    GC_ERROR RegisterEvent(EVENT_TYPE iEventID, EVENT_HANDLE* phEvent) override;
    GC_ERROR UnregisterEvent(EVENT_TYPE iEventID) override;

    // The script lost the device: reports it through the module event as the device's
    // notification settings say. Any thread, without the module lock, as a transport's
    // heartbeat thread would. True when an event was delivered.
    bool OnDeviceLost();
    bool IsLost() const { return lost.load(); }

private:
    std::atomic<bool> lost{false};
    // Shared with the remote port, which may outlive the device in a consumer's hands.
    std::shared_ptr<std::atomic<bool>> remoteLost = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<CTestRemotePort> remotePort;
    GenTLHandle remotePortHandle = 0;
    CModuleEventSlot moduleEvent;
};
