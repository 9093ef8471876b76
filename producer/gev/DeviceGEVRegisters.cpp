// The device module's GigE Vision registers: declared at open, refreshed from the control
// channel before a read, and passed on to the channel after a write.
#include "gev/DeviceGEV.h"

#include "framework/RegisterValue.h"
#include "gev/CameraDevicePortGEV.h"
#include "gev/CameraEventStreamGEV.h"
#include "gev/DeviceInfoGEV.h"
#include "gev/StatusText.h"

#include <stdexcept>

namespace {

constexpr uint32_t R = CRegisterMap::ACCESS_READ;
constexpr uint32_t RW = CRegisterMap::ACCESS_READ_WRITE;

// Throws runtime_error only when GxIsError counts the status as an error. The message gets the
// address cut to 32 bits, the status text and the raw status, in the order the format strings
// below expect.
void ThrowOnError(const char* format, uint64_t address, GxStatus status) {
    if (!GxIsError(status))
        return;
    throw std::runtime_error(
        FormatText(format, static_cast<uint32_t>(address), GxStatusText(status).c_str(), status));
}

}  // namespace

// Declares the link and heartbeat registers with this module as their owner, then seeds them: the
// link timeout and retry count start at the k-constants, and duplication and the endianness
// mechanism at 0.
void CDeviceGEV::DeclareGevRegisters() {
    registerMap.DeclareUInt32(REG_LINK_COMMAND_TIMEOUT, RW, 0, this);
    registerMap.DeclareUInt32(REG_LINK_COMMAND_RETRY_COUNT, RW, 0, this);
    registerMap.DeclareUInt32(REG_COMMAND_DUPLICATION_ENABLE, RW, 0, this);
    registerMap.DeclareUInt32(REG_STATISTIC_READ_WRITE_TIMEOUT_COUNT, R, 0, this);
    registerMap.DeclareUInt32(REG_TEST_EVENT_GENERATE, RW, 0, this);
    registerMap.DeclareUInt32(REG_HEARTBEAT_TIMEOUT, RW, 0, this);
    registerMap.WriteUInt32(REG_LINK_COMMAND_TIMEOUT, kInitialLinkCommandTimeoutMs);
    registerMap.WriteUInt32(REG_LINK_COMMAND_RETRY_COUNT, kInitialLinkCommandRetryCount);
    registerMap.WriteUInt32(REG_COMMAND_DUPLICATION_ENABLE, 0);
    registerMap.WriteUInt32(REG_DEVICE_ENDIANESS_MECHANISM, 0);
}

// Declares the network registers and fills them from the camera's discovery info. The firewall
// interval is read from eventStream, which must exist here, while the hooks below also run without
// one.
void CDeviceGEV::DeclareNetworkRegisters() {
    const std::shared_ptr<CDeviceInfoGEV> gev = GevInfo();
    registerMap.DeclareUInt32(REG_FIREWALL_TRAVERSAL_INTERVAL, RW, 0, this);
    registerMap.WriteUInt32(REG_FIREWALL_TRAVERSAL_INTERVAL, eventStream->GetFirewallTraversalInterval());
    registerMap.DeclareUInt64(REG_GEV_DEVICE_MAC_ADDRESS, RW, 0, this);
    registerMap.DeclareUInt32(REG_GEV_DEVICE_IP_ADDRESS, RW, 0, this);
    registerMap.DeclareUInt32(REG_GEV_DEVICE_SUBNET_MASK, RW, 0, this);
    registerMap.DeclareUInt32(REG_GEV_DEVICE_GATEWAY, RW, 0, this);
    registerMap.WriteUInt64(REG_GEV_DEVICE_MAC_ADDRESS, gev->GetMacAddress());
    registerMap.WriteUInt32(REG_GEV_DEVICE_IP_ADDRESS, gev->GetIpAddress());
    registerMap.WriteUInt32(REG_GEV_DEVICE_SUBNET_MASK, gev->GetSubnetMask());
    registerMap.WriteUInt32(REG_GEV_DEVICE_GATEWAY, gev->GetDefaultGateway());
    // Declared with nullptr rather than this and with kTimestampFrequencyHz as its value;
    // OnRegisterRead has no case for it and nothing writes it afterwards.
    registerMap.DeclareUInt32(REG_DEVICE_TIMESTAMP_FREQUENCY, R, kTimestampFrequencyHz, nullptr);
    registerMap.DeclareUInt32(REG_INTERFACE_LINK_SPEED, R, 0, this);
    registerMap.WriteUInt32(REG_INTERFACE_LINK_SPEED, interfaceLinkSpeed);
}

