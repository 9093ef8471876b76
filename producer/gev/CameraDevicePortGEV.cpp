/*
 * Turns GenTL remote-port reads and writes into register or memory transactions on a GigE Vision
 * control channel. ReadPort and WritePort wrap ReadCamera and WriteCamera. When a failed
 * transaction stored a text through MapStatus, they store it again with the register named and
 * answer GC_ERR_LAST_ERROR_STORED. Initialize sets isOpen, which every access requires, only after
 * it has published the camera's URL. All methods take the recursive port lock, so locked methods
 * can call one another.
 */
#include "gev/CameraDevicePortGEV.h"

#include "api/GenTLTrace.h"
#include "api/LastError.h"
#include "framework/InfoCopy.h"
#include "framework/UrlInfo.h"
#include "gev/BigEndian.h"
#include "gev/CameraAccessFailure.h"
#include "gev/DeviceUrl.h"
#include "gev/PortFailureText.h"
#include "gev/StatusText.h"

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

constexpr uint32_t kFirstUrlRegister = 0x0200;
constexpr size_t kUrlRegisterSize = 512;
constexpr uint32_t kHeartbeatTimeoutRegister = 0x0938;
constexpr uint32_t kRegisterSize = 4;

constexpr const char* kPublishedFileName = "DeviceGEV";
constexpr int32_t kSchemaVersionMajor = 1;
constexpr int32_t kSchemaVersionMinor = 0;
constexpr int32_t kFileVersionMajor = 1;
constexpr int32_t kFileVersionMinor = 0;
constexpr int32_t kFileVersionSubminor = 0;

// Rounds a byte count up to whole 4-byte registers: 10 becomes 12, and 12 stays 12.
constexpr uint64_t RoundUpToRegister(uint64_t size) { return (size + kRegisterSize - 1) / kRegisterSize * kRegisterSize; }

// Any other value at or below DEVICE_ACCESS_STATUS_OPEN_READONLY is refused.
bool MayWrite(int32_t accessStatus) {
    // Statuses this port does not know are let through; the camera decides then.
    return accessStatus == DEVICE_ACCESS_STATUS_READWRITE || accessStatus == DEVICE_ACCESS_STATUS_OPEN_READWRITE ||
           accessStatus > DEVICE_ACCESS_STATUS_OPEN_READONLY;
}

// Camera addresses have 32 bits; a wider one would reach another register if cut.
bool IsDeviceAddress(uint64_t address) { return address <= UINT32_MAX; }

// Whether `size` bytes from a device address stay within the 32-bit address space. Checked
// before any rounding, which would wrap near 2^64.
bool FitsDeviceSpace(uint64_t address, uint64_t size) { return size <= uint64_t{UINT32_MAX} + 1 - address; }

// A failed camera access whose code and text the access stored (it made stores after
// `storesBefore`) is handed on as stored, its text naming the register, so that the C API
// keeps the text; the port's own refusals stay plain codes.
template <class FailureText>
GC_ERROR HandOnStoredFailure(GC_ERROR status, uint64_t storesBefore, uint64_t address, FailureText failureText) {
    // A success is returned unchanged, and so is a failure that stored nothing since storesBefore,
    // as the port's own refusals do.
    if (status == GC_ERR_SUCCESS || LastErrorStoreCount() == storesBefore)
        return status;
    // The text is rebuilt around the register address and stored again under the same code. The
    // caller sees only GC_ERR_LAST_ERROR_STORED.
    SetLastErrorText(status, failureText(address, status, storesBefore).c_str());
    return GC_ERR_LAST_ERROR_STORED;
}

}  // namespace

CCameraDevicePortGEV::CCameraDevicePortGEV(Gx::ControlChannel* controlChannel,
                                           std::shared_ptr<IEnumerationInfo> info, int32_t status)
    : channel(controlChannel), deviceInfo(std::move(info)), accessStatus(status) {}

CCameraDevicePortGEV::~CCameraDevicePortGEV() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    ClosePortPart();
}

