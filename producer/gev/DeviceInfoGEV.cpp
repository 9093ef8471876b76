/*
 * Builds the enumeration info of one discovered GigE Vision camera from its discovery record, and
 * answers the camera's own info queries. Every use of the control channel goes through a
 * ChannelSlot that all copies share. SetControlChannel puts in or clears the open device's
 * channel. LendHeldChannel hands out counted pointers to it that do not own it, and clearing waits
 * until their count is back at zero. When no channel is held, GetControlChannel and
 * QueryAccessStatus open a channel of monitor access, which is released with its last pointer; the
 * constructor already queries the access status, so building an info talks to the camera.
 */
#include "gev/DeviceInfoGEV.h"

#include "api/GenTLTrace.h"
#include "framework/InfoCopy.h"
#include "gev/StatusText.h"

#include <arpa/inet.h>
#include <cstdio>
#include <stdexcept>

namespace {

// Bootstrap registers.
constexpr uint32_t kTimestampTickFrequencyHigh = 0x093C;
// Bootstrap register addresses read through the control channel; the frequency is split into a
// high word and a low word.
constexpr uint32_t kTimestampTickFrequencyLow = 0x0940;
constexpr uint32_t kControlChannelPrivilege = 0x0A00;
// A set bit in the privilege register reads as BUSY in QueryAccessStatus.
constexpr uint32_t kPrivilegeControlBit = 0x2;

constexpr uint32_t kMonitorHeartbeatTimeoutMs = 3000;

// Turns a host-order address into dotted text. htonl gives the network order inet_ntop expects, so
// 0xC0A80001 becomes 192.168.0.1.
std::string DottedAddress(uint32_t hostOrder) {
    in_addr address{};
    address.s_addr = htonl(hostOrder);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof(text));
    return text;
}

}  // namespace

CDeviceInfoGEV::CDeviceInfoGEV(const sockaddr_in& device, const GxDeviceDiscoveryData& answer,
                               const sockaddr_in& adapter)
    : deviceAddress(device), adapterAddress(adapter), record(answer), slot(std::make_shared<ChannelSlot>()) {
    // A camera may fill a text field to its end without a terminating zero: each is read
    // up to its first zero or its width.
    vendor = Gx::FieldText(record.manufacturerName);
    model = Gx::FieldText(record.modelName);
    tlType = "GEV";
    accessStatus = DEVICE_ACCESS_STATUS_UNKNOWN;
    manufacturer = Gx::FieldText(record.manufacturerInfo);
    serialNumber = Gx::FieldText(record.serialNumber);
    version = Gx::FieldText(record.deviceVersion);
    userDefinedName = Gx::FieldText(record.userDefinedName);
    BuildID();
    BuildDisplayName();

    // A current IP of 0 in the answer falls back to the address the answer came from.
    ipAddressText = DottedAddress(record.currentIp != 0 ? record.currentIp : GetIpAddress());
    subnetMaskText = DottedAddress(record.currentSubnetMask);
    gatewayText = DottedAddress(record.defaultGateway);

    // Set last, replacing the UNKNOWN set above. This may open a monitor channel, since a new info
    // holds none.
    accessStatus = QueryAccessStatus();
}

std::shared_ptr<IEnumerationInfo> CDeviceInfoGEV::Clone() { return std::make_shared<CDeviceInfoGEV>(*this); }

uint64_t CDeviceInfoGEV::GetMacAddress() const {
    // The high word goes above the low word with its reserved bits kept: macHigh 0x00000A1B and
    // macLow 0x2C3D4E5F give 0x00000A1B2C3D4E5F.
    return (static_cast<uint64_t>(record.macHigh) << 32) | record.macLow;
}

uint32_t CDeviceInfoGEV::GetIpAddress() const { return ntohl(deviceAddress.sin_addr.s_addr); }

GC_ERROR CDeviceInfoGEV::GetInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    switch (iInfoCmd) {
    case DEVICE_INFO_TIMESTAMP_FREQUENCY: {
        // A null result means no monitor channel could be opened. GetTimestampFrequency then gets
        // its own channel for the read.
        if (!GetControlChannel())
            return GC_ERR_ACCESS_DENIED;
        // Read also for a size query, so that it fails as the read itself would.
        return CopyInfoUInt64(piType, pBuffer, piSize, GetTimestampFrequency(), "DEVICE_INFO_TIMESTAMP_FREQUENCY");
    }
    case DEVICE_INFO_KORVEL_IPADDR:
        return CopyInfoString(piType, pBuffer, piSize, ipAddressText.c_str(), "DEVICE_INFO_KORVEL_IPADDR");
    case DEVICE_INFO_KORVEL_MACADDR: {
        // Twelve digits: the two MAC bytes of the high word, without its reserved bits.
        char text[16];
        // macHigh 0xFFFF0A1B with macLow 0x2C3D4E5F gives 0A1B2C3D4E5F; the 16-byte buffer holds
        // the twelve digits and the terminating zero.
        std::snprintf(text, sizeof(text), "%04X%08X", record.macHigh & 0xFFFFu, record.macLow);
        return CopyInfoString(piType, pBuffer, piSize, text, "DEVICE_INFO_KORVEL_MACADDR");
    }
    case DEVICE_INFO_KORVEL_SUBNETMASK:
        return CopyInfoString(piType, pBuffer, piSize, subnetMaskText.c_str(), "DEVICE_INFO_KORVEL_SUBNETMASK");
    case DEVICE_INFO_KORVEL_GATEWAY:
        return CopyInfoString(piType, pBuffer, piSize, gatewayText.c_str(), "DEVICE_INFO_KORVEL_GATEWAY");
    default:
        return CDefaultDeviceInfo::GetInfo(iInfoCmd, piType, pBuffer, piSize);
    }
}

