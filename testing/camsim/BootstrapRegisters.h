// Addresses of the GigE Vision bootstrap registers and the bits in them that the camera
// model interprets. Bits are numbered from the least significant bit of the value.
#pragma once

#include <cstdint>

namespace camsim::bootstrap {

// Names the bootstrap register addresses, the layout of the stream channel register blocks, and
// the bit masks the model tests in the device mode, IP configuration, GVCP and GVSP capability and
// configuration, control privilege and timestamp control registers. Addresses are byte offsets of
// 32-bit words, and a text field spans the gap up to the next named address. The two heartbeat
// constants at the end are times in milliseconds, not addresses.
constexpr std::uint32_t kVersion = 0x0000;
constexpr std::uint32_t kDeviceMode = 0x0004;
constexpr std::uint32_t kMacHigh = 0x0008;
constexpr std::uint32_t kMacLow = 0x000C;
constexpr std::uint32_t kIpConfigOptions = 0x0010;
constexpr std::uint32_t kIpConfigCurrent = 0x0014;
constexpr std::uint32_t kCurrentIp = 0x0024;
constexpr std::uint32_t kCurrentSubnetMask = 0x0034;
constexpr std::uint32_t kCurrentGateway = 0x0044;
// Text field widths follow from the spacing: 0x0048 to 0x0068 gives the manufacturer name 32
// bytes, as do model name and device version; manufacturer info spans 48 bytes (0x00A8 to 0x00D8),
// and serial number and user-defined name 16 each, the widths CameraFeatures.cpp gives these
// strings.
constexpr std::uint32_t kManufacturerName = 0x0048;
constexpr std::uint32_t kModelName = 0x0068;
constexpr std::uint32_t kDeviceVersion = 0x0088;
constexpr std::uint32_t kManufacturerInfo = 0x00A8;
constexpr std::uint32_t kSerialNumber = 0x00D8;
constexpr std::uint32_t kUserDefinedName = 0x00E8;
// The two URL blocks are kUrlSize bytes each and sit back to back: 0x0200 + 512 = 0x0400, and the
// second ends at 0x0600, where the network interface count starts.
constexpr std::uint32_t kFirstUrl = 0x0200;
constexpr std::uint32_t kSecondUrl = 0x0400;
constexpr std::uint32_t kUrlSize = 512;
constexpr std::uint32_t kNetworkInterfaceCount = 0x0600;
constexpr std::uint32_t kPersistentIp = 0x064C;
constexpr std::uint32_t kPersistentSubnetMask = 0x065C;
constexpr std::uint32_t kPersistentGateway = 0x066C;
constexpr std::uint32_t kMessageChannelCount = 0x0900;
constexpr std::uint32_t kStreamChannelCount = 0x0904;
constexpr std::uint32_t kGvspCapability = 0x092C;
constexpr std::uint32_t kMessageChannelCapability = 0x0930;
constexpr std::uint32_t kGvcpCapability = 0x0934;
constexpr std::uint32_t kHeartbeatTimeout = 0x0938;
// The timestamp frequency is a 64-bit value split over two words, high word first; the
// GevTimestampTickFrequency feature reads both as one 8-byte field starting at
// kTimestampFrequencyHigh.
constexpr std::uint32_t kTimestampFrequencyHigh = 0x093C;
constexpr std::uint32_t kTimestampFrequencyLow = 0x0940;
constexpr std::uint32_t kTimestampControl = 0x0944;
constexpr std::uint32_t kTimestampValueHigh = 0x0948;
constexpr std::uint32_t kTimestampValueLow = 0x094C;
constexpr std::uint32_t kGvcpConfiguration = 0x0954;
constexpr std::uint32_t kPendingTimeout = 0x0958;
constexpr std::uint32_t kGvspConfiguration = 0x0960;
constexpr std::uint32_t kControlChannelPrivilege = 0x0A00;
constexpr std::uint32_t kPrimaryApplicationPort = 0x0A04;
constexpr std::uint32_t kPrimaryApplicationIp = 0x0A14;
constexpr std::uint32_t kMessageChannelPort = 0x0B00;
constexpr std::uint32_t kMessageChannelDestination = 0x0B10;
constexpr std::uint32_t kMessageChannelTransmissionTimeout = 0x0B14;
constexpr std::uint32_t kMessageChannelRetryCount = 0x0B18;
constexpr std::uint32_t kMessageChannelSourcePort = 0x0B1C;

// Stream channel n lives at kStreamChannelBase + n * kStreamChannelStride.
constexpr std::uint32_t kStreamChannelBase = 0x0D00;
// Example: the packet size register of stream channel 1 is at 0x0D00 + 1 * 0x40 + 0x04 = 0x0D44;
// every offset below plus its 4 bytes stays under the stride, so channel blocks do not overlap.
constexpr std::uint32_t kStreamChannelStride = 0x40;
constexpr std::uint32_t kStreamChannelPortOffset = 0x00;
constexpr std::uint32_t kStreamChannelPacketSizeOffset = 0x04;
constexpr std::uint32_t kStreamChannelPacketDelayOffset = 0x08;
constexpr std::uint32_t kStreamChannelDestinationOffset = 0x18;
constexpr std::uint32_t kStreamChannelSourcePortOffset = 0x1C;
constexpr std::uint32_t kStreamChannelCapabilityOffset = 0x20;
constexpr std::uint32_t kStreamChannelConfigurationOffset = 0x24;

// Device mode.
constexpr std::uint32_t kDeviceModeBigEndian = 0x80000000;
constexpr std::uint32_t kDeviceModeCharacterSetUtf8 = 0x00000001;

// IP configuration (options and current).
constexpr std::uint32_t kIpConfigPersistent = 0x00000001;
// The same three masks are tested against both kIpConfigOptions and kIpConfigCurrent.
constexpr std::uint32_t kIpConfigDhcp = 0x00000002;
constexpr std::uint32_t kIpConfigLinkLocal = 0x00000004;

// GVCP capability.
namespace gvcp_cap {
// Named capability bits run down from bit 31 to bit 17 and up from bit 0 to bit 6; bits 7 to 16
// have no name here.
constexpr std::uint32_t kUserDefinedName = 1u << 31;
constexpr std::uint32_t kSerialNumber = 1u << 30;
constexpr std::uint32_t kHeartbeatDisable = 1u << 29;
constexpr std::uint32_t kLinkSpeed = 1u << 28;
constexpr std::uint32_t kCcpApplicationRegisters = 1u << 27;
constexpr std::uint32_t kManifestTable = 1u << 26;
constexpr std::uint32_t kTestData = 1u << 25;
constexpr std::uint32_t kDiscoveryAckDelay = 1u << 24;
constexpr std::uint32_t kDiscoveryAckDelayWritable = 1u << 23;
constexpr std::uint32_t kExtendedStatus = 1u << 22;
constexpr std::uint32_t kPrimaryApplicationSwitchover = 1u << 21;
constexpr std::uint32_t kUnconditionalAction = 1u << 20;
constexpr std::uint32_t kPtp = 1u << 19;
constexpr std::uint32_t kExtendedStatus2 = 1u << 18;
constexpr std::uint32_t kScheduledAction = 1u << 17;
constexpr std::uint32_t kAction = 1u << 6;
constexpr std::uint32_t kPendingAck = 1u << 5;
constexpr std::uint32_t kEventData = 1u << 4;
constexpr std::uint32_t kEvent = 1u << 3;
constexpr std::uint32_t kPacketResend = 1u << 2;
constexpr std::uint32_t kWriteMem = 1u << 1;
constexpr std::uint32_t kConcatenation = 1u << 0;
}  // namespace gvcp_cap

// GVCP configuration.
namespace gvcp_config {
constexpr std::uint32_t kHeartbeatDisable = 1u << 0;
constexpr std::uint32_t kPendingAckEnable = 1u << 1;
constexpr std::uint32_t kExtendedStatusEnable = 1u << 2;
constexpr std::uint32_t kUnconditionalStreaming = 1u << 3;
constexpr std::uint32_t kExtendedStatus2Enable = 1u << 18;
}  // namespace gvcp_config

// GVSP capability and configuration.
constexpr std::uint32_t kGvspCapSourcePort = 1u << 31;
// The legacy block id capability and the 64-bit block id configuration share the value 1u << 30
// but belong to different registers, kGvspCapability and kGvspConfiguration.
constexpr std::uint32_t kGvspCapLegacyBlockId = 1u << 30;
constexpr std::uint32_t kGvspConfig64BitBlockId = 1u << 30;
// Message channel capability.
constexpr std::uint32_t kMessageCapSourcePort = 1u << 31;

// Control channel privilege.
constexpr std::uint32_t kCcpExclusive = 1u << 0;
// These three masks cover the low three bits of kControlChannelPrivilege.
constexpr std::uint32_t kCcpControl = 1u << 1;
constexpr std::uint32_t kCcpSwitchoverEnable = 1u << 2;

// Timestamp control.
constexpr std::uint32_t kTimestampReset = 1u << 0;
constexpr std::uint32_t kTimestampLatch = 1u << 1;

// 500 ms is also the minimum of the GevHeartbeatTimeout feature in CameraFeatures.cpp; the default
// of 3000 ms is six times that floor.
constexpr std::uint32_t kMinimumHeartbeatTimeoutMs = 500;
constexpr std::uint32_t kDefaultHeartbeatTimeoutMs = 3000;

}  // namespace camsim::bootstrap
