/*
 * Builds and serves the host view of a camera's device port. Initialize first creates the port
 * information, then the register map, whose forwarder reaches the camera through a weak reference
 * to this port. It then places the host document as a register at kHostDocumentAddress and
 * publishes its URL, and last swaps in a read-only model-name register. ReadPort and WritePort
 * consult the map first and pass everything else to the GigE Vision port. The recursive lock is
 * taken only around the port information and the URL list.
 */
#include "host/CameraDevicePortNivraHost.h"

#include "api/GenTLTrace.h"
#include "api/LastError.h"
#include "framework/InfoCopy.h"
#include "framework/ModuleXml.h"
#include "framework/RegisterMap.h"
#include "host/NivraDiscoveryFilter.h"
#include "host/NivraRegisters.h"
#include "host/ProducerIdentity.h"
#include "host/RegAccessForwarder.h"
#include "register_layer/DynamicLengthArrayRegister.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

namespace {

using ProducerHost::NivraRegisters;
using ModelNameRegister = NivraRegisters::Bytes<32>;
using DocumentRegister = register_layer::DynamicLengthArrayRegister<unsigned char>;

// Rounds up to a multiple of 4: 13 gives 16, 16 stays 16, 0 stays 0.
constexpr uint64_t RoundUpToWord(uint64_t size) { return (size + 3) / 4 * 4; }

}  // namespace

CCameraDevicePortNivraHost::CCameraDevicePortNivraHost(Gx::ControlChannel* channel,
                                                       std::shared_ptr<IEnumerationInfo> deviceInfo,
                                                       int32_t accessStatus)
    : CCameraDevicePortGEV(channel, deviceInfo, accessStatus), info(std::move(deviceInfo)) {}

CCameraDevicePortNivraHost::~CCameraDevicePortNivraHost() {
    // Runs before the members are destroyed, so the base port is closed while the map and
    // forwarder still exist.
    CCameraDevicePortGEV::Close();
}

void CCameraDevicePortNivraHost::CreatePortInfo() {
    // The lock is recursive because Initialize already holds it when it calls this.
    std::lock_guard<std::recursive_mutex> guard(lock);
    portInfo = std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::ENDIANNESS_BIG, kPortId, "Device", "Device",
                                                  InfoToString(info, DEVICE_INFO_VENDOR),
                                                  InfoToString(info, DEVICE_INFO_MODEL), kProducerVersion,
                                                  kProducerTLType);
}

GC_ERROR CCameraDevicePortNivraHost::Initialize() {
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        CreatePortInfo();
        // The camera's own document is reached only through the register mapping; the
        // consumer sees the host document alone.
        urls.Clear();
        isOpen = true;
    }
    // Runs outside the lock. A failure returns before any document or URL is served.
    const GC_ERROR status = ConfigureRegMap();
    if (status != GC_ERR_SUCCESS)
        return status;

    std::vector<uint8_t> document;
    std::shared_ptr<CDefaultUrlInfo> url;
    // GC_ERR_ERROR when no document is selected or it is empty. In that case no URL has been added
    // yet.
    if (!SelectModuleXml(kPortId, document, url, kHostDocumentAddress) || document.empty())
        return GC_ERR_ERROR;
    // The register length is the document length rounded up to whole 4-byte words. The write below
    // fills only the document's own bytes, from offset 0.
    auto documentRegister = std::make_shared<DocumentRegister>(kHostDocumentAddress, RoundUpToWord(document.size()));
    documentRegister->write(document.data(), document.size(), 0);
    registers->add(documentRegister);
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        // The URL is published only after its register is in the map, so a consumer never gets a
        // URL whose address is unserved.
        urls.Add(url);
    }
    // Runs last, because it replaces a register the map built in ConfigureRegMap.
    ServeModelName();
    return GC_ERR_SUCCESS;
}