void CDeviceInfoGEV::SetControlChannel(Gx::ControlChannel* channel) {
    std::unique_lock<std::mutex> lock(slot->mutex);
    // The wait releases the mutex, so lent pointers can give their count back; the channel is
    // replaced only once users is 0.
    slot->released.wait(lock, [this] { return slot->users == 0; });
    slot->channel = channel;
}

GxStatus CDeviceInfoGEV::OpenMonitorChannel(std::shared_ptr<Gx::ControlChannel>& channel) const {
    Gx::ControlChannel* opened = nullptr;
    const GxStatus status = GxOpenControlChannel(reinterpret_cast<const sockaddr*>(&deviceAddress), nullptr,
                                                 Gx::kAccessMonitor, kMonitorHeartbeatTimeoutMs, false, &opened);
    if (status != GX_S_OK || !opened)
        return status != GX_S_OK ? status : GX_E_INTERNAL;
    // The deleter calls Release, so the channel goes back when the last copy of the pointer is
    // dropped.
    channel = std::shared_ptr<Gx::ControlChannel>(opened, [](Gx::ControlChannel* owned) { owned->Release(); });
    return GX_S_OK;
}

std::shared_ptr<Gx::ControlChannel> CDeviceInfoGEV::LendHeldChannel() {
    std::lock_guard<std::mutex> lock(slot->mutex);
    if (!slot->channel)
        return nullptr;
    // Lent, not owned: the pointer only counts this use, so that clearing waits for it.
    ++slot->users;
    std::shared_ptr<ChannelSlot> lender = slot;
    // The deleter holds its own reference to the slot, so the slot stays valid even if the info
    // and all its copies are gone first.
    return std::shared_ptr<Gx::ControlChannel>(slot->channel, [lender](Gx::ControlChannel*) {
        std::lock_guard<std::mutex> guard(lender->mutex);
        if (--lender->users == 0)
            lender->released.notify_all();
    });
}

std::shared_ptr<Gx::ControlChannel> CDeviceInfoGEV::GetControlChannel() {
    std::shared_ptr<Gx::ControlChannel> channel = LendHeldChannel();
    if (!channel)
        OpenMonitorChannel(channel);
    return channel;
}

uint64_t CDeviceInfoGEV::GetTimestampFrequency() {
    const std::shared_ptr<Gx::ControlChannel> channel = GetControlChannel();
    if (!channel)
        throw std::invalid_argument("No control channel available.");
    const uint32_t addresses[2] = {kTimestampTickFrequencyHigh, kTimestampTickFrequencyLow};
    uint32_t values[2] = {};
    const GxStatus status = channel->ReadRegisters(addresses, values, 2);
    if (status != GX_S_OK) {
        char code[16];
        // The status is written in lowercase hexadecimal without a 0x prefix, for both the trace
        // and the exception text.
        std::snprintf(code, sizeof(code), "%x", status);
        const std::string text =
            "Failed to read TimestampTickFrequency. Err: " + GxStatusText(status) + " (" + code + ")";
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE, "%s", text.c_str());
        throw std::runtime_error(text);
    }
    // For example, a high word of 0 and a low word of 1000000000 give 1000000000 ticks per second.
    return (static_cast<uint64_t>(values[0]) << 32) | values[1];
}

int32_t CDeviceInfoGEV::QueryAccessStatus() {
    std::shared_ptr<Gx::ControlChannel> channel = LendHeldChannel();
    if (!channel) {
        const GxStatus status = OpenMonitorChannel(channel);
        // The pointer decides here, not the status. A refused open maps to BUSY, and any other
        // failure to NOACCESS.
        if (!channel) {
            GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE,
                        "CDeviceInfoGEV: Failed to create control channel with monitor access priveleges. %s (0x%08X)",
                        GxStatusText(status).c_str(), status);
            // Opening reads registers too; a camera held exclusively refuses those reads.
            return status == GX_E_DEVICE_ACCESS_DENIED ? DEVICE_ACCESS_STATUS_BUSY : DEVICE_ACCESS_STATUS_NOACCESS;
        }
    }
    uint32_t privilege = 0;
    const GxStatus status = channel->ReadRegisters(&kControlChannelPrivilege, &privilege, 1);
    if (status == GX_E_DEVICE_ACCESS_DENIED)
        return DEVICE_ACCESS_STATUS_BUSY;
    if (status != GX_S_OK)
        return DEVICE_ACCESS_STATUS_NOACCESS;
    return (privilege & kPrivilegeControlBit) ? DEVICE_ACCESS_STATUS_BUSY : DEVICE_ACCESS_STATUS_READWRITE;
}

void CDeviceInfoGEV::UpdateAccessStatus() { accessStatus = QueryAccessStatus(); }

bool AddOrReplaceStreamInfo(CModuleList<IStream>& streams, const std::shared_ptr<IEnumerationInfo>& info) {
    // Entries without info never match, and neither does a null info, so a null info is always
    // appended as a new entry.
    for (auto& entry : streams) {
        if (entry.info && info && std::string(entry.info->GetID()) == info->GetID()) {
            entry.info = info;
            return true;
        }
    }
    CModuleListEntry<IStream> entry(info);
    // found false with added true marks the entry as new, the same way the interface marks newly
    // discovered devices.
    entry.found = false;
    entry.added = true;
    streams.push_back(std::move(entry));
    return true;
}