GC_ERROR CCameraDevicePortGEV::MapStatus(GxStatus status) {
    GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_STREAM, "%s", LibraryErrorText(status).c_str());
    return SetLastErrorText(Gev::GenTLCodeOfAccessFailure(status), Gev::AccessFailureText(status).c_str());
}

GC_ERROR CCameraDevicePortGEV::ReadPort(uint64_t iAddress, void* pBuffer, size_t* piSize) {
    // The count is taken before the access, so a store that MapStatus makes on a failed
    // transaction shows up as a higher count afterwards.
    const uint64_t stores = LastErrorStoreCount();
    return HandOnStoredFailure(ReadCamera(iAddress, pBuffer, piSize), stores, iAddress, Gev::RegisterReadFailureText);
}

GC_ERROR CCameraDevicePortGEV::WritePort(uint64_t iAddress, const void* pBuffer, size_t* piSize) {
    const uint64_t stores = LastErrorStoreCount();
    return HandOnStoredFailure(WriteCamera(iAddress, pBuffer, piSize), stores, iAddress,
                               Gev::RegisterWriteFailureText);
}

bool CCameraDevicePortGEV::CameraLost() {
    // Under the lock: the device gives its channel back only after it closed the port.
    std::lock_guard<std::recursive_mutex> guard(lock);
    return !isOpen || (channel != nullptr && channel->IsDeviceLost());
}

GC_ERROR CCameraDevicePortGEV::ReadCamera(uint64_t iAddress, void* pBuffer, size_t* piSize) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // The checks run in a fixed order. A closed port therefore answers GC_ERR_NOT_INITIALIZED even
    // for bad arguments. A zero-byte access succeeds only after all the checks pass, and it makes
    // no transaction.
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (accessStatus == DEVICE_ACCESS_STATUS_NOACCESS)
        return GC_ERR_ACCESS_DENIED;
    if (!channel)
        return GC_ERR_NOT_INITIALIZED;
    if (!piSize || (*piSize != 0 && !pBuffer))
        return GC_ERR_INVALID_PARAMETER;
    if (!IsDeviceAddress(iAddress))
        return GC_ERR_INVALID_ADDRESS;
    const size_t size = *piSize;
    // IsDeviceAddress has already passed, so the subtraction cannot wrap. At 0xFFFFFFFC four bytes
    // fit and eight do not.
    if (!FitsDeviceSpace(iAddress, size))
        return GC_ERR_INVALID_PARAMETER;
    const uint32_t address = static_cast<uint32_t>(iAddress);
    if (size == 0)
        return GC_ERR_SUCCESS;

    GxStatus status;
    // A legacy 4-byte read uses READREG, which yields a number. Storing that number big-endian
    // keeps the buffer in the camera's byte order, as a memory read would.
    if (legacy && size == kRegisterSize) {
        uint32_t value = 0;
        status = channel->ReadRegisters(&address, &value, 1);
        if (status == GX_S_OK)
            Gev::StoreBigEndian32(static_cast<uint8_t*>(pBuffer), value);
    } else if (size % kRegisterSize == 0) {
        status = channel->ReadMemory(address, pBuffer, size);
    } else {
        // Memory is read in whole registers; the caller gets the bytes it asked for.
        std::vector<uint8_t> whole(RoundUpToRegister(size));
        // A 6-byte read fetches 8 bytes and copies only the first 6, so the caller's buffer is
        // never written past its size.
        status = channel->ReadMemory(address, whole.data(), whole.size());
        if (status == GX_S_OK)
            std::memcpy(pBuffer, whole.data(), size);
    }
    return status == GX_S_OK ? GC_ERR_SUCCESS : MapStatus(status);
}