GC_ERROR CCameraDevicePortNivraHost::ConfigureRegMap() {
    try {
        // Forwarded accesses take the GigE Vision port directly, never this port's own
        // dispatch; a map that outlives the port finds it gone.
        const std::weak_ptr<CCameraDevicePortNivraHost> port = weak_from_this();
        // The lambdas hold only a weak reference. Once the port is gone, forwarded accesses answer
        // GC_ERR_NOT_INITIALIZED and the camera counts as lost.
        auto read = [port](uint64_t address, void* buffer, size_t* size) -> int32_t {
            const auto self = port.lock();
            return self ? self->ReadCamera(address, buffer, size) : GC_ERR_NOT_INITIALIZED;
        };
        auto write = [port](uint64_t address, const void* buffer, size_t* size) -> int32_t {
            const auto self = port.lock();
            return self ? self->WriteCamera(address, buffer, size) : GC_ERR_NOT_INITIALIZED;
        };
        auto lost = [port] {
            const auto self = port.lock();
            return !self || self->CameraLost();
        };
        // Both objects are built before either member changes. A constructor that throws therefore
        // leaves the previous forwarder and map in place, and the move below cannot throw.
        auto nextForwarder = std::make_shared<ProducerHost::RegAccessForwarder>(read, write, lost);
        registers = std::make_shared<NivraRegisters>(nextForwarder);
        forwarder = std::move(nextForwarder);
        return GC_ERR_SUCCESS;
    } catch (const std::exception& error) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE, "Failed to initialize device port's register map: %s",
                    error.what());
        SetLastErrorText(GC_ERR_IO, error.what());
        // The caller sees GC_ERR_LAST_ERROR_STORED; the stored last error is GC_ERR_IO with the
        // exception text.
        return GC_ERR_LAST_ERROR_STORED;
    }
}

// The model the consumer sees is the camera's without its "-GEV" suffix, and it cannot be
// written. The register owns what it needs, so it stays valid as long as the map holds it.
void CCameraDevicePortNivraHost::ServeModelName() {
    // Copied into the provider, so the register keeps its own reference to the device info.
    const std::shared_ptr<IEnumerationInfo> deviceInfo = info;
    auto provide = [deviceInfo]() {
        const std::string model = ProducerHost::ModelWithoutGevSuffix(InfoToString(deviceInfo, DEVICE_INFO_MODEL));
        ModelNameRegister::value_type value{};
        // At most the register's width is copied. value{} zeroes the rest, so a shorter name is
        // padded with zero bytes and a longer one is cut.
        std::memcpy(value.data(), model.data(), std::min(model.size(), value.size()));
        return value;
    };
    auto reject = [](const ModelNameRegister::value_type&) {
        GENTL_TRACE(TRACE_LEVEL_WARNING, TRACE_CAT_DEVICE, "%s", kModelNameWriteRejected);
        SetLastErrorText(GC_ERR_ERROR, kModelNameWriteRejected);
        throw CRegisterMap::access_error(kModelNameWriteRejected);
    };
    // The new register takes over the address of the one it replaces.
    const uint64_t address = registers->DeviceModelName_pValue->address();
    auto modelName = std::make_shared<ModelNameRegister>(address, std::move(provide), std::move(reject));
    // The named pointer and the address entry are both replaced, so lookups by name and by address
    // reach the new register.
    registers->DeviceModelName_pValue = modelName;
    (*registers)[address] = modelName;
}

GC_ERROR CCameraDevicePortNivraHost::ReadPort(uint64_t iAddress, void* pBuffer, size_t* piSize) {
    if (registers && piSize && registers->find(iAddress)) {
        // A zero size with a null buffer is passed on to the map.
        if (*piSize != 0 && !pBuffer)
            return GC_ERR_INVALID_PARAMETER;
        // A failed map read is not retried on the camera, and the reason is left in the last
        // error.
        return registers->read(iAddress, static_cast<uint8_t*>(pBuffer), *piSize) ? GC_ERR_SUCCESS
                                                                                   : GC_ERR_LAST_ERROR_STORED;
    }
    return CCameraDevicePortGEV::ReadPort(iAddress, pBuffer, piSize);
}

GC_ERROR CCameraDevicePortNivraHost::WritePort(uint64_t iAddress, const void* pBuffer, size_t* piSize) {
    if (registers && piSize) {
        if (const auto reg = registers->find(iAddress)) {
            if (*piSize != 0 && !pBuffer)
                return GC_ERR_INVALID_PARAMETER;
            if (registers->write(iAddress, static_cast<const uint8_t*>(pBuffer), *piSize))
                return GC_ERR_SUCCESS;
            // A refused write at a register's start is final. A refused write inside a register
            // falls through to the camera below.
            if (reg->address() == iAddress)
                return GC_ERR_LAST_ERROR_STORED;
        }
    }
    return CCameraDevicePortGEV::WritePort(iAddress, pBuffer, piSize);
}
