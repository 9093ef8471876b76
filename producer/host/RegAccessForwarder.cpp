#include "host/RegAccessForwarder.h"

#include "api/GenTLTrace.h"
#include "api/LastError.h"
#include "host/EmbeddedXml.h"
#include "gev/PortFailureText.h"
#include "register_layer/GenTLException.h"

#include <gentl/GenTL.h>

#include <cstring>
#include <utility>

namespace ProducerHost {
namespace {

constexpr uint64_t kWidestCameraAddress = 0xFFFFFFFFull;

// Stores the failure as the thread's last error, traces it and throws it.
[[noreturn]] void ReportPortFailure(const std::string& message, int32_t status) {
    // The last error is stored before the throw, so a caller that catches the exception can still
    // read the text.
    SetLastErrorText(status, message.c_str());
    GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE, "%s", message.c_str());
    throw GenTLException(message, status);
}

bool IsUnmapped(const GenTLException& error) {
    return error.errorCode() == GC_ERR_INVALID_ADDRESS;
}

}  // namespace

RegAccessForwarder::RegAccessForwarder(PortReadFunction read, PortWriteFunction write, PortLostFunction lost)
    : portRead_(std::move(read)), portWrite_(std::move(write)), portLost_(std::move(lost)) {
    // The camera description is read first through the port and may throw out of the constructor.
    // If either description is empty, mapper_ stays null and every later access throws -1002.
    const std::string hostXml = loadHostXml();
    const std::string cameraXml = loadDeviceXml(portRead_);
    if (!hostXml.empty() && !cameraXml.empty())
        mapper_ = std::make_shared<RegisterMapper>(cameraXml, hostXml);
}

std::string RegAccessForwarder::loadHostXml() {
    uint64_t size = 0;
    const char* document = getEmbeddedXml(kHostXmlName, &size);
    // A null document and a zero size both count as missing.
    if (document == nullptr || size == 0) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE, "Failed to retrieve xml file %s from resources", kHostXmlName);
        return {};
    }
    return std::string(document, size);
}

std::string RegAccessForwarder::loadDeviceXml(const PortReadFunction& read) {
    return readDeviceXml(read);
}

void RegAccessForwarder::checkAddress(uint64_t address) const {
    if (!mapper_)
        throw GenTLException("Register mapper is not initialized.", GC_ERR_NOT_INITIALIZED);
    // For example, 0x100000000 is one past the widest address and is refused.
    if (address > kWidestCameraAddress)
        throw GenTLException("GEV does support 32 bit addresses only", GC_ERR_INVALID_ADDRESS);
}

uint64_t RegAccessForwarder::cameraAddressOf(uint64_t hostAddress) const {
    if (!mapper_)
        throw GenTLException("Register mapper is not initialized.", GC_ERR_NOT_INITIALIZED);
    return mapper_->mapAddress(hostAddress);
}

std::optional<uint64_t> RegAccessForwarder::mappedCameraAddress(uint64_t hostAddress) const {
    try {
        const uint64_t cameraAddress = cameraAddressOf(hostAddress);
        checkAddress(cameraAddress);
        return cameraAddress;
    } catch (const GenTLException& error) {
        if (!IsUnmapped(error))
            throw;
        return std::nullopt;
    }
}

void RegAccessForwarder::readCamera(uint64_t cameraAddress, void* buffer, size_t size) const {
    checkAddress(cameraAddress);
    // Zeroing first means a port that fills fewer than size bytes leaves zeros after them, not the
    // caller's earlier contents.
    std::memset(buffer, 0, size);
    size_t count = size;
    // The count is taken before the port call so the failure text uses a reason only if this call
    // stored one. If the count is 7 before and still 7 after, the message ends after the code.
    const uint64_t stores = LastErrorStoreCount();
    const int32_t status = portRead_(cameraAddress, buffer, &count);
    if (status == GC_ERR_SUCCESS)
        return;
    ReportPortFailure(Gev::RegisterReadFailureText(cameraAddress, status, stores), status);
}

void RegAccessForwarder::writeCamera(uint64_t cameraAddress, const void* buffer, size_t size) const {
    checkAddress(cameraAddress);
    size_t count = size;
    const uint64_t stores = LastErrorStoreCount();
    const int32_t status = portWrite_(cameraAddress, buffer, &count);
    if (status == GC_ERR_SUCCESS)
        return;
    ReportPortFailure(Gev::RegisterWriteFailureText(cameraAddress, status, stores), status);
}

// A read the camera itself refuses, INVALID_ADDRESS included, leaves as that refusal, as a
// write does: only a register the camera's document lacks reads its stand-in.
uint32_t RegAccessForwarder::readUnsigned(uint64_t hostAddress) {
    if (const std::optional<uint64_t> cameraAddress = mappedCameraAddress(hostAddress))
        return readDevice<uint32_t>(*cameraAddress);
    // mapper_ is non-null here, because cameraAddressOf would have thrown -1002 otherwise.
    return mapper_->readUnmapped(hostAddress);
}

int32_t RegAccessForwarder::readSigned(uint64_t hostAddress) {
    if (const std::optional<uint64_t> cameraAddress = mappedCameraAddress(hostAddress))
        return readDevice<int32_t>(*cameraAddress);
    return static_cast<int32_t>(mapper_->readUnmapped(hostAddress));
}

float RegAccessForwarder::readFloat(uint64_t hostAddress) {
    if (const std::optional<uint64_t> cameraAddress = mappedCameraAddress(hostAddress))
        return readDevice<float>(*cameraAddress);
    // A float node the camera lacks reads 0.0 without consulting the mapper.
    return 0.0f;
}

void RegAccessForwarder::readBytes(uint64_t hostAddress, uint8_t* bytes, size_t size) {
    if (const std::optional<uint64_t> cameraAddress = mappedCameraAddress(hostAddress))
        readCamera(*cameraAddress, bytes, size);
    else
        std::memset(bytes, 0, size);
}

void RegAccessForwarder::writeUnsigned(uint64_t hostAddress, uint32_t value) {
    if (const std::optional<uint64_t> cameraAddress = mappedCameraAddress(hostAddress))
        writeDevice<uint32_t>(*cameraAddress, value);
    else
        mapper_->writeUnmapped(hostAddress, static_cast<int32_t>(value));
}

void RegAccessForwarder::writeSigned(uint64_t hostAddress, int32_t value) {
    if (const std::optional<uint64_t> cameraAddress = mappedCameraAddress(hostAddress))
        writeDevice<int32_t>(*cameraAddress, value);
    else
        mapper_->writeUnmapped(hostAddress, value);
}

void RegAccessForwarder::writeFloat(uint64_t hostAddress, float value) {
    // Whatever cameraAddressOf throws for a node the camera lacks leaves the call unchanged.
    // writeCamera still refuses an address past 32 bits.
    writeDevice<float>(cameraAddressOf(hostAddress), value);
}

void RegAccessForwarder::writeBytes(uint64_t hostAddress, const uint8_t* bytes, size_t size) {
    writeCamera(cameraAddressOf(hostAddress), bytes, size);
}

}  // namespace ProducerHost
