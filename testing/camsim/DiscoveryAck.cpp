/*
 * Lays out the discovery identity record field by field with ByteWriter and reads it back with
 * ByteReader in the same order, so the encoder and the decoder must change together. Text fields
 * sit in fixed-width slots, and the decoder ends each one at its first zero byte.
 */
#include "DiscoveryAck.h"

#include "ByteCursor.h"
#include "GvcpCodec.h"
#include "GvcpConstants.h"

namespace camsim {
namespace {

constexpr std::size_t kManufacturerWidth = 32;
constexpr std::size_t kModelWidth = 32;
constexpr std::size_t kVersionWidth = 32;
constexpr std::size_t kManufacturerInfoWidth = 48;
constexpr std::size_t kSerialWidth = 16;
constexpr std::size_t kUserNameWidth = 16;
// The same 12-byte reserved gap comes before the IP address, the subnet mask and the gateway.
constexpr std::size_t kReservedBeforeAddress = 12;

// If the record is too short this gives an empty string; otherwise the text ends at the first zero
// byte, or fills the whole width when there is none.
std::string ReadFixedText(ByteReader& reader, std::size_t width) {
    std::vector<std::uint8_t> bytes;
    if (!reader.ReadBytes(width, bytes)) return {};
    std::string text;
    for (std::uint8_t byte : bytes) {
        if (byte == 0) break;
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

}  // namespace

std::vector<std::uint8_t> EncodeDiscoveryPayload(const CameraIdentity& identity, std::uint32_t deviceMode) {
    ByteWriter writer;
    writer.U16(identity.versionMajor);
    writer.U16(identity.versionMinor);
    writer.U32(deviceMode);
    // The record has a 16-bit reserved field, then the MAC bytes. With six MAC bytes the whole
    // record is 2+2+4+2+6+4+4+3×(12+4)+32+32+32+48+16+16 = 248 bytes.
    writer.U16(0);
    writer.U8(identity.mac[0]);
    writer.U8(identity.mac[1]);
    for (std::size_t i = 2; i < identity.mac.size(); ++i) writer.U8(identity.mac[i]);
    writer.U32(identity.ipConfigOptions);
    writer.U32(identity.ipConfigCurrent);
    writer.Zeros(kReservedBeforeAddress);
    writer.U32(identity.ipAddress);
    writer.Zeros(kReservedBeforeAddress);
    writer.U32(identity.subnetMask);
    writer.Zeros(kReservedBeforeAddress);
    writer.U32(identity.gateway);
    writer.FixedText(identity.manufacturer, kManufacturerWidth);
    writer.FixedText(identity.model, kModelWidth);
    writer.FixedText(identity.deviceVersion, kVersionWidth);
    writer.FixedText(identity.manufacturerInfo, kManufacturerInfoWidth);
    writer.FixedText(identity.serialNumber, kSerialWidth);
    writer.FixedText(identity.userName, kUserNameWidth);
    return writer.Take();
}

std::vector<std::uint8_t> EncodeDiscoveryAck(const CameraIdentity& identity, std::uint32_t deviceMode,
                                             std::uint16_t ackId) {
    return gvcp::EncodeAck(gvcp::status::kSuccess, gvcp::kDiscoveryAck, ackId,
                           EncodeDiscoveryPayload(identity, deviceMode));
}

std::optional<DiscoveredCamera> DecodeDiscoveryPayload(const std::vector<std::uint8_t>& payload) {
    // A payload at least as long as the record is decoded field by field without checking each
    // read, and any bytes past the record are ignored.
    if (payload.size() < gvcp::kDiscoveryPayloadSize) return std::nullopt;
    ByteReader reader(payload.data(), payload.size());
    DiscoveredCamera camera;
    CameraIdentity& id = camera.identity;
    std::uint16_t reserved = 0;
    reader.ReadU16(id.versionMajor);
    reader.ReadU16(id.versionMinor);
    reader.ReadU32(camera.deviceMode);
    // The reserved field is read and dropped so that the MAC bytes are read from their own offset.
    reader.ReadU16(reserved);
    for (std::uint8_t& byte : id.mac) reader.ReadU8(byte);
    reader.ReadU32(id.ipConfigOptions);
    reader.ReadU32(id.ipConfigCurrent);
    reader.Skip(kReservedBeforeAddress);
    reader.ReadU32(id.ipAddress);
    reader.Skip(kReservedBeforeAddress);
    reader.ReadU32(id.subnetMask);
    reader.Skip(kReservedBeforeAddress);
    reader.ReadU32(id.gateway);
    id.manufacturer = ReadFixedText(reader, kManufacturerWidth);
    id.model = ReadFixedText(reader, kModelWidth);
    id.deviceVersion = ReadFixedText(reader, kVersionWidth);
    id.manufacturerInfo = ReadFixedText(reader, kManufacturerInfoWidth);
    id.serialNumber = ReadFixedText(reader, kSerialWidth);
    id.userName = ReadFixedText(reader, kUserNameWidth);
    return camera;
}

}  // namespace camsim
