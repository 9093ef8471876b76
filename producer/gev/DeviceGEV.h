// The GenTL device module of one GigE Vision camera.
//
// Opening it takes a GVCP control channel with the access the consumer asked for, creates
// the remote device port, the event stream of the camera's message channel and the one
// stream entry; it serves the device module's own transport-layer registers from the
// channel and from values fixed at open, delivers the module events (device lost, test
// event) and opens the data stream on request.
//
// The host layer derives its device from this class and replaces some of the virtual
// operations below; their order and meaning are part of that contract.
#pragma once

#include "framework/DefaultDevice.h"
#include "framework/DefaultPort.h"
#include "framework/ModuleEventSlot.h"
#include "gx/ControlChannel.h"

#include <cstdint>
#include <memory>

class CCameraEventStreamGEV;
class CDeviceInfoGEV;

class CDeviceGEV : public CDefaultDevice, public Gx::ControlChannel::SurpriseRemovalCallback {
public:
    // The device module's GigE Vision registers (DeviceGEV.xml).
    enum GevRegister : uint64_t {
        REG_LINK_COMMAND_TIMEOUT = 0xA00,
        REG_LINK_COMMAND_RETRY_COUNT = 0xA04,
        REG_COMMAND_DUPLICATION_ENABLE = 0xA08,
        REG_STATISTIC_READ_WRITE_TIMEOUT_COUNT = 0xA0C,
        REG_GEV_DEVICE_MAC_ADDRESS = 0xA1C,  // 8 bytes
        REG_GEV_DEVICE_IP_ADDRESS = 0xA24,
        REG_GEV_DEVICE_SUBNET_MASK = 0xA28,
        REG_GEV_DEVICE_GATEWAY = 0xA2C,
        REG_HEARTBEAT_TIMEOUT = 0xA30,
        REG_DEVICE_TIMESTAMP_FREQUENCY = 0xA34,
        REG_INTERFACE_LINK_SPEED = 0xA38,
        REG_FIREWALL_TRAVERSAL_INTERVAL = 0xA9C,
        REG_TEST_EVENT_GENERATE = 0xAA0,
    };

    // EventTestPort of DeviceGEV.xml: the ID, then a steady-clock time stamp in ns.
    static constexpr int32_t kTestEventId = 0x7E57;
    static constexpr size_t kTestEventSize = 12;
    static constexpr uint32_t kInitialLinkCommandTimeoutMs = 1200;
    static constexpr uint32_t kInitialLinkCommandRetryCount = 2;
    static constexpr uint32_t kTimestampFrequencyHz = 1000000000;
    // Heartbeat time-outs while a debugger holds the process, with and without the guard.
    static constexpr uint32_t kDebugHeartbeatWithGuardMs = 3600000;
    static constexpr uint32_t kDebugHeartbeatWithoutGuardMs = 300000;
    static constexpr const char* kHeartbeatTimeoutVariable = "GEV_HEARTBEAT_TIMEOUT";

    // `deviceInfo` must be a CDeviceInfoGEV for the device to open.
    CDeviceGEV(std::shared_ptr<IEnumerationInfo> deviceInfo, GenTLHandle parent, int32_t openFlags,
               bool connectionGuardEnable);
    ~CDeviceGEV() override;
    CDeviceGEV(const CDeviceGEV&) = delete;
    CDeviceGEV& operator=(const CDeviceGEV&) = delete;

    GC_ERROR Initialize() override;
    void Close() override;
    // The remote device port's handle.
    GC_ERROR GetPort(PORT_HANDLE* phRemoteDevice) override;
    void CreatePortInfo() override;
    // EVENT_MODULE here; every other type through the event stream.
    GC_ERROR RegisterEvent(EVENT_TYPE iEventID, EVENT_HANDLE* phEvent) override;
    GC_ERROR UnregisterEvent(EVENT_TYPE iEventID) override;
    bool OnRegisterWrite(uint64_t address, uint8_t* data, uint64_t length) override;
    bool OnRegisterRead(uint64_t address, uint8_t* data, uint64_t length) override;
    GC_ERROR CreateDataStream(uint64_t index, DS_HANDLE* phDataStream) override;
    // The device-lost event; on the channel's removal thread, without the module lock.
    virtual void OnSurpriseRemoval();
    // Hooks for a derived device: after the remote port is open, after the streams closed.
    virtual void OnRemotePortOpened() {}
    virtual void OnStreamsClosed() {}
    virtual std::shared_ptr<IEnumerationInfo> CreateStaticStreamInfo();
    // The remote device port, not yet initialised.
    using RemotePort = CDefaultPort<IPort>;
    virtual std::shared_ptr<RemotePort> CreateRemotePort();
    virtual std::shared_ptr<IStream> CreateStreamObject(uint64_t index, const std::shared_ptr<CDeviceInfoGEV>& deviceInfo);

    // GEV_HEARTBEAT_TIMEOUT when set above 0; else the debugger or the default time-out, with
    // a warning when the variable is set but holds no number (trailing text included), a
    // number beyond the range of a long or a number not above 0. A number above the 32 bits
    // of the register is taken as the longest time-out, with a warning too. A time-out below
    // what the control channel takes fails the open with the thread's last error naming the
    // variable and the bound.
    static uint32_t GetDefaultHeartbeatTimeout(bool connectionGuardEnable);
    // Queues the test event when a module event is registered.
    void GenerateTestEvent();
    GC_ERROR UnregisterModuleEvent();

protected:
    // Close and destructor: releases in order what the open built, however far it came.
    void ReleaseResources();
    std::shared_ptr<CDeviceInfoGEV> GevInfo() const;

    Gx::ControlChannel* controlChannel = nullptr;
    GenTLHandle remotePortHandle = 0;
    std::shared_ptr<RemotePort> remotePort;
    std::shared_ptr<CCameraEventStreamGEV> eventStream;
    CModuleEventSlot moduleEvent;
    const bool connectionGuard;
    uint32_t heartbeatTimeoutMs = 0;
    uint32_t interfaceLinkSpeed = 0;

private:
    void OnDeviceLost() override { OnSurpriseRemoval(); }
    bool PassesMakerTest();
    void DeclareGevRegisters();
    void DeclareNetworkRegisters();
};
