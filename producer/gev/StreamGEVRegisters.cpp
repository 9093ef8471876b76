// The stream transport-layer registers of the GigE Vision data stream: declaration, the
// register callbacks, and the destination setters they call.
#include "gev/StreamGEV.h"

#include "framework/RegisterValue.h"
#include "gev/GenTLStatusText.h"
#include "gev/ReceiveBufferLimit.h"
#include "gev/StatusText.h"
#include "gev/StreamDestinations.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace {

// Declares the stream's transport-layer registers and serves their reads and writes, after first
// letting CDefaultStream handle any address it knows. Reads of statistics and live state are
// answered from the grabber or the stream's fields. Writes are checked, then passed to a grabber
// parameter, a stream field or a destination setter. Destination changes update destinations,
// rewrite the shown address and port registers and create the grabber anew. Such changes are
// refused while the stream is open, and the refused register is put back to the value in use.
// Failures are reported as exceptions that carry the status text.
constexpr uint32_t R = CRegisterMap::ACCESS_READ;
constexpr uint32_t RW = CRegisterMap::ACCESS_READ_WRITE;

// Upper bound for the default of the socket buffer size register; a lower limit from
// ReadReceiveBufferLimit wins.
constexpr uint32_t kSocketBufferSizeCapKiB = 32768;
// Values reported by REG_ACCESS_MODE, chosen by AccessModeOf from the device access status.
constexpr uint32_t kAccessModeNotInitialized = 0;
constexpr uint32_t kAccessModeMonitor = 1;
constexpr uint32_t kAccessModeControl = 2;
// Writing this value to REG_PROBE_PACKET_SIZE runs packet-size detection; any other value is
// accepted and ignored.
constexpr uint32_t kProbePacketSizeCommand = 1;
// The grabber takes the packet time-out as a signed number of milliseconds; 0 would make
// its receive loop spin and a negative one wait for ever on a silent camera.
constexpr uint32_t kMinimumPacketTimeoutMs = 1;
constexpr uint32_t kMaximumPacketTimeoutMs = INT32_MAX;

// The TL registers that hand their written value to one grabber parameter.
struct ParameterRegister {
    uint64_t address;
    uint32_t parameter;
};

// Writes to these addresses go straight to SetGrabberParameter with the written 32-bit value, and
// nothing else is stored. A grabber error becomes an exception.
constexpr ParameterRegister kParameterRegisters[] = {
    {CStreamGEV::REG_ENABLE_RESEND, CStreamGEV::PARAM_ENABLE_RESEND},
    {CStreamGEV::REG_FRAME_RETENTION, CStreamGEV::PARAM_FRAME_RETENTION},
    {CStreamGEV::REG_PACKET_TIMEOUT, CStreamGEV::PARAM_PACKET_TIMEOUT},
    {CStreamGEV::REG_RESEND_REQUEST_THRESHOLD, CStreamGEV::PARAM_RESEND_REQUEST_THRESHOLD},
    {CStreamGEV::REG_RESEND_REQUEST_BATCHING, CStreamGEV::PARAM_RESEND_REQUEST_BATCHING},
    {CStreamGEV::REG_RESEND_TIMEOUT, CStreamGEV::PARAM_RESEND_TIMEOUT},
    {CStreamGEV::REG_RESEND_REQUEST_RESPONSE_TIMEOUT, CStreamGEV::PARAM_RESEND_REQUEST_RESPONSE_TIMEOUT},
    {CStreamGEV::REG_MAXIMUM_NUMBER_RESEND_REQUESTS, CStreamGEV::PARAM_MAXIMUM_NUMBER_RESEND_REQUESTS},
    {CStreamGEV::REG_SOCKET_BUFFER_SIZE, CStreamGEV::PARAM_SOCKET_BUFFER_SIZE},
};