bool CDeviceGEV::OnRegisterRead(uint64_t address, uint8_t* data, uint64_t length) {
    // The base module's registers go first; only addresses it declines reach the cases below, and
    // false hands the read on.
    if (CDefaultDevice::OnRegisterRead(address, data, length))
        return true;
    uint32_t property = 0;
    // Three addresses name a channel property and break out to the shared read below; the others
    // answer from local state and return at once.
    switch (address) {
    case REG_LINK_COMMAND_TIMEOUT:
        property = Gx::kPropertyReadRegTimeout;
        break;
    case REG_LINK_COMMAND_RETRY_COUNT:
        property = Gx::kPropertyReadRetries;
        break;
    case REG_STATISTIC_READ_WRITE_TIMEOUT_COUNT:
        property = Gx::kPropertyTimeoutCount;
        break;
    case REG_HEARTBEAT_TIMEOUT:
        StoreRegisterValue32(heartbeatTimeoutMs, data, length);
        return true;
    case REG_INTERFACE_LINK_SPEED:
        StoreRegisterValue32(interfaceLinkSpeed, data, length);
        return true;
    case REG_FIREWALL_TRAVERSAL_INTERVAL:
        // Without an event stream nothing is stored, but a null buffer still raises
        // invalid_argument.
        if (eventStream)
            StoreRegisterValue32(eventStream->GetFirewallTraversalInterval(), data, length);
        else if (!data)
            throw std::invalid_argument("pUiRegisterData is not valid.");
        return true;
    case REG_TEST_EVENT_GENERATE:
        // Reads what was last stored: 0 once a test event has been generated.
        StoreRegisterValue32(registerMap.ReadUInt32(REG_TEST_EVENT_GENERATE), data, length);
        return true;
    default:
        return false;
    }
    uint32_t value = 0;
    // With no channel the status is GX_E_UNINITIALIZED and value stays 0.
    const GxStatus status =
        controlChannel ? controlChannel->GetProperty(property, &value, sizeof value) : GX_E_UNINITIALIZED;
    // The value goes into the buffer before the status is checked, so a failed read still stores
    // what value held, 0 when there is no channel.
    StoreRegisterValue32(value, data, length);
    ThrowOnError("Failed to read device module register 0x%08X: %s (0x%08X)", address, status);
    return true;
}

bool CDeviceGEV::OnRegisterWrite(uint64_t address, uint8_t* data, uint64_t length) {
    // Only the seven addresses listed below are taken; any other returns false once the base has
    // declined it.
    if (CDefaultDevice::OnRegisterWrite(address, data, length))
        return true;
    switch (address) {
    case REG_DEVICE_ENDIANESS_MECHANISM:
    case REG_LINK_COMMAND_TIMEOUT:
    case REG_LINK_COMMAND_RETRY_COUNT:
    case REG_COMMAND_DUPLICATION_ENABLE:
    case REG_HEARTBEAT_TIMEOUT:
    case REG_FIREWALL_TRAVERSAL_INTERVAL:
    case REG_TEST_EVENT_GENERATE:
        break;
    default:
        return false;
    }
    // Reads one 32-bit value from the caller's buffer. Every case below uses it except the test
    // event, where any written value triggers.
    const uint32_t value = LoadWrittenValue32(data, length);
    if (address == REG_FIREWALL_TRAVERSAL_INTERVAL) {
        // The interval goes only to the event stream; without one the write is accepted and has no
        // effect.
        if (eventStream)
            eventStream->SetFirewallTraversalInterval(value);
        return true;
    }
    if (address == REG_TEST_EVENT_GENERATE) {
        // Holds 1 while the test event is generated and 0 afterwards, so a read during generation
        // sees 1.
        registerMap.WriteUInt32(REG_TEST_EVENT_GENERATE, 1);
        GenerateTestEvent();
        registerMap.WriteUInt32(REG_TEST_EVENT_GENERATE, 0);
        return true;
    }
    if (address == REG_DEVICE_ENDIANESS_MECHANISM) {
        // Only 0 and 1 are applied, and only on a GEV camera port: 1 turns the mechanism on, 0
        // turns it off. Other values or port types are accepted without effect.
        if (auto* port = dynamic_cast<CCameraDevicePortGEV*>(remotePort.get()); port && value <= 1)
            port->SetEndianessMechanism(value == 1);
        return true;
    }
    // Reports GX_E_UNINITIALIZED through ThrowOnError before any channel call.
    if (!controlChannel)
        ThrowOnError("Failed to set device module register 0x%08X: %s (0x%08X)", address, GX_E_UNINITIALIZED);
    GxStatus status = GX_S_OK;
    switch (address) {
    case REG_LINK_COMMAND_TIMEOUT:
        // One link command timeout covers register and memory reads and writes alike.
        controlChannel->SetProperty(Gx::kPropertyReadRegTimeout, &value, sizeof value);
        controlChannel->SetProperty(Gx::kPropertyReadMemTimeout, &value, sizeof value);
        controlChannel->SetProperty(Gx::kPropertyWriteRegTimeout, &value, sizeof value);
        status = controlChannel->SetProperty(Gx::kPropertyWriteMemTimeout, &value, sizeof value);
        break;
    case REG_LINK_COMMAND_RETRY_COUNT:
        // The retry count applies to reads and writes alike.
        controlChannel->SetProperty(Gx::kPropertyReadRetries, &value, sizeof value);
        status = controlChannel->SetProperty(Gx::kPropertyWriteRetries, &value, sizeof value);
        break;
    case REG_COMMAND_DUPLICATION_ENABLE:
        // Any nonzero value turns duplication on, so 2 acts like 1.
        status = controlChannel->SetSendTwice(value != 0);
        break;
    case REG_HEARTBEAT_TIMEOUT:
        status = controlChannel->SetHeartbeatTimeout(value);
        break;
    default:
        break;
    }
    ThrowOnError("Failed to set device module register 0x%08X: %s (0x%08X)", address, status);
    return true;
}
