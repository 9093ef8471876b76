/*
 * Builds the simulated camera's register and memory map once, at construction, and then serves
 * GVCP reads and writes against it. Every access is checked first against the control-channel
 * privilege and then against the configured refusals. Many registers carry a read hook that
 * computes the value from live state (privilege holder, source ports, latched timestamp), or a
 * write hook that filters what is stored. Time enters only through BeginRequest and
 * ExpireIdleControl, which set now_. Losing the privilege through heartbeat expiry, release or a
 * CCP write calls ResetSessionState, which undoes what the previous controller set up.
 */
#include "CameraModel.h"

#include <algorithm>
#include <cstdio>

#include "CameraFeatures.h"
#include "CompressedFrameSource.h"
#include "DiscoveryAck.h"
#include "GenApiDocument.h"
#include "GvcpConstants.h"
#include "GvspConstants.h"
#include "ZipContainer.h"

namespace camsim {
namespace {

using namespace bootstrap;
using gvcp::status::kAccessDenied;
using gvcp::status::kSuccess;

// Widths of the bootstrap text blocks: TextBlock truncates a longer string to its width and
// zero-fills the rest.
constexpr std::size_t kManufacturerNameSize = 32;
constexpr std::size_t kModelNameSize = 32;
constexpr std::size_t kDeviceVersionSize = 32;
constexpr std::size_t kManufacturerInfoSize = 48;
constexpr std::size_t kSerialNumberSize = 16;
constexpr std::size_t kUserDefinedNameSize = 16;
// Hosts read the GenApi file in whole chunks; padding the memory block spares them an
// error on the last chunk.
constexpr std::size_t kDocumentPadding = 512;

// Plain stored registers with neither a read hook (third field) nor a write hook (fourth field).
Register ReadOnly(std::uint32_t value) { return Register{Access::ReadOnly, value, nullptr, nullptr}; }
Register ReadWrite(std::uint32_t value) { return Register{Access::ReadWrite, value, nullptr, nullptr}; }

// Copies at most `width` bytes, so a string of exactly `width` bytes leaves no terminating zero.
// For example, "SIM00001" in a 16-byte block gives 8 text bytes followed by 8 zeros.
std::vector<std::uint8_t> TextBlock(const std::string& text, std::size_t width) {
    std::vector<std::uint8_t> bytes(width, 0);
    for (std::size_t i = 0; i < width && i < text.size(); ++i) bytes[i] = static_cast<std::uint8_t>(text[i]);
    return bytes;
}

// The reverse of TextBlock: a null block yields an empty string, and reading stops at the first
// zero byte or at the end of the block.
std::string TextFromBlock(const std::vector<std::uint8_t>* block) {
    std::string text;
    if (block == nullptr) return text;
    for (std::uint8_t byte : *block) {
        if (byte == 0) break;
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

}  // namespace

// Install order matters. The width and height overrides are stored only after the standard feature
// registers exist, and a zero setting keeps their initial value. The Nivra callback captures
// `this`, so later SetStrict calls are seen. The maker blocks come last because
// InstallMakerRegisters is rerun by SetCompression.
CameraModel::CameraModel(CameraSettings settings, Clock::time_point start)
    : settings_(std::move(settings)), start_(start), now_(start), timestampZero_(start) {
    InstallIdentity();
    InstallCapabilities();
    InstallControlRegisters();
    InstallChannels();
    InstallTimestamp();
    InstallStandardFeatureRegisters(space_);
    if (settings_.stream.width != 0) space_.Store(device_register::kWidth, settings_.stream.width);
    if (settings_.stream.height != 0) space_.Store(device_register::kHeight, settings_.stream.height);
    if (settings_.kind == CameraKind::Nivra)
        nivra_ = InstallNivraRegisters(space_, settings_.nivra, [this] { return settings_.strict; });
    InstallDocument();
    InstallMakerRegisters();
}

void CameraModel::InstallIdentity() {
    const CameraIdentity& id = settings_.identity;
    // Major version in the upper 16 bits, minor in the lower: version 2.0 reads as 0x00020000.
    space_.AddRegister(kVersion, ReadOnly(std::uint32_t{id.versionMajor} << 16 | id.versionMinor));
    space_.AddRegister(kDeviceMode, ReadOnly(settings_.deviceMode));
    // The six MAC bytes are split across two words: bytes 0-1 go in the low half of the high word,
    // and bytes 2-5 fill the low word. The default address ends in 00 00 01, so the low word is
    // (prefix byte 2 << 24) | 0x000001.
    space_.AddRegister(kMacHigh, ReadOnly(std::uint32_t{id.mac[0]} << 8 | id.mac[1]));
    space_.AddRegister(kMacLow, ReadOnly(std::uint32_t{id.mac[2]} << 24 | std::uint32_t{id.mac[3]} << 16 |
                                         std::uint32_t{id.mac[4]} << 8 | id.mac[5]));
    space_.AddRegister(kIpConfigOptions, ReadOnly(id.ipConfigOptions));
    // Writable; DiscoveryAck reads the stored value back, so a host's write shows in later
    // discovery answers.
    space_.AddRegister(kIpConfigCurrent, ReadWrite(id.ipConfigCurrent));
    space_.AddRegister(kCurrentIp, ReadOnly(id.ipAddress));
    space_.AddRegister(kCurrentSubnetMask, ReadOnly(id.subnetMask));
    space_.AddRegister(kCurrentGateway, ReadOnly(id.gateway));
    space_.AddMemory(kManufacturerName, TextBlock(id.manufacturer, kManufacturerNameSize), Access::ReadOnly);
    space_.AddMemory(kModelName, TextBlock(id.model, kModelNameSize), Access::ReadOnly);
    space_.AddMemory(kDeviceVersion, TextBlock(id.deviceVersion, kDeviceVersionSize), Access::ReadOnly);
    space_.AddMemory(kManufacturerInfo, TextBlock(id.manufacturerInfo, kManufacturerInfoSize), Access::ReadOnly);
    space_.AddMemory(kSerialNumber, TextBlock(id.serialNumber, kSerialNumberSize), Access::ReadOnly);
    // The user-defined name is writable memory; DiscoveryAck takes the name from this block up to
    // its first zero.
    space_.AddMemory(kUserDefinedName, TextBlock(id.userName, kUserDefinedNameSize), Access::ReadWrite);
    space_.AddRegister(kNetworkInterfaceCount, ReadOnly(1));
    space_.AddRegister(kPersistentIp, ReadWrite(0));
    space_.AddRegister(kPersistentSubnetMask, ReadWrite(0));
    space_.AddRegister(kPersistentGateway, ReadWrite(0));
}

void CameraModel::InstallCapabilities() {
    // The capability can change at run time, so it is read from the settings.
    space_.AddRegister(kGvcpCapability, Register{Access::ReadOnly, 0,
                                                 [this](std::uint32_t) { return settings_.gvcpCapability; }, nullptr});
    space_.AddRegister(kGvspCapability, ReadOnly(settings_.gvspCapability));
    space_.AddRegister(kMessageChannelCapability, ReadOnly(settings_.messageCapability));
    space_.AddRegister(kPendingTimeout, ReadOnly(settings_.pendingTimeoutMs));
    // The power-up value and every write are masked with ConfigurableGvcpBits at that moment, so
    // bits whose capability is absent never stick.
    space_.AddRegister(kGvcpConfiguration,
                       Register{Access::ReadWrite, settings_.gvcpConfiguration & ConfigurableGvcpBits(), nullptr,
                                [this](std::uint32_t written, std::uint32_t& stored) -> std::uint16_t {
                                    stored = written & ConfigurableGvcpBits();
                                    return kSuccess;
                                }});
    // Only the 64-bit block id bit can be configured, and only on version 2 or later; on version 1
    // every write stores 0.
    const std::uint32_t gvspConfigurable =
        settings_.identity.versionMajor >= 2 ? kGvspConfig64BitBlockId : 0;
    space_.AddRegister(kGvspConfiguration,
                       Register{Access::ReadWrite, 0, nullptr,
                                [gvspConfigurable](std::uint32_t written, std::uint32_t& stored) -> std::uint16_t {
                                    stored = written & gvspConfigurable;
                                    return kSuccess;
                                }});
}

void CameraModel::InstallControlRegisters() {
    // Writes below the minimum are raised to it (writing 0 stores kMinimumHeartbeatTimeoutMs). The
    // initial value from the settings is not clamped.
    space_.AddRegister(kHeartbeatTimeout,
                       Register{Access::ReadWrite, settings_.heartbeatTimeoutMs, nullptr,
                                [](std::uint32_t written, std::uint32_t& stored) -> std::uint16_t {
                                    stored = written < kMinimumHeartbeatTimeoutMs ? kMinimumHeartbeatTimeoutMs : written;
                                    return kSuccess;
                                }});
    // CCP writes are arbitrated by the model itself (they need the writer); the register
    // only reflects the privilege.
    space_.AddRegister(kControlChannelPrivilege,
                       Register{Access::ReadWrite, 0, [this](std::uint32_t) { return privilege_.CcpValue(); }, nullptr});
    // Both primary-application registers are computed on read from the privilege holder and read 0
    // while nobody holds control.
    space_.AddRegister(kPrimaryApplicationPort, Register{Access::ReadOnly, 0, [this](std::uint32_t) {
                                                             auto primary = privilege_.Primary();
                                                             return primary ? std::uint32_t{primary->port} : 0u;
                                                         }, nullptr});
    space_.AddRegister(kPrimaryApplicationIp, Register{Access::ReadOnly, 0, [this](std::uint32_t) {
                                                           auto primary = privilege_.Primary();
                                                           return primary ? primary->address : 0u;
                                                       }, nullptr});
}

// One message channel and one stream channel; the message channel's source port comes from
// SetMessageSourcePort through the read hook below.
void CameraModel::InstallChannels() {
    space_.AddRegister(kMessageChannelCount, ReadOnly(1));
    space_.AddRegister(kStreamChannelCount, ReadOnly(1));
    space_.AddRegister(kMessageChannelPort, ReadWrite(0));
    space_.AddRegister(kMessageChannelDestination, ReadWrite(0));
    space_.AddRegister(kMessageChannelTransmissionTimeout, ReadWrite(300));
    space_.AddRegister(kMessageChannelRetryCount, ReadWrite(0));
    space_.AddRegister(kMessageChannelSourcePort,
                       Register{Access::ReadOnly, 0, [this](std::uint32_t) { return std::uint32_t{messageSourcePort_}; },
                                nullptr});

    // The single stream channel's registers all sit at fixed offsets from this base.
    const std::uint32_t channel = kStreamChannelBase;
    space_.AddRegister(channel + kStreamChannelPortOffset, ReadWrite(0));
    // The packet size is clamped to what the camera can send; the fire-test-packet bit is
    // a command, never stored. The do-not-fragment bit and bit 29 are kept as written.
    space_.AddRegister(channel + kStreamChannelPacketSizeOffset,
                       Register{Access::ReadWrite, 1500, nullptr,
                                [this](std::uint32_t written, std::uint32_t& stored) -> std::uint16_t {
                                    using namespace gvsp;
                                    // Taking the max keeps the clamp range valid: if maxPacketSize
                                    // is 0 or below the minimum, every write stores
                                    // kMinimumPacketSize. A requested size above maxPacketSize
                                    // stores maxPacketSize.
                                    const std::uint32_t largest =
                                        std::max(kMinimumPacketSize, settings_.stream.maxPacketSize);
                                    const std::uint32_t size =
                                        std::clamp(written & kPacketSizeMask, kMinimumPacketSize, largest);
                                    stored = (written & (kPacketSizeDoNotFragment | kPacketSizePixelEndianness)) | size;
                                    // Each write with the fire bit adds one request, whatever else
                                    // it sets; TakeTestPacketRequests drains the count.
                                    if (written & kPacketSizeFireTestPacket) ++testPacketRequests_;
                                    return kSuccess;
                                }});
    space_.AddRegister(channel + kStreamChannelPacketDelayOffset, ReadWrite(0));
    space_.AddRegister(channel + kStreamChannelDestinationOffset, ReadWrite(0));
    // Reads return the port given to SetStreamSourcePort, and 0 until it is called.
    space_.AddRegister(channel + kStreamChannelSourcePortOffset,
                       Register{Access::ReadOnly, 0, [this](std::uint32_t) { return std::uint32_t{streamSourcePort_}; },
                                nullptr});
    space_.AddRegister(channel + kStreamChannelCapabilityOffset, ReadOnly(0));
    space_.AddRegister(channel + kStreamChannelConfigurationOffset, ReadWrite(0));
}

void CameraModel::InstallTimestamp() {
    const std::uint64_t frequency = settings_.timestampFrequency;
    // The 64-bit frequency is split into two words; the default of 125000000 fits entirely in the
    // low word, so the high word reads 0.
    space_.AddRegister(kTimestampFrequencyHigh, ReadOnly(static_cast<std::uint32_t>(frequency >> 32)));
    space_.AddRegister(kTimestampFrequencyLow, ReadOnly(static_cast<std::uint32_t>(frequency)));
    // Write-only: the stored word is ignored and only the bits act. Reset runs before latch, so
    // writing both latches 0, since now_ equals the new zero. now_ is the time of the last
    // BeginRequest or ExpireIdleControl.
    space_.AddRegister(kTimestampControl,
                       Register{Access::WriteOnly, 0, nullptr,
                                [this](std::uint32_t written, std::uint32_t&) -> std::uint16_t {
                                    if (written & kTimestampReset) timestampZero_ = now_;
                                    if (written & kTimestampLatch) timestampLatched_ = TimestampTicks();
                                    return kSuccess;
                                }});
    // The value registers return only the last latched count, not a running one, and read 0 before
    // any latch.
    space_.AddRegister(kTimestampValueHigh, Register{Access::ReadOnly, 0, [this](std::uint32_t) {
                                                         return static_cast<std::uint32_t>(timestampLatched_ >> 32);
                                                     }, nullptr});
    space_.AddRegister(kTimestampValueLow, Register{Access::ReadOnly, 0, [this](std::uint32_t) {
                                                        return static_cast<std::uint32_t>(timestampLatched_);
                                                    }, nullptr});
}

// Given text is served verbatim; otherwise the document is built for the camera kind.
void CameraModel::InstallDocument() {
    std::string text = settings_.documentText;
    if (text.empty()) {
        text = settings_.kind == CameraKind::Nivra ? BuildNivraGenApiDocument(settings_.identity, settings_.nivra.document)
                                                   : BuildGenApiDocument(settings_.identity, StandardFeatures());
    }
    // Inside a zip the entry is always named with ".xml", while the URL's extension follows the
    // container.
    const std::string fileName = settings_.documentName + ".xml";
    if (settings_.zipDocument) {
        servedDocument_ = ZipSingleFile(fileName, text);
    } else {
        servedDocument_.assign(text.begin(), text.end());
    }
    // The URL has the form "Local:<name>.<ext>;<address hex>;<size hex>", where the size is that
    // of the served bytes (the zip when zipped). snprintf cuts it at 159 characters, and TextBlock
    // may cut it further to kUrlSize.
    char url[160];
    std::snprintf(url, sizeof url, "Local:%s.%s;%X;%zX", settings_.documentName.c_str(),
                  settings_.zipDocument ? "zip" : "xml", kDocumentAddress, servedDocument_.size());
    firstUrl_ = url;

    std::vector<std::uint8_t> memory = servedDocument_;
    // Always adds at least one padding block past the data: 1000 bytes round to (1000/512+1)*512 =
    // 1024, and 1024 bytes round to 1536.
    memory.resize((memory.size() / kDocumentPadding + 1) * kDocumentPadding, 0);
    space_.AddMemory(kDocumentAddress, std::move(memory), Access::ReadOnly);
    space_.AddMemory(kFirstUrl, TextBlock(firstUrl_, kUrlSize), Access::ReadOnly);
    // The second URL is an all-zero block.
    space_.AddMemory(kSecondUrl, TextBlock("", kUrlSize), Access::ReadOnly);
}

// Only the configuration bits whose capability the camera has can be set.
std::uint32_t CameraModel::ConfigurableGvcpBits() const {
    // Unconditional streaming can always be set; each other bit is allowed only when its matching
    // capability bit is present.
    std::uint32_t configurable = gvcp_config::kUnconditionalStreaming;
    if (Supports(gvcp_cap::kHeartbeatDisable)) configurable |= gvcp_config::kHeartbeatDisable;
    if (Supports(gvcp_cap::kPendingAck)) configurable |= gvcp_config::kPendingAckEnable;
    if (Supports(gvcp_cap::kExtendedStatus)) configurable |= gvcp_config::kExtendedStatusEnable;
    if (Supports(gvcp_cap::kExtendedStatus2)) configurable |= gvcp_config::kExtendedStatus2Enable;
    return configurable;
}

void CameraModel::InstallMakerRegisters() {
    using namespace maker;
    // Clears all four maker blocks first, so a rerun from SetCompression replaces them rather than
    // adding to them.
    for (std::uint32_t base : {kMakerDirectoryAddress, kCompressionMapAddress, kIdentificationAddress, kDescriptorAddress}) {
        space_.RemoveMemory(base);
    }
    // The layout is decided with a payload size of 0; the map itself is rebuilt with the live
    // size.
    const CompressionSettings compression = EffectiveCompression(settings_.compression, 0);
    // Without the block the camera answers like any camera at an address it does not have.
    if (compression.layout == MakerLayout::Absent) return;
    space_.AddMemory(kMakerDirectoryAddress, EncodeMakerDirectory(compression.layout), Access::ReadOnly);
    // Produced on each read: the current PayloadSize register is read and the map recomputed, so
    // it follows payload changes. If that read fails, payloadSize stays 0.
    space_.AddProducedMemory(kCompressionMapAddress, kCompressionMapSize, [this] {
        std::uint32_t payloadSize = 0;
        space_.ReadWord(device_register::kPayloadSize, payloadSize);
        return EncodeCompressionMap(EffectiveCompression(settings_.compression, payloadSize), payloadSize);
    });
    // Hosts may read these blocks rounded up to whole words; the padding lets them.
    auto padded = [](std::vector<std::uint8_t> bytes) {
        // Rounds up to a multiple of 4 (5 bytes become 8; 8 stay 8). Empty identification or
        // descriptor data adds no block at all.
        bytes.resize((bytes.size() + 3) / 4 * 4, 0);
        return bytes;
    };
    if (!compression.identification.empty()) {
        space_.AddMemory(kIdentificationAddress, padded(compression.identification), Access::ReadOnly);
    }
    if (!compression.descriptor.empty()) {
        space_.AddMemory(kDescriptorAddress, padded(compression.descriptor), Access::ReadOnly);
    }
}

// Zeroing the stream port and destination makes Streaming() false. Heartbeat and GVCP
// configuration return to their power-up values. Packet size, packet delay and the other channel
// registers keep what the last controller wrote.
void CameraModel::ResetSessionState() {
    const std::uint32_t channel = kStreamChannelBase;
    for (std::uint32_t address : {channel + kStreamChannelPortOffset, channel + kStreamChannelDestinationOffset,
                                  kMessageChannelPort, kMessageChannelDestination}) {
        space_.Store(address, 0);
    }
    space_.Store(kHeartbeatTimeout, settings_.heartbeatTimeoutMs);
    space_.Store(kGvcpConfiguration, settings_.gvcpConfiguration & ConfigurableGvcpBits());
}

void CameraModel::SetCompression(CompressionSettings compression) {
    settings_.compression = std::move(compression);
    InstallMakerRegisters();
}

void CameraModel::SetGvcpCapability(std::uint32_t capability) {
    settings_.gvcpCapability = capability;
    // Re-masks the current configuration with the new capabilities: removed capabilities clear
    // their bits, but added ones do not restore bits from settings_.gvcpConfiguration.
    space_.Store(kGvcpConfiguration, space_.Stored(kGvcpConfiguration) & ConfigurableGvcpBits());
}

void CameraModel::SetGvcpConfiguration(std::uint32_t configuration) {
    settings_.gvcpConfiguration = configuration;
    // Updates the power-up value used by ResetSessionState as well as the live register.
    space_.Store(kGvcpConfiguration, configuration & ConfigurableGvcpBits());
}

std::uint64_t CameraModel::TimestampTicks() const { return TimestampAt(now_); }

std::uint64_t CameraModel::TimestampAt(Clock::time_point time) const {
    // Times before the zero point, which a reset can move forward, count as 0 ticks.
    if (time < timestampZero_) return 0;
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(time - timestampZero_).count();
    const auto frequency = static_cast<unsigned __int128>(settings_.timestampFrequency);
    // The 128-bit product keeps large spans exact. At 125 MHz a 64-bit product would overflow
    // after about 147 s of nanoseconds. For example, 2 ms gives 2,000,000 × 125,000,000 / 1e9 =
    // 250,000 ticks.
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(elapsed) * frequency / 1000000000u);
}

// Sets now_ before anything else, so timestamp control writes in the same request use this time.
void CameraModel::ExpireIdleControl(Clock::time_point now) {
    now_ = now;
    // With heartbeat disabled the privilege never expires here. The timeout is read from the
    // register on each call, so a host's write takes effect at once.
    const bool heartbeatDisabled = (space_.Stored(kGvcpConfiguration) & gvcp_config::kHeartbeatDisable) != 0;
    if (!heartbeatDisabled &&
        privilege_.ExpireIfSilent(now, std::chrono::milliseconds(space_.Stored(kHeartbeatTimeout)))) {
        ResetSessionState();
    }
}

// Resets the session only when someone actually held the privilege.
bool CameraModel::ExpireControl() {
    if (!privilege_.Release()) return false;
    ResetSessionState();
    return true;
}

void CameraModel::BeginRequest(const Peer& from, Clock::time_point now) {
    // Expiry is checked before this request counts as activity, so a primary already past its
    // timeout loses control rather than being revived by this request.
    ExpireIdleControl(now);
    privilege_.NoteActivity(from, now);
}

std::uint16_t CameraModel::ReadRegister(const Peer& from, std::uint32_t address, std::uint32_t& value) {
    // Privilege comes first, then the refusals of the word's 4 bytes, and only then the address
    // space.
    if (!privilege_.MayRead(from)) return kAccessDenied;
    if (const std::uint16_t refused = RefusalOf(address, 4, false)) return refused;
    return space_.ReadWord(address, value);
}

std::uint16_t CameraModel::WriteRegister(const Peer& from, std::uint32_t address, std::uint32_t value) {
    // CCP writes skip MayWrite and the refusals, since arbitration decides who may write. Session
    // state is reset only when the privilege was held before and is free after.
    if (address == kControlChannelPrivilege) {
        const bool held = privilege_.Primary().has_value();
        const std::uint16_t status = privilege_.WriteCcp(from, value, now_);
        if (held && !privilege_.Primary()) ResetSessionState();
        return status;
    }
    if (!privilege_.MayWrite(from)) return kAccessDenied;
    if (const std::uint16_t refused = RefusalOf(address, 4, true)) return refused;
    return space_.WriteWord(address, value);
}

std::uint16_t CameraModel::ReadMemory(const Peer& from, std::uint32_t address, std::size_t count,
                                      std::vector<std::uint8_t>& out) {
    if (!privilege_.MayRead(from)) return kAccessDenied;
    if (const std::uint16_t refused = RefusalOf(address, count, false)) return refused;
    return space_.ReadBytes(address, count, out);
}

std::uint16_t CameraModel::WriteMemory(const Peer& from, std::uint32_t address, const std::vector<std::uint8_t>& data) {
    // A memory write that covers the CCP must go through the arbitration as well.
    const std::uint64_t end = std::uint64_t{address} + data.size();
    // Only a range that covers all four CCP bytes is diverted. Anything other than exactly those 4
    // bytes, for example 8 bytes starting 4 below the CCP, is refused with BAD_ALIGNMENT.
    if (address <= kControlChannelPrivilege && end >= kControlChannelPrivilege + 4) {
        if (address != kControlChannelPrivilege || data.size() != 4) return gvcp::status::kBadAlignment;
        // Big-endian assembly: bytes {0,0,0,2} give the value 2.
        return WriteRegister(from, address,
                             std::uint32_t{data[0]} << 24 | std::uint32_t{data[1]} << 16 |
                                 std::uint32_t{data[2]} << 8 | data[3]);
    }
    if (!privilege_.MayWrite(from)) return kAccessDenied;
    if (const std::uint16_t refused = RefusalOf(address, data.size(), true)) return refused;
    return space_.WriteBytes(address, data);
}

std::vector<std::uint8_t> CameraModel::DiscoveryAck(std::uint16_t ackId) const {
    // A copy of the configured identity, updated with the live user name and IP configuration
    // register.
    CameraIdentity identity = settings_.identity;
    identity.userName = TextFromBlock(space_.MemoryAt(kUserDefinedName));
    identity.ipConfigCurrent = space_.Stored(kIpConfigCurrent);
    return EncodeDiscoveryAck(identity, settings_.deviceMode, ackId);
}

bool CameraModel::PendingAckEnabled() const {
    // Needs both the capability and the host's enable bit, so a capability removed later also
    // disables the pending ACK.
    return Supports(gvcp_cap::kPendingAck) &&
           (space_.Stored(kGvcpConfiguration) & gvcp_config::kPendingAckEnable) != 0;
}

std::chrono::milliseconds CameraModel::CompletionTime(std::uint32_t address, std::size_t length) const {
    std::chrono::milliseconds longest{0};
    // A zero length counts as one byte. Only slow addresses inside the range match; the slowest
    // wins. For example, a slow entry at 0x100 of 250 ms is hit by an 8-byte access at 0xFC.
    const std::uint64_t end = std::uint64_t{address} + (length == 0 ? 1 : length);
    for (const auto& [slowAddress, time] : settings_.slowRegisters) {
        if (slowAddress >= address && slowAddress < end && time > longest) longest = time;
    }
    return longest;
}

void CameraModel::SetSlowRegister(std::uint32_t address, std::chrono::milliseconds time) {
    // A zero or negative time removes the entry.
    if (time.count() <= 0) {
        settings_.slowRegisters.erase(address);
    } else {
        settings_.slowRegisters[address] = time;
    }
}

std::uint16_t CameraModel::RefusalOf(std::uint32_t address, std::size_t length, bool write) const {
    const std::uint64_t end = std::uint64_t{address} + (length == 0 ? 1 : length);
    // A read skips refusals limited to writes, and a write skips those limited to reads; Any is
    // never skipped. The first match in ascending address order decides the status.
    const RefusedAccess spared = write ? RefusedAccess::Reads : RefusedAccess::Writes;
    for (const auto& [refusedAddress, refusal] : settings_.refusedRegisters) {
        if (refusedAddress >= address && refusedAddress < end && refusal.access != spared) return refusal.status;
    }
    return gvcp::status::kSuccess;
}

void CameraModel::SetRefusedRegister(std::uint32_t address, std::uint16_t status, RefusedAccess access) {
    // kSuccess removes the refusal instead of storing it.
    if (status == gvcp::status::kSuccess) {
        settings_.refusedRegisters.erase(address);
    } else {
        settings_.refusedRegisters[address] = RegisterRefusal{status, access};
    }
}

void CameraModel::SetShortPendingRegister(std::uint32_t address, bool on) {
    if (on) {
        settings_.shortPendingRegisters.insert(address);
    } else {
        settings_.shortPendingRegisters.erase(address);
    }
}

bool CameraModel::AnswersShortPending(std::uint32_t address, std::size_t length) const {
    const std::uint64_t end = std::uint64_t{address} + (length == 0 ? 1 : length);
    // lower_bound finds the lowest marked address at or above `address`; the access is affected if
    // that address falls before `end`.
    const auto first = settings_.shortPendingRegisters.lower_bound(address);
    return first != settings_.shortPendingRegisters.end() && *first < end;
}

std::string CameraModel::FirstUrl() const { return firstUrl_; }

StreamStart CameraModel::StreamStartRule() const {
    // An explicit start rule wins. Otherwise the Nivra camera waits for acquisition and the
    // generic camera streams once the channel is open.
    if (settings_.stream.start) return *settings_.stream.start;
    return settings_.kind == CameraKind::Nivra ? StreamStart::Acquisition : StreamStart::Channel;
}

bool CameraModel::Streaming() const {
    const std::uint32_t channel = kStreamChannelBase;
    // A host must have set both the stream port and the destination; ResetSessionState clears
    // both.
    if (space_.Stored(channel + kStreamChannelPortOffset) == 0 ||
        space_.Stored(channel + kStreamChannelDestinationOffset) == 0) {
        return false;
    }
    if (StreamStartRule() == StreamStart::Channel) return true;
    // The Nivra state tracks acquisition itself; the generic camera reads its AcquisitionActive
    // register.
    if (nivra_) return nivra_->acquiring;
    return space_.Stored(device_register::kAcquisitionActive) != 0;
}

// True only after a host sets the 64-bit block id bit, which the write hook allows only on version
// 2 or later.
bool CameraModel::ExtendedIds() const { return (space_.Stored(kGvspConfiguration) & kGvspConfig64BitBlockId) != 0; }

// Returns the count and zeroes it, so each request is reported once.
std::uint32_t CameraModel::TakeTestPacketRequests() {
    const std::uint32_t requests = testPacketRequests_;
    testPacketRequests_ = 0;
    return requests;
}

// Bypasses privilege and refusals; the read status is ignored, so an unreadable address gives 0.
std::uint32_t CameraModel::Peek(std::uint32_t address) const {
    std::uint32_t value = 0;
    space_.ReadWord(address, value);
    return value;
}

}  // namespace camsim