// The 8-byte statistics and the grabber parameter each one reads.
constexpr ParameterRegister kStatisticRegisters[] = {
    {CStreamGEV::REG_STATISTIC_TOTAL_BUFFER_COUNT, CStreamGEV::PARAM_TOTAL_BUFFER_COUNT},
    {CStreamGEV::REG_STATISTIC_FAILED_BUFFER_COUNT, CStreamGEV::PARAM_FAILED_BUFFER_COUNT},
    {CStreamGEV::REG_STATISTIC_BUFFER_UNDERRUN_COUNT, CStreamGEV::PARAM_BUFFER_UNDERRUN_COUNT},
    {CStreamGEV::REG_STATISTIC_TOTAL_PACKET_COUNT, CStreamGEV::PARAM_TOTAL_PACKET_COUNT},
    {CStreamGEV::REG_STATISTIC_FAILED_PACKET_COUNT, CStreamGEV::PARAM_FAILED_PACKET_COUNT},
    {CStreamGEV::REG_STATISTIC_RESEND_REQUEST_COUNT, CStreamGEV::PARAM_RESEND_REQUEST_COUNT},
    {CStreamGEV::REG_STATISTIC_RESEND_PACKET_COUNT, CStreamGEV::PARAM_RESEND_PACKET_COUNT},
};

// Example: 0 and any value above INT32_MAX are refused. The message shows the value as signed, so
// 4294967295 appears as -1 ms.
void CheckPacketTimeout(uint32_t value) {
    if (value < kMinimumPacketTimeoutMs || value > kMaximumPacketTimeoutMs)
        throw std::out_of_range(CRegisterMap::FormatMessage(
            "PacketTimeout %lld ms is out of range; the valid values are %u to %u ms.",
            static_cast<long long>(static_cast<int32_t>(value)), kMinimumPacketTimeoutMs, kMaximumPacketTimeoutMs));
}

// Linear scan that returns the first entry with that address, or nullptr when no entry has it.
template <size_t N>
const ParameterRegister* Find(const ParameterRegister (&table)[N], uint64_t address) {
    for (const ParameterRegister& entry : table)
        if (entry.address == address)
            return &entry;
    return nullptr;
}

// Statistics are 8 bytes wide, so the caller's buffer must be exactly that long. Any other length
// throws before anything is written.
void StoreRegisterValue64(uint64_t value, uint8_t* data, uint64_t length) {
    if (!data)
        throw std::invalid_argument("pUiRegisterData is not valid.");
    if (length != sizeof value)
        throw std::invalid_argument("uiRegisterDataSize not match needed size");
    std::memcpy(data, &value, sizeof value);
}

// Any status other than the two open states maps to 0.
uint32_t AccessModeOf(int32_t accessStatus) {
    if (accessStatus == DEVICE_ACCESS_STATUS_OPEN_READONLY)
        return kAccessModeMonitor;
    if (accessStatus == DEVICE_ACCESS_STATUS_OPEN_READWRITE)
        return kAccessModeControl;
    return kAccessModeNotInitialized;
}

}  // namespace

