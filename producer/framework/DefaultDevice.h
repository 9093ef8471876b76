// The device module base: the device information, the device's data-stream list with the
// stream modules opened through it, and the device port's register space (DeviceGEV.xml),
// among it the switch that decides whether the loss of the device is reported.
// The concrete device supplies the remote device port (GetPort), the port information,
// the stream list entries and the stream modules (CreateDataStream).
#pragma once

#include "framework/DefaultModule.h"
#include "framework/IDevice.h"
#include "framework/IRegisterSpace.h"
#include "framework/IStream.h"
#include "framework/ListEntry.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CModuleEventSlot;

class CDefaultDevice : public CDefaultModule<IDevice>, public IRegisterSpace {
public:
    // The entry's `module` is the open stream module, empty while the stream is closed.
    using DataStreamListEntry = CModuleListEntry<IStream>;

    // Addresses of the device module port, as DeviceGEV.xml describes them.
    enum Register : uint64_t {
        REG_STREAM_SELECTOR = 0x000,
        REG_STREAM_SELECTOR_MAX = 0x004,
        REG_STREAM_ID = 0x008,
        REG_DEVICE_ID = 0x108,
        REG_DEVICE_SERIAL_NUMBER = 0x208,
        REG_DEVICE_VENDOR_NAME = 0x308,
        REG_DEVICE_MODEL_NAME = 0x408,
        REG_DEVICE_PRODUCT = 0x508,  // no feature refers to it
        REG_DEVICE_VERSION = 0x608,  // no feature refers to it
        REG_DEVICE_MANUFACTURER_INFO = 0x708,
        REG_DEVICE_TYPE = 0x808,
        REG_DEVICE_DISPLAY_NAME = 0x840,
        REG_DEVICE_ACCESS_STATUS = 0x940,
        REG_RESERVED_944 = 0x944,  // no feature refers to it
        REG_RESERVED_948 = 0x948,  // no feature refers to it
        REG_DEVICE_ENDIANESS_MECHANISM = 0x94C,
        REG_DEVICE_USER_DEFINED_NAME = 0x950,  // no feature refers to it
        REG_EVENT_SELECTOR = 0x9A0,
        REG_EVENT_NOTIFICATION = 0x9A4,
        REG_XML_DOCUMENT = 0x1000,
    };

    // Entries of the EventSelector and EventNotification features.
    static constexpr uint32_t kEventDeviceLost = 0;
    static constexpr int32_t kNotificationOff = 0;
    static constexpr int32_t kNotificationOn = 1;
    static constexpr int32_t kNotificationOnce = 2;
    // The module event that reports the loss of the device (EventDeviceLostPort).
    static constexpr int32_t kDeviceLostEventId = 0x1234;

    CDefaultDevice(std::shared_ptr<IEnumerationInfo> deviceInfo, GenTLHandle parent, int32_t openFlags);
    // Closes the streams still open; does not touch the handle registry.
    ~CDefaultDevice() override;

    // An override calls this one first, then adds its stream entries, writes 0 to
    // StreamSelector and the highest index to StreamSelectorMax (WriteUInt32) and
    // declares its own registers.
    GC_ERROR Initialize() override;
    // An override releases its own resources (remote port, events) and ends with this one.
    void Close() override;
    GC_ERROR GetNumDataStreams(uint32_t* piNumDataStreams) override;
    GC_ERROR GetDataStreamID(uint32_t iIndex, char* sDataStreamID, size_t* piSize) override;
    GC_ERROR GetPort(PORT_HANDLE* phRemoteDevice) override = 0;
    GC_ERROR OpenDataStream(const char* sDataStreamID, DS_HANDLE* phDataStream) override;
    GC_ERROR CloseDataStream(const char* sDataStreamID) override;
    // Also while closed.
    int32_t GetAccessStatus() override;
    // DEVICE_INFO_ID of the information; empty after Close.
    std::string GetID() override;

    void CreatePortInfo() override = 0;

    bool OnRegisterWrite(uint64_t address, uint8_t* data, uint64_t length) override;
    bool OnRegisterRead(uint64_t address, uint8_t* data, uint64_t length) override;

    // Whether the loss of the device is to be reported now for the event at `eventIndex`
    // (0 DeviceLost): always with notification On; with Once the first time only, which
    // switches the notification Off. Safe on any thread without the module lock.
    bool ShouldNotifyRemoval(int32_t eventIndex);

    // Called by OpenDataStream with the lock held, for an entry whose stream is closed:
    // makes, initialises and registers the stream module of the entry at `index`, calls
    // SetHandle, stores it in the entry and writes its handle out.
    virtual GC_ERROR CreateDataStream(uint64_t index, DS_HANDLE* phDataStream) = 0;

    // DEVICE_ACCESS_STATUS for DEVICE_ACCESS_FLAGS: NONE gives NOACCESS, READONLY gives
    // OPEN_READONLY, CONTROL and EXCLUSIVE give OPEN_READWRITE, anything else UNKNOWN.
    static int32_t AccessStatusForOpenFlags(int32_t openFlags);

protected:
    // For a concrete device that serves module events, on the thread that learns of the
    // loss: delivers the device-lost event (ID 0x1234, 4 bytes holding 0x1234) through
    // `moduleEvent` when an event is registered there and ShouldNotifyRemoval(0) agrees.
    // Needs no module lock. True when the event was delivered.
    bool DeliverDeviceLost(CModuleEventSlot& moduleEvent);
    // The first entry whose information has this ID (entries without one skipped), or null.
    DataStreamListEntry* FindStream(const char* id);

    std::vector<DataStreamListEntry> streams;
    std::shared_ptr<IEnumerationInfo> info;
    uint32_t selectedStream = 0;
    int32_t accessStatus;
    int32_t openFlags;
    // Read and reset by ShouldNotifyRemoval on the reporting thread without the module
    // lock, written by the register callbacks under it: atomic.
    std::atomic<int32_t> deviceLostNotification{kNotificationOff};
};
