/*
 * Converts GVCP commands and acknowledges between byte buffers and header/payload structs, reading
 * and writing fields through ByteReader and ByteWriter. Decoding runs in two steps. DecodeCommand
 * or DecodeAck first splits the header from the payload. A per-command payload decoder then checks
 * sizes and limits and yields either the fields or an invalid-parameter status. Encoders build the
 * payload first and pass it to EncodeAck or EncodeCommand, which add the header and set its length
 * field from the payload size.
 */
#include "GvcpCodec.h"

#include "ByteCursor.h"
#include "GvcpConstants.h"
#include "GvspConstants.h"

namespace camsim::gvcp {

// Any code not listed, including force-IP and action, gives UNKNOWN.
const char* CommandName(std::uint16_t command) {
    switch (command) {
        case kDiscoveryCmd: return "DISCOVERY";
        case kPacketResendCmd: return "PACKETRESEND";
        case kReadRegCmd: return "READREG";
        case kWriteRegCmd: return "WRITEREG";
        case kReadMemCmd: return "READMEM";
        case kWriteMemCmd: return "WRITEMEM";
        case kEventCmd: return "EVENT";
        case kEventAck: return "EVENT_ACK";
        case kEventDataCmd: return "EVENTDATA";
        case kEventDataAck: return "EVENTDATA_ACK";
        default: return "UNKNOWN";
    }
}

// Each listed command maps to its own code plus one; every other code, PACKETRESEND included, maps
// to the action acknowledge.
std::uint16_t AnswerFor(std::uint16_t command) {
    switch (command) {
        case kDiscoveryCmd:
        case kForceIpCmd:
        case kReadRegCmd:
        case kWriteRegCmd:
        case kReadMemCmd:
        case kWriteMemCmd:
        case kEventCmd:
        case kEventDataCmd:
        case kActionCmd: return static_cast<std::uint16_t>(command + 1);
        default: return kActionAck;
    }
}

std::optional<Command> DecodeCommand(const std::uint8_t* data, std::size_t size) {
    ByteReader reader(data, size);
    Command command;
    std::uint8_t key = 0;
    // A datagram whose first byte is not the GVCP key is not taken as a command.
    if (!reader.ReadU8(key) || key != kKey) return std::nullopt;
    if (!reader.ReadU8(command.header.flags) || !reader.ReadU16(command.header.command) ||
        !reader.ReadU16(command.header.length) || !reader.ReadU16(command.header.requestId)) {
        return std::nullopt;
    }
    // A datagram shorter than its length field claims still decodes: the bytes present are kept
    // and payloadComplete reports the shortfall. Bytes beyond the length are ignored.
    if (!reader.ReadBytes(command.header.length, command.payload)) {
        command.payloadComplete = false;
        reader.ReadBytes(reader.Remaining(), command.payload);
    }
    return command;
}

std::optional<Ack> DecodeAck(const std::uint8_t* data, std::size_t size) {
    ByteReader reader(data, size);
    Ack ack;
    if (!reader.ReadU16(ack.header.status) || !reader.ReadU16(ack.header.answer) ||
        !reader.ReadU16(ack.header.length) || !reader.ReadU16(ack.header.ackId)) {
        return std::nullopt;
    }
    // Acknowledges get no such flag: the payload is cut to the smaller of the bytes left and the
    // length field, so length 8 with 5 bytes left keeps 5.
    const std::size_t available = reader.Remaining() < ack.header.length ? reader.Remaining() : ack.header.length;
    reader.ReadBytes(available, ack.payload);
    return ack;
}

Decoded<std::vector<std::uint32_t>> DecodeReadRegPayload(const std::vector<std::uint8_t>& payload) {
    Decoded<std::vector<std::uint32_t>> result;
    // Needs one to kMaxReadRegCount whole 32-bit addresses; an empty or misaligned payload, e.g. 6
    // bytes, is invalid.
    if (payload.empty() || payload.size() % 4 != 0 || payload.size() / 4 > kMaxReadRegCount) {
        result.status = status::kInvalidParameter;
        return result;
    }
    ByteReader reader(payload.data(), payload.size());
    std::uint32_t address = 0;
    while (reader.ReadU32(address)) result.value.push_back(address);
    return result;
}

Decoded<std::vector<RegisterWrite>> DecodeWriteRegPayload(const std::vector<std::uint8_t>& payload) {
    Decoded<std::vector<RegisterWrite>> result;
    // Each write is an 8-byte address and value pair, with the same rules as reads but up to
    // kMaxWriteRegCount.
    if (payload.empty() || payload.size() % 8 != 0 || payload.size() / 8 > kMaxWriteRegCount) {
        result.status = status::kInvalidParameter;
        return result;
    }
    ByteReader reader(payload.data(), payload.size());
    RegisterWrite write;
    while (reader.ReadU32(write.first) && reader.ReadU32(write.second)) result.value.push_back(write);
    return result;
}

Decoded<ReadMemRequest> DecodeReadMemPayload(const std::vector<std::uint8_t>& payload) {
    Decoded<ReadMemRequest> result;
    ByteReader reader(payload.data(), payload.size());
    std::uint16_t reserved = 0;
    // Exactly 8 bytes: the address, a reserved 16-bit field read and ignored, and the count.
    if (payload.size() != 8 || !reader.ReadU32(result.value.address) || !reader.ReadU16(reserved) ||
        !reader.ReadU16(result.value.count)) {
        result.status = status::kInvalidParameter;
        return result;
    }
    // The decoded fields stay filled when the count is zero or above kMaxMemoryCount; only the
    // status marks the request invalid.
    if (result.value.count == 0 || result.value.count > kMaxMemoryCount) result.status = status::kInvalidParameter;
    return result;
}

Decoded<PacketResendRequest> DecodePacketResendPayload(std::uint8_t flags, const std::vector<std::uint8_t>& payload) {
    Decoded<PacketResendRequest> result;
    PacketResendRequest& request = result.value;
    // The extended-id flag in the header chooses both the expected size and the field layout.
    request.extendedIds = (flags & gvsp::kResendExtendedIdFlag) != 0;
    const std::size_t expected = request.extendedIds ? gvsp::kResendExtendedPayloadSize : gvsp::kResendStandardPayloadSize;
    ByteReader reader(payload.data(), payload.size());
    std::uint16_t shortBlockId = 0;
    // In the extended form, the 16-bit block id field is still read but its value is not used.
    bool complete = payload.size() == expected && reader.ReadU16(request.channel) && reader.ReadU16(shortBlockId) &&
                    reader.ReadU32(request.firstPacketId) && reader.ReadU32(request.lastPacketId);
    if (complete && request.extendedIds) {
        std::uint32_t high = 0, low = 0;
        complete = reader.ReadU32(high) && reader.ReadU32(low);
        // The block id arrives high word first, so high 1 and low 2 give 0x0000000100000002.
        request.blockId = std::uint64_t{high} << 32 | low;
    } else {
        // Reached for the standard form, and also for an incomplete extended payload, which the
        // status below marks invalid anyway.
        request.blockId = shortBlockId;
        // Standard packet ids are 24 bits wide; the top byte is reserved.
        request.firstPacketId &= gvsp::kMaxStandardPacketId;
        request.lastPacketId &= gvsp::kMaxStandardPacketId;
    }
    // A range that runs backwards after masking is invalid; a first id equal to the last asks for
    // one packet.
    if (!complete || request.lastPacketId < request.firstPacketId) result.status = status::kInvalidParameter;
    return result;
}

Decoded<WriteMemRequest> DecodeWriteMemPayload(const std::vector<std::uint8_t>& payload) {
    Decoded<WriteMemRequest> result;
    ByteReader reader(payload.data(), payload.size());
    // Needs an address and then 1 to kMaxMemoryCount data bytes; everything after the address is
    // data, so a 10-byte payload gives 6 data bytes.
    if (payload.size() <= 4 || payload.size() - 4 > kMaxMemoryCount || !reader.ReadU32(result.value.address) ||
        !reader.ReadBytes(reader.Remaining(), result.value.data)) {
        result.status = status::kInvalidParameter;
    }
    return result;
}

std::vector<std::uint8_t> EncodeAck(std::uint16_t status, std::uint16_t answer, std::uint16_t ackId,
                                    const std::vector<std::uint8_t>& payload) {
    ByteWriter writer;
    writer.U16(status);
    writer.U16(answer);
    // The length field counts only the payload, not the 8-byte header before it.
    writer.U16(static_cast<std::uint16_t>(payload.size()));
    writer.U16(ackId);
    writer.Bytes(payload);
    return writer.Take();
}

std::vector<std::uint8_t> EncodeReadRegAck(std::uint16_t status, std::uint16_t ackId,
                                           const std::vector<std::uint32_t>& values) {
    ByteWriter payload;
    for (std::uint32_t value : values) payload.U32(value);
    return EncodeAck(status, kReadRegAck, ackId, payload.Data());
}

// Serves the acknowledges of both register and memory writes, so the answer code is passed in; the
// payload is a zero reserved field and then the index, the layout the client reads back.
std::vector<std::uint8_t> EncodeWriteAck(std::uint16_t answer, std::uint16_t status, std::uint16_t ackId,
                                         std::uint16_t index) {
    ByteWriter payload;
    payload.U16(0);
    payload.U16(index);
    return EncodeAck(status, answer, ackId, payload.Data());
}

std::vector<std::uint8_t> EncodeReadMemAck(std::uint16_t status, std::uint16_t ackId, std::uint32_t address,
                                           const std::vector<std::uint8_t>& data) {
    ByteWriter payload;
    // The acknowledge echoes the address before the data, and the client skips those four bytes.
    payload.U32(address);
    payload.Bytes(data);
    return EncodeAck(status, kReadMemAck, ackId, payload.Data());
}

std::vector<std::uint8_t> EncodePendingAck(std::uint16_t ackId, std::uint16_t millisecondsToCompletion) {
    ByteWriter payload;
    payload.U16(0);
    // The status is always success, and the second payload field is the time the client should
    // keep waiting.
    payload.U16(millisecondsToCompletion);
    return EncodeAck(status::kSuccess, kPendingAck, ackId, payload.Data());
}

std::vector<std::uint8_t> EncodeCommand(std::uint8_t flags, std::uint16_t command, std::uint16_t requestId,
                                        const std::vector<std::uint8_t>& payload) {
    ByteWriter writer;
    writer.U8(kKey);
    writer.U8(flags);
    writer.U16(command);
    writer.U16(static_cast<std::uint16_t>(payload.size()));
    writer.U16(requestId);
    writer.Bytes(payload);
    return writer.Take();
}

std::vector<std::uint8_t> EncodeDiscoveryCmd(std::uint8_t flags, std::uint16_t requestId) {
    // Discovery carries no payload and takes its flags from the caller; the other command encoders
    // set the flags themselves.
    return EncodeCommand(flags, kDiscoveryCmd, requestId, {});
}

std::vector<std::uint8_t> EncodeReadRegCmd(std::uint16_t requestId, const std::vector<std::uint32_t>& addresses) {
    ByteWriter payload;
    for (std::uint32_t address : addresses) payload.U32(address);
    return EncodeCommand(kFlagAcknowledge, kReadRegCmd, requestId, payload.Data());
}

std::vector<std::uint8_t> EncodeWriteRegCmd(std::uint16_t requestId, const std::vector<RegisterWrite>& writes) {
    ByteWriter payload;
    for (const auto& [address, value] : writes) {
        payload.U32(address);
        payload.U32(value);
    }
    return EncodeCommand(kFlagAcknowledge, kWriteRegCmd, requestId, payload.Data());
}

std::vector<std::uint8_t> EncodeReadMemCmd(std::uint16_t requestId, std::uint32_t address, std::uint16_t count) {
    ByteWriter payload;
    payload.U32(address);
    payload.U16(0);
    payload.U16(count);
    return EncodeCommand(kFlagAcknowledge, kReadMemCmd, requestId, payload.Data());
}

std::vector<std::uint8_t> EncodeWriteMemCmd(std::uint16_t requestId, std::uint32_t address,
                                            const std::vector<std::uint8_t>& data) {
    ByteWriter payload;
    payload.U32(address);
    payload.Bytes(data);
    return EncodeCommand(kFlagAcknowledge, kWriteMemCmd, requestId, payload.Data());
}

std::vector<std::uint8_t> EncodePacketResendCmd(std::uint16_t requestId, const PacketResendRequest& request) {
    ByteWriter payload;
    payload.U16(request.channel);
    // The standard form puts the block id, cut to 16 bits, in this field; the extended form writes
    // 0 here and the full id as two words after the packet ids, the layout
    // DecodePacketResendPayload reads.
    payload.U16(request.extendedIds ? 0 : static_cast<std::uint16_t>(request.blockId));
    payload.U32(request.firstPacketId);
    payload.U32(request.lastPacketId);
    if (request.extendedIds) {
        payload.U32(static_cast<std::uint32_t>(request.blockId >> 32));
        payload.U32(static_cast<std::uint32_t>(request.blockId));
    }
    // The flags carry only the extended-id bit, which tells the decoder which layout follows; the
    // acknowledge flag is not set.
    return EncodeCommand(request.extendedIds ? gvsp::kResendExtendedIdFlag : 0, kPacketResendCmd, requestId,
                         payload.Data());
}

}  // namespace camsim::gvcp