// Statistics are declared with 0 and are read from the grabber in OnRegisterRead once a grabber
// exists. The values given to the other registers are the starting contents of the register map.
void CStreamGEV::DeclareGevRegisters() {
    for (const ParameterRegister& statistic : kStatisticRegisters)
        registerMap.DeclareUInt64(statistic.address, R, 0, this);
    const uint32_t receiveBufferLimit = ReadReceiveBufferLimit();
    const sockaddr_in& destination = destinations[static_cast<size_t>(transmissionType)];
    registerMap.DeclareUInt32(REG_ENABLE_RESEND, RW, 1, this);
    // REG_TYPE holds the grabber type plus 1, so 0 never names a grabber. The write path refuses 0
    // and subtracts 1.
    registerMap.DeclareUInt32(REG_TYPE, RW, static_cast<uint32_t>(grabberType) + 1, this);
    registerMap.DeclareUInt32(REG_FRAME_RETENTION, RW, 300, this);
    registerMap.DeclareUInt32(REG_PACKET_TIMEOUT, RW, 40, this);
    registerMap.DeclareUInt32(REG_RECEIVE_WINDOW_SIZE, RW, 0, this);
    // The resend request threshold starts at 5 for grabber type 1 and at 100 for any other type.
    registerMap.DeclareUInt32(REG_RESEND_REQUEST_THRESHOLD, RW, grabberType == 1 ? 5 : 100, this);
    registerMap.DeclareUInt32(REG_RESEND_REQUEST_BATCHING, RW, 10, this);
    registerMap.DeclareUInt32(REG_RESEND_TIMEOUT, RW, 2, this);
    registerMap.DeclareUInt32(REG_RESEND_REQUEST_RESPONSE_TIMEOUT, RW, 2, this);
    registerMap.DeclareUInt32(REG_MAXIMUM_NUMBER_RESEND_REQUESTS, RW, 25, this);
    registerMap.DeclareUInt32(REG_DESTINATION_PORT_GRABBING, RW, 0, nullptr);
    registerMap.DeclareUInt32(REG_TRANSMISSION_TYPE, RW, 0, this);
    // Address and port start from the destinations entry of the current transmission type, with
    // the port converted to host order.
    registerMap.DeclareString(REG_DESTINATION_ADDR, RW, DottedAddress(destination.sin_addr.s_addr).c_str(),
                              kDestinationAddrBytes, this);
    registerMap.DeclareUInt32(REG_DESTINATION_PORT, RW, ntohs(destination.sin_port), this);
    registerMap.DeclareUInt32(REG_TYPE_WINDOWS_FILTER_AVAILABLE, RW, 0, this);
    registerMap.DeclareUInt32(REG_TYPE_WINDOWS_PERFORMANCE_AVAILABLE, RW, 0, this);
    registerMap.DeclareUInt32(REG_TYPE_SOCKET_AVAILABLE, RW, 0, this);
    registerMap.DeclareBool(REG_STATUS_IS_PREPARED, R, streamOpen, this);
    registerMap.DeclareUInt32(REG_ACCESS_MODE, R, AccessModeOf(accessStatus), nullptr);
    // The default socket buffer size is the receive-buffer limit capped at 32768, while the _MAX
    // register shows the uncapped limit.
    registerMap.DeclareUInt32(REG_SOCKET_BUFFER_SIZE, RW, std::min(receiveBufferLimit, kSocketBufferSizeCapKiB),
                              this);
    registerMap.DeclareUInt32(REG_SOCKET_BUFFER_SIZE_MAX, RW, receiveBufferLimit, this);
    registerMap.DeclareUInt32(REG_FIREWALL_TRAVERSAL_INTERVAL, RW, firewallTraversalInterval, this);
    registerMap.DeclareUInt32(REG_TYPE_ACCELERATOR_AVAILABLE, RW, 0, this);
    registerMap.DeclareUInt32(REG_RESEND_THRESHOLD_AVAILABLE, RW, 0, this);
    registerMap.DeclareUInt32(REG_MAX_RESEND_REQUESTS_AVAILABLE, RW, 0, this);
    registerMap.DeclareBool(REG_AUTO_PACKET_SIZE, RW, autoPacketSize, this);
    registerMap.DeclareUInt32(REG_PROBE_PACKET_SIZE, RW, 0, this);
    registerMap.DeclareBool(REG_USE_EXTENDED_ID, RW, useExtendedId, this);
}

// Two overloads let grabber-library statuses and GenTL error codes each get their own status text
// in the message.
void CStreamGEV::ThrowSetFailure(uint64_t address, GxStatus status) {
    throw std::runtime_error(CRegisterMap::FormatMessage("Failed to set stream grabber property (%llu): %s (0x%08X)",
                                                         static_cast<unsigned long long>(address),
                                                         GxStatusText(status).c_str(), status));
}

void CStreamGEV::ThrowSetFailure(uint64_t address, GC_ERROR status) {
    throw std::runtime_error(CRegisterMap::FormatMessage("Failed to set stream grabber property (%llu): %s (0x%08X)",
                                                         static_cast<unsigned long long>(address),
                                                         GenTLStatusText(status).c_str(),
                                                         static_cast<uint32_t>(status)));
}