GC_ERROR CCameraDevicePortGEV::WriteCamera(uint64_t iAddress, const void* pBuffer, size_t* piSize) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (!MayWrite(accessStatus))
        return GC_ERR_ACCESS_DENIED;
    if (!channel)
        return GC_ERR_NOT_INITIALIZED;
    // Writes must cover whole registers; unlike reads, they are not rounded up.
    if (!piSize || *piSize % kRegisterSize != 0 || (*piSize != 0 && !pBuffer))
        return GC_ERR_INVALID_PARAMETER;
    if (!IsDeviceAddress(iAddress))
        return GC_ERR_INVALID_ADDRESS;
    const size_t size = *piSize;
    if (!FitsDeviceSpace(iAddress, size))
        return GC_ERR_INVALID_PARAMETER;
    const uint32_t address = static_cast<uint32_t>(iAddress);
    if (size == 0)
        return GC_ERR_SUCCESS;

    GxStatus status;
    if (legacy && size == kRegisterSize) {
        // The caller's bytes are in network order and are turned into the number that WRITEREG
        // expects.
        const uint32_t value = Gev::LoadBigEndian32(static_cast<const uint8_t*>(pBuffer));
        // The channel's heartbeat follows the camera's time-out, or the camera would drop
        // the connection between two heartbeats.
        if (address == kHeartbeatTimeoutRegister && Gev::IsErrorStatus(channel->SetHeartbeatTimeout(value)))
            return GC_ERR_IO;
        // Reached only after the channel accepted the heartbeat time-out. If the channel refused
        // it, the port answered GC_ERR_IO with no text stored and left the register unwritten.
        status = channel->WriteRegisters(&address, &value, 1);
    } else {
        status = channel->WriteMemory(address, pBuffer, size);
    }
    return status == GX_S_OK ? GC_ERR_SUCCESS : MapStatus(status);
}

GC_ERROR CCameraDevicePortGEV::Initialize() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // The port information is made first, so it exists even when the URL cannot be read or parsed.
    CreatePortInfo();
    if (!channel) {
        isOpen = true;
        return GC_ERR_SUCCESS;
    }
    // Zero-filled so that strnlen stops at the camera's terminating NUL, or at 512 bytes when the
    // register holds none.
    char urlRegister[kUrlRegisterSize] = {};
    if (channel->ReadMemory(kFirstUrlRegister, urlRegister, sizeof(urlRegister)) != GX_S_OK)
        throw std::runtime_error("Failed to read URL1");
    const std::string text(urlRegister, strnlen(urlRegister, sizeof(urlRegister)));

    Gev::DeviceUrl url;
    // A failed parse leaves isOpen as it was, so after a first initialisation the accesses keep
    // answering GC_ERR_NOT_INITIALIZED.
    if (!Gev::ParseDeviceUrl(text, url))
        return GC_ERR_IO;
    // The port has one document: a second initialisation replaces it.
    urls.Clear();
    // Published as "DeviceGEV" plus the URL's extension, at the camera's address. The length is
    // rounded to whole registers, so 0x2A41 bytes are listed as 0x2A44. The URL carries schema 1.0
    // and no SHA1 hash.
    urls.Add(std::make_shared<CDefaultUrlInfo>(std::string(kPublishedFileName) + url.extension, url.address,
                                               RoundUpToRegister(url.length), kSchemaVersionMajor,
                                               kSchemaVersionMinor, kFileVersionMajor, kFileVersionMinor,
                                               kFileVersionSubminor, true, nullptr));
    isOpen = true;
    return GC_ERR_SUCCESS;
}

void CCameraDevicePortGEV::CreatePortInfo() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // The port reports big-endian, matching the camera's registers. Vendor and model are read from
    // the device information given at construction.
    portInfo = std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::ENDIANNESS_BIG, "Korvel GEV Device Port",
                                                  "Device", "Device", InfoToString(deviceInfo, DEVICE_INFO_VENDOR),
                                                  InfoToString(deviceInfo, DEVICE_INFO_MODEL), "1.0.0.0", "GEV");
}

void CCameraDevicePortGEV::Close() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    ClosePortPart();
}

void CCameraDevicePortGEV::SetEndianessMechanism(bool standard) {
    legacy = !standard;
    GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_DEVICE, "Setting Endianess mechanism to %s.",
                standard ? "standard" : "legacy");
}
