/*
 * Builds the producer's GigE Vision interface so that each discovery answer passes through the
 * Nivra filter before the base interface records it, and so that opening a listed entry creates a
 * host device. UpdateDeviceList wraps a short-lived callee around this interface for one update.
 * CreateDevice then works on the list that the update filled, under the interface lock.
 */
#include "host/InterfaceNivraHost.h"

#include "api/HandleRegistry.h"
#include "gx/DiscoveryCallee.h"
#include "host/DeviceNivraHost.h"
#include "host/NivraDiscoveryFilter.h"
#include "host/ProducerIdentity.h"

#include <mutex>

namespace {

// Lets only Nivra cameras through, under their plain model; the GigE Vision interface's own
// tests (maker identity, no "tof" models) follow in AddDiscoveredDevice.
class NivraEnumCallee final : public Gx::Enumerator::Callee {
public:
    explicit NivraEnumCallee(CInterfaceGEV& owner) : owner_(owner) {}

    GxStatus operator()(const sockaddr_in& source, const GxDeviceDiscoveryData* data,
                        const sockaddr_in& adapter) override {
        // A null answer has nothing to list, so it is skipped and the enumeration goes on with
        // GX_S_OK.
        if (!data)
            return GX_S_OK;
        // The filter trims the model name in place, so it gets a copy and the enumerator's data
        // stays as received.
        GxDeviceDiscoveryData answer = *data;
        if (ProducerHost::AcceptNivraDiscoveryAnswer(answer))
            owner_.AddDiscoveredDevice(source, answer, adapter);
        return GX_S_OK;
    }

private:
    CInterfaceGEV& owner_;
};

}  // namespace

CInterfaceNivraHost::CInterfaceNivraHost(std::shared_ptr<IEnumerationInfo> interfaceInfo, GenTLHandle parent)
    : CInterfaceGEV(std::move(interfaceInfo), parent) {
    // Updates that the interface starts by itself use 100 ms in place of the base value.
    updateTimeoutMs = kOwnUpdateTimeoutMs;
}

CInterfaceNivraHost::~CInterfaceNivraHost() {
    ReleaseResources();
}

GC_ERROR CInterfaceNivraHost::UpdateDeviceList(bool8_t* pbChanged, uint64_t iTimeout) {
    // The callee holds a reference to this interface and lives only for this call.
    NivraEnumCallee callee(*this);
    return UpdateDeviceListWith(callee, pbChanged, iTimeout);
}

void CInterfaceNivraHost::CreatePortInfo() {
    portInfo = std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::ENDIANNESS_BIG,
                                                  "Korvel nivra GenTL Interface Module", "TLInterface",
                                                  "InterfacePort", kProducerVendor, "nivra GenTL Producer",
                                                  kProducerVersion, kProducerTLType);
}

GC_ERROR CInterfaceNivraHost::CreateDevice(uint64_t index, uint32_t accessFlags, DEV_HANDLE* phDevice) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // The connection guard setting is read from the interface's own register map when the device
    // is opened, then handed to the device.
    const bool guardEnable = registerMap.ReadBool(REG_CONNECTION_GUARD_ENABLE);
    // at() throws std::out_of_range for an index past the list, before any device is built.
    DeviceListEntry& entry = devices.at(index);
    auto device =
        std::make_shared<CDeviceNivraHost>(entry.info, handle, static_cast<int32_t>(accessFlags), guardEnable);
    const GC_ERROR status = device->Initialize();
    // When initialization fails, nothing is registered, the entry keeps its previous module and
    // phDevice is not written.
    if (status != GC_ERR_SUCCESS)
        return status;
    // A device is registered only after it initialized; the registry's handle is set on the device
    // and becomes the handle returned to the caller.
    const GenTLHandle deviceHandle = HandleRegistry::Instance().AddModule(device);
    device->SetHandle(deviceHandle);
    entry.module = device;
    *phDevice = HandleToPointer<DEV_HANDLE>(device->GetHandle());
    return GC_ERR_SUCCESS;
}