// Only statuses that GxIsError rejects throw.
void CStreamGEV::SetGrabberParameter(uint64_t address, uint32_t index, uint32_t value) {
    const GxStatus status = paramHelper->SetParameter(index, value);
    if (GxIsError(status))
        ThrowSetFailure(address, status);
}

uint64_t CStreamGEV::ReadStatistic(uint64_t address, uint32_t index) {
    uint64_t value = 0;
    const GxStatus status = paramHelper->GetParameter64(index, &value);
    if (GxIsError(status))
        throw std::runtime_error(CRegisterMap::FormatMessage(
            "Failed to get stream grabber property (%llu): %s (0x%08X)", static_cast<unsigned long long>(address),
            GxStatusText(status).c_str(), status));
    return value;
}

// Returns true on every path. When the base class handled the address, or no grabber or parameter
// helper exists, nothing more is done.
bool CStreamGEV::OnRegisterRead(uint64_t address, uint8_t* data, uint64_t length) {
    if (CDefaultStream::OnRegisterRead(address, data, length) || !grabber || !paramHelper)
        return true;
    if (const ParameterRegister* statistic = Find(kStatisticRegisters, address)) {
        uint64_t value = ReadStatistic(address, statistic->parameter);
        // The underrun statistic adds frames dropped for lack of a buffer to the grabber's count,
        // and keeps the sum in underrunCount.
        if (address == REG_STATISTIC_BUFFER_UNDERRUN_COUNT) {
            value += FramesDroppedWithoutBuffer();
            underrunCount = value;
        }
        StoreRegisterValue64(value, data, length);
        return true;
    }
    uint32_t value = 0;
    switch (address) {
    case REG_TYPE: {
        uint32_t type = 0;
        const GxStatus status = grabber->GetType(&type);
        if (GxIsError(status))
            throw std::runtime_error(CRegisterMap::FormatMessage(
                "Failed to get stream grabber property (%llu): %s (0x%08X)", static_cast<unsigned long long>(address),
                GxStatusText(status).c_str(), status));
        value = type + 1;
        break;
    }
    case REG_RECEIVE_WINDOW_SIZE:
        value = receiveWindowSize;
        break;
    case REG_TRANSMISSION_TYPE:
        value = static_cast<uint32_t>(transmissionType);
        break;
    case REG_TYPE_WINDOWS_FILTER_AVAILABLE:
    case REG_TYPE_WINDOWS_PERFORMANCE_AVAILABLE:
    case REG_TYPE_SOCKET_AVAILABLE:
        // These three registers index typeAvailable by their distance from
        // REG_TYPE_WINDOWS_FILTER_AVAILABLE in 4-byte steps. That gives entries 0 to 2 when they
        // lie 4 bytes apart; the accelerator register reads entry 3.
        value = typeAvailable[(address - REG_TYPE_WINDOWS_FILTER_AVAILABLE) / 4] ? 1 : 0;
        break;
    case REG_TYPE_ACCELERATOR_AVAILABLE:
        value = typeAvailable[3] ? 1 : 0;
        break;
    case REG_STATUS_IS_PREPARED:
        value = streamOpen ? 1 : 0;
        break;
    case REG_FIREWALL_TRAVERSAL_INTERVAL:
        value = firewallTraversalInterval;
        break;
    case REG_RESEND_THRESHOLD_AVAILABLE:
        value = resendThresholdSupported ? 1 : 0;
        break;
    case REG_MAX_RESEND_REQUESTS_AVAILABLE:
        value = maxResendRequestsSupported ? 1 : 0;
        break;
    case REG_PROBE_PACKET_SIZE:
        // Probing is a command, so this register always reads 0.
        value = 0;
        break;
    default:
        // Registers that show what was written.
        return true;
    }
    StoreRegisterValue32(value, data, length);
    return true;
}

