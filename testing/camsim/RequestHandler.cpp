/*
 * Handle decodes a datagram and applies the strict request-id rule and the special cases for
 * DISCOVERY and PACKETRESEND. It then decides whether the request gets BUSY, is a resend of the
 * slow request still in progress, or is served. Serve answers requests that touch short-pending
 * ranges with a PENDING_ACK code and dispatches the rest to one routine per command; each routine
 * sets the status, the log detail, the completion time and the ack. A served request with a
 * non-zero completion time opens a busy window (busyUntil_, busyOwner_, busyRequestId_), which
 * later requests are checked against.
 */
#include "RequestHandler.h"

#include <algorithm>

#include "BootstrapRegisters.h"
#include "ByteCursor.h"
#include "GvcpConstants.h"
#include "HexText.h"

namespace camsim {
namespace {

using namespace gvcp;

// Both the address and the length must be multiples of 4, so address 0x100 with count 6 fails.
bool WholeWords(std::uint32_t address, std::size_t count) { return address % 4 == 0 && count % 4 == 0; }

// Writes that only keep the session alive or give up control are never refused as busy:
// a host that gets BUSY on its heartbeat declares the camera lost.
bool TouchesOnlySessionRegisters(const std::vector<RegisterWrite>& writes) {
    return std::all_of(writes.begin(), writes.end(), [](const RegisterWrite& write) {
        return write.first == bootstrap::kHeartbeatTimeout || write.first == bootstrap::kControlChannelPrivilege;
    });
}

// The register and memory ranges (address, length) a request accesses; none for a request
// whose payload does not decode.
std::vector<std::pair<std::uint32_t, std::size_t>> AccessedRanges(const Command& command) {
    // Each register counts as 4 bytes, while a memory request gives a single range. Serve checks
    // these ranges against the short-pending regions.
    std::vector<std::pair<std::uint32_t, std::size_t>> ranges;
    switch (command.header.command) {
        case kReadRegCmd: {
            const auto addresses = DecodeReadRegPayload(command.payload);
            if (addresses.status == status::kSuccess)
                for (std::uint32_t address : addresses.value) ranges.emplace_back(address, 4);
            break;
        }
        case kWriteRegCmd: {
            const auto writes = DecodeWriteRegPayload(command.payload);
            if (writes.status == status::kSuccess)
                for (const auto& write : writes.value) ranges.emplace_back(write.first, 4);
            break;
        }
        case kReadMemCmd: {
            const auto request = DecodeReadMemPayload(command.payload);
            if (request.status == status::kSuccess) ranges.emplace_back(request.value.address, request.value.count);
            break;
        }
        case kWriteMemCmd: {
            const auto request = DecodeWriteMemPayload(command.payload);
            if (request.status == status::kSuccess)
                ranges.emplace_back(request.value.address, request.value.data.size());
            break;
        }
        default: break;
    }
    return ranges;
}

}  // namespace

// Write commands use the write-ack layout with an index of 0, meaning nothing was written; every
// other command gets the status with an empty payload.
std::vector<std::uint8_t> RequestHandler::StatusOnlyAck(const CommandHeader& header, std::uint16_t status) {
    switch (header.command) {
        case kWriteRegCmd:
        case kWriteMemCmd: return EncodeWriteAck(AnswerFor(header.command), status, header.requestId, 0);
        default: return EncodeAck(status, AnswerFor(header.command), header.requestId, {});
    }
}

std::optional<Reply> RequestHandler::Handle(const Peer& from, const std::uint8_t* data, std::size_t size,
                                            Clock::time_point now) {
    std::optional<Command> command = DecodeCommand(data, size);
    if (!command) return std::nullopt;

    Reply reply;
    reply.command = command->header.command;
    reply.requestId = command->header.requestId;

    // Request id 0 is never valid; a lenient camera serves it anyway, a strict one shows
    // the host its fault.
    if (model_.Strict() && command->header.requestId == 0) {
        // This check runs before the DISCOVERY and busy handling, so in strict mode even a
        // discovery request with id 0 is refused.
        reply.status = status::kInvalidHeader;
        reply.detail = "request id 0";
        if (command->header.flags & kFlagAcknowledge) reply.ack = StatusOnlyAck(command->header, reply.status);
        return reply;
    }
    if (command->header.command == kDiscoveryCmd) {
        // Discovery is answered whatever its acknowledge flag says, and before BeginRequest is
        // called.
        reply.ack = model_.DiscoveryAck(command->header.requestId);
        return reply;
    }
    if (command->header.command == kPacketResendCmd) {
        // The server hands it to the stream channel; it never has an acknowledge.
        return reply;
    }

    // Called for every request that reaches this point, including ones that will be refused as
    // truncated or busy.
    model_.BeginRequest(from, now);
    if (!command->payloadComplete) {
        reply.status = status::kInvalidHeader;
        reply.detail = "truncated";
    } else if (IsBusyFor(from, *command, now)) {
        reply.status = status::kBusy;
    } else if (now < busyUntil_ && from == busyOwner_ && command->header.requestId == busyRequestId_) {
        // The host resent the slow request: it is still in progress.
        reply.detail = "in progress";
        if (model_.PendingAckEnabled()) {
            // Reports the time still left; if busyUntil_ is 300 ms away, the PENDING_ACK says 300.
            // The resend branch sends no regular ack, only this optional PENDING_ACK.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(busyUntil_ - now);
            reply.pendingAck = EncodePendingAck(reply.requestId, static_cast<std::uint16_t>(left.count()));
        }
        return reply;
    } else {
        Reply served = Serve(from, *command);
        // Serve leaves the command and request id unset, so they are copied from the header here.
        served.command = reply.command;
        served.requestId = reply.requestId;
        if (served.completionTime.count() > 0) {
            busyUntil_ = now + served.completionTime;
            busyOwner_ = from;
            busyRequestId_ = reply.requestId;
            model_.NoteAnswerDue(from, busyUntil_);
            if (model_.PendingAckEnabled()) {
                // A completion time of 2500 ms keeps the camera busy until now plus 2.5 s, and the
                // PENDING_ACK says 2500; 70000 ms is clamped to 65535 to fit the 16-bit field.
                const auto ms = std::min<std::int64_t>(served.completionTime.count(), 0xFFFF);
                served.pendingAck = EncodePendingAck(reply.requestId, static_cast<std::uint16_t>(ms));
            }
        }
        // Without the acknowledge flag, both replies are cleared, but the busy window set above
        // stays in force.
        if (!(command->header.flags & kFlagAcknowledge)) {
            served.ack.clear();
            served.pendingAck.clear();
        }
        return served;
    }
    // Truncated and BUSY requests both end here.
    if (command->header.flags & kFlagAcknowledge) reply.ack = StatusOnlyAck(command->header, reply.status);
    return reply;
}

// Never busy outside the window, and never busy for the owner's own request id. Inside the window,
// WRITEMEM is always busy. WRITEREG is busy unless every write targets the heartbeat or CCP
// register, and one that fails to decode is also busy. Reads and other commands pass.
bool RequestHandler::IsBusyFor(const Peer& from, const Command& command, Clock::time_point now) const {
    if (now >= busyUntil_) return false;
    if (from == busyOwner_ && command.header.requestId == busyRequestId_) return false;
    if (command.header.command == kWriteMemCmd) return true;
    if (command.header.command != kWriteRegCmd) return false;
    const auto writes = DecodeWriteRegPayload(command.payload);
    return writes.status != status::kSuccess || !TouchesOnlySessionRegisters(writes.value);
}

// The short-pending check comes before dispatch, so such a request has no effect and is answered
// with a success status under the PENDING_ACK code. Unknown commands get NOT_IMPLEMENTED.
Reply RequestHandler::Serve(const Peer& from, const Command& command) {
    Reply reply;
    const auto ranges = AccessedRanges(command);
    if (std::any_of(ranges.begin(), ranges.end(),
                    [this](const auto& range) { return model_.AnswersShortPending(range.first, range.second); })) {
        reply.detail = "short-pending";
        reply.ack = EncodeAck(status::kSuccess, kPendingAck, command.header.requestId, {});
        return reply;
    }
    switch (command.header.command) {
        case kReadRegCmd: ServeReadReg(from, command, reply); break;
        case kWriteRegCmd: ServeWriteReg(from, command, reply); break;
        case kReadMemCmd: ServeReadMem(from, command, reply); break;
        case kWriteMemCmd: ServeWriteMem(from, command, reply); break;
        default:
            reply.status = status::kNotImplemented;
            reply.detail = "command=" + HexText(command.header.command);
            reply.ack = StatusOnlyAck(command.header, reply.status);
    }
    return reply;
}

void RequestHandler::ServeReadReg(const Peer& from, const Command& command, Reply& reply) {
    const auto addresses = DecodeReadRegPayload(command.payload);
    reply.status = addresses.status;
    std::vector<std::uint32_t> values;
    // Reading more than one address needs the concatenation capability.
    if (reply.status == status::kSuccess && addresses.value.size() > 1 &&
        !model_.Supports(bootstrap::gvcp_cap::kConcatenation)) {
        reply.status = status::kNotImplemented;
    }
    if (reply.status == status::kSuccess) {
        for (std::uint32_t address : addresses.value) {
            reply.detail += (reply.detail.empty() ? "addr=" : ",") + HexText(address);
            // The completion time is the slowest of all the addressed registers.
            reply.completionTime = std::max(reply.completionTime, model_.CompletionTime(address, 4));
        }
        // Values read before a failing register are still delivered, as the length says.
        for (std::uint32_t address : addresses.value) {
            std::uint32_t value = 0;
            reply.status = model_.ReadRegister(from, address, value);
            // With three addresses where the second fails, the ack carries the failing status and
            // one value.
            if (reply.status != status::kSuccess) break;
            values.push_back(value);
        }
    }
    reply.ack = EncodeReadRegAck(reply.status, command.header.requestId, values);
}

void RequestHandler::ServeWriteReg(const Peer& from, const Command& command, Reply& reply) {
    const auto writes = DecodeWriteRegPayload(command.payload);
    reply.status = writes.status;
    std::uint16_t written = 0;
    // Writing more than one register needs the concatenation capability.
    if (reply.status == status::kSuccess && writes.value.size() > 1 &&
        !model_.Supports(bootstrap::gvcp_cap::kConcatenation)) {
        reply.status = status::kNotImplemented;
    }
    if (reply.status == status::kSuccess) {
        for (const auto& [address, value] : writes.value) {
            reply.detail += (reply.detail.empty() ? "" : ",") + HexText(address) + "=" + HexText(value);
            reply.completionTime = std::max(reply.completionTime, model_.CompletionTime(address, 4));
        }
        for (const auto& [address, value] : writes.value) {
            // Writes before a failure stay applied, and `written` counts them for the ack's index
            // field.
            reply.status = model_.WriteRegister(from, address, value);
            if (reply.status != status::kSuccess) break;
            ++written;
        }
    }
    reply.ack = EncodeWriteAck(kWriteRegAck, reply.status, command.header.requestId, written);
}

void RequestHandler::ServeReadMem(const Peer& from, const Command& command, Reply& reply) {
    const auto request = DecodeReadMemPayload(command.payload);
    reply.status = request.status;
    std::vector<std::uint8_t> data;
    if (reply.status == status::kSuccess) {
        reply.detail = "addr=" + HexText(request.value.address) + " count=" + std::to_string(request.value.count);
        // Strict mode refuses reads that are not word-aligned. On any failure the data is cleared,
        // so the ack carries only the address.
        if (model_.Strict() && !WholeWords(request.value.address, request.value.count)) {
            reply.status = status::kBadAlignment;
        } else {
            reply.completionTime = model_.CompletionTime(request.value.address, request.value.count);
            reply.status = model_.ReadMemory(from, request.value.address, request.value.count, data);
        }
        if (reply.status != status::kSuccess) data.clear();
    }
    reply.ack = EncodeReadMemAck(reply.status, command.header.requestId, request.value.address, data);
}

void RequestHandler::ServeWriteMem(const Peer& from, const Command& command, Reply& reply) {
    const auto request = DecodeWriteMemPayload(command.payload);
    reply.status = request.status;
    // WRITEMEM is refused unless the model reports the WriteMem capability.
    if (reply.status == status::kSuccess && !model_.Supports(bootstrap::gvcp_cap::kWriteMem)) {
        reply.status = status::kNotImplemented;
    }
    std::uint16_t index = 0;
    if (reply.status == status::kSuccess) {
        reply.detail = "addr=" + HexText(request.value.address) + " count=" + std::to_string(request.value.data.size());
        if (model_.Strict() && !WholeWords(request.value.address, request.value.data.size())) {
            reply.status = status::kBadAlignment;
        } else {
            reply.completionTime = model_.CompletionTime(request.value.address, request.value.data.size());
            reply.status = model_.WriteMemory(from, request.value.address, request.value.data);
        }
        // The index is the number of bytes written on success and 0 on failure.
        if (reply.status == status::kSuccess) index = static_cast<std::uint16_t>(request.value.data.size());
    }
    reply.ack = EncodeWriteAck(kWriteMemAck, reply.status, command.header.requestId, index);
}

}  // namespace camsim