// Returns true once the write is handled. Refusals throw, so the caller sees an exception rather
// than false.
bool CStreamGEV::OnRegisterWrite(uint64_t address, uint8_t* data, uint64_t length) {
    if (CDefaultStream::OnRegisterWrite(address, data, length))
        return true;
    // Checked also without a grabber: the value goes to the next one made.
    if (address == REG_PACKET_TIMEOUT)
        CheckPacketTimeout(LoadWrittenValue32(data, length));
    if (!grabber || !paramHelper)
        return true;
    if (address == REG_DESTINATION_ADDR) {
        if (!data)
            throw std::invalid_argument("pUiRegisterData is not valid.");
        // The text is parsed into an address and handled by SetMulticastAddress, which acts only
        // in multicast mode.
        const GC_ERROR status = SetMulticastAddress(ParseDestinationAddress(data, length));
        if (status != GC_ERR_SUCCESS)
            ThrowSetFailure(address, status);
        return true;
    }
    // Every remaining register carries a 32-bit value, read once here for all the cases below.
    const uint32_t value = LoadWrittenValue32(data, length);
    if (const ParameterRegister* parameter = Find(kParameterRegisters, address)) {
        SetGrabberParameter(address, parameter->parameter, value);
        return true;
    }
    GC_ERROR status = GC_ERR_SUCCESS;
    switch (address) {
    case REG_TYPE:
        // Changing the grabber type needs a closed stream. Rewriting the type already in use does
        // not create a grabber again.
        if (value == 0 || streamOpen)
            ThrowSetFailure(address, GX_E_INTERNAL);
        if (static_cast<int32_t>(value - 1) != grabberType)
            status = GxCreateStreamGrabber(static_cast<int32_t>(value - 1));
        break;
    case REG_RECEIVE_WINDOW_SIZE:
        // Clamped to maxNumBuffer, so writing 500 with maxNumBuffer 100 stores 100.
        receiveWindowSize = std::min(value, maxNumBuffer);
        break;
    case REG_TRANSMISSION_TYPE:
        if (value >= kDestinationCount) {
            // The register is put back to the type in use before the throw, so a refused value
            // does not stay visible.
            registerMap.WriteUInt32(REG_TRANSMISSION_TYPE, static_cast<uint32_t>(transmissionType));
            throw std::invalid_argument(CRegisterMap::FormatMessage(
                "TransmissionType %u is not supported; the valid values are 0 to %u.", value,
                static_cast<unsigned>(kDestinationCount - 1)));
        }
        status = SetTransmissionType(static_cast<int32_t>(value));
        break;
    case REG_DESTINATION_PORT:
        status = SetDestinationPort(static_cast<uint16_t>(value));
        break;
    case REG_FIREWALL_TRAVERSAL_INTERVAL:
        firewallTraversalInterval = value;
        // A running timer keeps its interval until the grabber is created again.
        if (firewallTimer && !firewallTimer->IsRunning())
            firewallTimer->SetInterval(value);
        break;
    case REG_AUTO_PACKET_SIZE:
        // Turning automatic packet size off forgets the cached size.
        autoPacketSize = value != 0;
        if (!autoPacketSize)
            cachedPacketSize = 0;
        break;
    case REG_PROBE_PACKET_SIZE:
        if (value == kProbePacketSizeCommand) {
            uint16_t detected = 0;
            // The detected size is not passed back to the writer, and REG_PROBE_PACKET_SIZE still
            // reads 0.
            DetectPacketSize(detected);
        }
        break;
    case REG_USE_EXTENDED_ID:
        useExtendedId = value != 0;
        break;
    default:
        break;
    }
    // A setter that refused the change becomes an exception carrying its GenTL status text.
    if (status != GC_ERR_SUCCESS)
        ThrowSetFailure(address, status);
    return true;
}

void CStreamGEV::ShowDestinationAddress(in_addr_t address) {
    // The whole register, so that no rest of a longer earlier text follows the new one.
    char text[kDestinationAddrBytes] = {};
    const std::string dotted = DottedAddress(address);
    std::memcpy(text, dotted.c_str(), std::min(dotted.size(), sizeof text - 1));
    registerMap.WriteBytes(REG_DESTINATION_ADDR, text, sizeof text);
}

// Mirrors the current transmission type's destinations entry into the address and port registers.
void CStreamGEV::ShowDestination() {
    const sockaddr_in& destination = destinations[static_cast<size_t>(transmissionType)];
    ShowDestinationAddress(destination.sin_addr.s_addr);
    registerMap.WriteUInt32(REG_DESTINATION_PORT, ntohs(destination.sin_port));
}

GC_ERROR CStreamGEV::SetTransmissionType(int32_t type) {
    if (type < 0 || static_cast<size_t>(type) >= kDestinationCount)
        return GC_ERR_INVALID_PARAMETER;
    // The grabber cannot follow while the channel is open; keep the destination it uses.
    if (streamOpen) {
        registerMap.WriteUInt32(REG_TRANSMISSION_TYPE, static_cast<uint32_t>(transmissionType));
        return GC_ERR_ERROR;
    }
    // The camera's own destination is read again whenever that type is chosen, even when it is
    // already current, so the stored entry follows the camera.
    if (type == TRANSMISSION_USE_CAMERA_CONFIG)
        ReadCameraDestination();
    if (type == transmissionType)
        return GC_ERR_SUCCESS;
    // The new type is stored and shown before the grabber is created again, so the registers show
    // it even if creation fails.
    transmissionType = type;
    ShowDestination();
    return GxCreateStreamGrabber(grabberType);
}

void CStreamGEV::ReadCameraDestination() {
    if (!controlChannel)
        return;
    // Both channel registers are read in one call. The port comes from the low 16 bits of the
    // first and the address from the second, each stored in network order.
    const uint32_t addresses[2] = {ChannelRegister(kScpOffset), ChannelRegister(kScdaOffset)};
    uint32_t values[2] = {0, 0};
    sockaddr_in& cameraConfig = destinations[TRANSMISSION_USE_CAMERA_CONFIG];
    if (controlChannel->ReadRegisters(addresses, values, 2) == GX_S_OK) {
        cameraConfig.sin_addr.s_addr = htonl(values[1]);
        cameraConfig.sin_port = htons(static_cast<uint16_t>(values[0] & 0xFFFF));
    } else {
        // On a failed read, the entry falls back to any address and port 0.
        cameraConfig.sin_addr.s_addr = INADDR_ANY;
        cameraConfig.sin_port = 0;
    }
}

GC_ERROR CStreamGEV::SetMulticastAddress(in_addr_t address) {
    sockaddr_in& multicast = destinations[TRANSMISSION_MULTICAST];
    // In other transmission modes, or when the address is unchanged, nothing happens.
    if (transmissionType != TRANSMISSION_MULTICAST || address == multicast.sin_addr.s_addr)
        return GC_ERR_SUCCESS;
    if (!IsMulticastAddress(address)) {
        // Both refusals first put the shown register back to the stored multicast address.
        ShowDestinationAddress(multicast.sin_addr.s_addr);
        throw std::invalid_argument(
            "The valid range of destination address is 224.0.0.0 - 239.255.255.255 in multicast mode.");
    }
    if (streamOpen) {
        ShowDestinationAddress(multicast.sin_addr.s_addr);
        return GC_ERR_ERROR;
    }
    multicast.sin_addr.s_addr = address;
    ShowDestinationAddress(address);
    return GxCreateStreamGrabber(grabberType);
}

GC_ERROR CStreamGEV::SetDestinationPort(uint16_t port) {
    sockaddr_in& destination = destinations[static_cast<size_t>(transmissionType)];
    // The port applies to the entry of the current transmission type. An unchanged port does
    // nothing, and an open stream restores the register and refuses.
    if (port == ntohs(destination.sin_port))
        return GC_ERR_SUCCESS;
    if (streamOpen) {
        registerMap.WriteUInt32(REG_DESTINATION_PORT, ntohs(destination.sin_port));
        return GC_ERR_ERROR;
    }
    destination.sin_port = htons(port);
    registerMap.WriteUInt32(REG_DESTINATION_PORT, port);
    return GxCreateStreamGrabber(grabberType);
}
