#include "gx/GvcpTransaction.h"

#include "gx/GvcpProtocol.h"
#include "gx/GxTrace.h"
#include "gx/MonotonicClock.h"
#include "gx/WireCursor.h"

#include <algorithm>
#include <cerrno>
#include <sys/uio.h>

namespace GxImp {
namespace {

// A connected socket reports an ICMP error (port or host unreachable) on its next call.
// For the transaction that only means the request was not answered, as it would be on an
// unconnected socket: the ordinary waits and retries deal with it.
bool IsUnreachableReport(GxStatus status) {
    for (int errorNumber : {ECONNREFUSED, EHOSTUNREACH, ENETUNREACH, EHOSTDOWN})
        if (status == GxStatusFromErrno(errorNumber))
            return true;
    return false;
}

}  // namespace

CGvcpTransaction::CGvcpTransaction(uint16_t command, TransactionKind kind, size_t payloadSize,
                                   size_t acknowledgeSize)
    : command_(command),
      kind_(kind),
      request_(kHeaderBytes + payloadSize),
      acknowledge_(std::max(acknowledgeSize, Gvcp::kMaxDatagramSize)) {}

GxStatus CGvcpTransaction::ExpectAnswer(uint16_t answer, uint16_t expected) {
    if (answer == expected)
        return GX_S_OK;
    GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Unexpected response encountered (%#hx).", answer);
    return GX_E_UNEXPECTED_ACK;
}

GxStatus CGvcpTransaction::Begin(CGvcpConnection& connection) {
    WireWriter header(request_.data(), kHeaderBytes);
    header.U16(static_cast<uint16_t>((Gvcp::kKey << 8) | Gvcp::kFlagAcknowledge));
    header.U16(command_);
    header.U16(static_cast<uint16_t>(PayloadSize()));

    lock_ = std::unique_lock<std::recursive_mutex>(connection.TransactionLock());
    connection_ = &connection;
    if (connection.IsDisconnected()) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Attempt to init transaction at disconnected control channel");
        return connection.DisconnectedStatus();
    }
    timing_ = connection.Timing(kind_);
    requestId_ = connection.TakeRequestId();
    header.U16(requestId_);

    // A request the system refused to send (a local firewall, a full queue) is one the
    // camera never answered: the waits and resends of Complete give it its chances.
    const GxStatus status = SendRequest();
    if (status != GX_S_OK)
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Failed to start GVCP transaction. 0x%08X",
                 static_cast<unsigned>(status));
    return GX_S_OK;
}

GxStatus CGvcpTransaction::SendRequest() {
    const int copies = connection_->SendTwice() ? 2 : 1;
    for (int copy = 0; copy < copies; ++copy) {
        iovec vector{request_.data(), request_.size()};
        size_t sent = 0;
        GxStatus status = GxSocketSend(connection_->GetSocket(), &vector, 1, &sent);
        if (IsUnreachableReport(status))  // about an earlier datagram, not this one
            status = GxSocketSend(connection_->GetSocket(), &vector, 1, &sent);
        if (status != GX_S_OK) {
            GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "GxSocket Send failed. (Status = %#08lx)",
                     static_cast<unsigned long>(status));
            return status;
        }
    }
    return GX_S_OK;
}

GxStatus CGvcpTransaction::GiveUp(GxStatus status) {
    GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Failed to receive GVCP acknowledge. Status = 0x%08x)",
             static_cast<unsigned>(status));
    connection_->DeclareDeviceLost();
    return status;
}

GxStatus CGvcpTransaction::Receive(size_t* received, uint16_t* answer, uint16_t* deviceStatus) {
    const uint32_t timeoutMs = timing_.timeoutMs;
    const uint32_t firstWaitMs = timeoutMs < Gvcp::kLongTimeoutMs ? timeoutMs : Gvcp::kFirstWaitOfLongTimeoutMs;
    const int64_t start = MonotonicMilliseconds();
    // One deadline for the whole transaction: datagrams that match no request must not
    // keep the transaction lock, and with it the heartbeat, for ever.
    const int64_t lastDeadline = start + firstWaitMs + static_cast<int64_t>(timing_.retries) * timeoutMs +
                                 connection_->PendingAllowanceMs();
    bool pendingAnnounced = false;
    int64_t waitDeadline = start + firstWaitMs;

    // Whatever reaches the socket and is no answer to this request is skipped, and the
    // wait goes on: late or duplicated answers of earlier requests, padding, noise. Only
    // the camera's silence or its own answer ends the transaction.
    for (;;) {
        const int64_t now = MonotonicMilliseconds();
        const int64_t remaining = std::max<int64_t>(0, std::min(waitDeadline, lastDeadline) - now);
        iovec vector{acknowledge_.data(), acknowledge_.size()};
        size_t got = 0;
        const GxStatus status =
            GxSocketRecv(connection_->GetSocket(), &vector, 1, static_cast<int>(remaining), &got);
        if (IsUnreachableReport(status))
            continue;
        if (status == GX_E_TIMEOUT) {
            connection_->CountTimeout();
            ++timedOutWaits_;
            const bool pastDeadline = MonotonicMilliseconds() >= lastDeadline;
            // A device that kept announcing its answer until the deadline did answer, only
            // never with the result: saying that no message came would send one looking
            // for a broken link.
            if (pastDeadline && pendingAnnounced)
                return GiveUp(GX_E_COMMAND_NEVER_COMPLETED);
            if (timedOutWaits_ >= uint64_t{timing_.retries} + 1 || pastDeadline)
                return GiveUp(GX_E_DEVICE_NO_MESSAGE);
            GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_INFO, "GxSocketRecv timed out. %d. retry.",
                     static_cast<int>(timedOutWaits_));
            const GxStatus resent = SendRequest();
            if (resent != GX_S_OK)
                GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Failed to restart transaction. Status = 0x%08lx",
                         static_cast<unsigned long>(resent));
            waitDeadline = MonotonicMilliseconds() + timeoutMs;
            continue;
        }
        if (status == GX_E_BUFFER_TOO_SMALL) {
            GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_INFO, "Skipped a datagram longer than any GVCP message.");
            continue;
        }
        if (status != GX_S_OK)
            return GiveUp(status);

        if (got < Gvcp::kHeaderSize) {
            GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_INFO,
                     "Not enough header information to recognize the response. Skipped %d bytes.",
                     static_cast<int>(got));
            continue;
        }
        WireReader header(acknowledge_.data(), got);
        const uint16_t ackStatus = header.U16();
        const uint16_t ackAnswer = header.U16();
        header.U16();  // payload length: each kind checks it
        const uint16_t ackId = header.U16();

        if (!Gvcp::IsAcknowledgeCode(ackAnswer)) {
            GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_INFO, "Skipped a datagram that is no acknowledge (%#hx).",
                     ackAnswer);
            continue;
        }
        if (ackId != requestId_) {
            // A late or repeated answer to an earlier request, or one to no request of ours.
            const uint16_t distance = static_cast<uint16_t>(requestId_ - ackId);
            GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_INFO,
                     (distance & 0x8000) ? "Wrong transaction id. Expected: 0x%02hx encountered: 0x%02hx."
                                         : "Outdated transaction id. Expected: 0x%02hx encountered: 0x%02hx.",
                     requestId_, ackId);
            continue;
        }
        if (ackAnswer != Gvcp::AcknowledgeOf(command_) && ackAnswer != Gvcp::kPendingAck) {
            // The id alone does not make an answer: ids wrap after 65535 requests, so a late
            // answer of another kind can carry this one's, and anyone who can reach the
            // socket from the camera's address can send one. Whatever its status says, it
            // is about no request of ours; the camera's own answer may still come.
            GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_INFO,
                     "Skipped an acknowledge (%#hx) with the request id 0x%02hx of a %#hx command.", ackAnswer,
                     ackId, command_);
            continue;
        }
        if (ackStatus != 0 || ackAnswer != Gvcp::kPendingAck) {
            *received = got;
            *answer = ackAnswer;
            *deviceStatus = ackStatus;
            // A refusal with ACCESS_DENIED is the connection's to weigh once the answer is
            // in: it may have to ask the camera whether control is lost.
            return GxStatusFromDeviceStatus(ackStatus);
        }
        if (got < Gvcp::kPendingAckSize)
            return GX_E_UNEXPECTED_ACK;
        header.U16();  // reserved
        const uint16_t completionMs = header.U16();
        pendingAnnounced = true;
        waitDeadline = MonotonicMilliseconds() + completionMs + Gvcp::kPendingAckMarginMs;
    }
}

GxStatus CGvcpTransaction::Complete() {
    size_t received = 0;
    uint16_t answer = 0;
    uint16_t deviceStatus = 0;
    const GxStatus status = Receive(&received, &answer, &deviceStatus);
    if (GxIsError(status)) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Failed to complete control transaction. Status = 0x%08x.",
                 static_cast<unsigned>(status));
        return status;
    }
    const GxStatus checked = CheckAcknowledge(acknowledge_.data(), received, answer, deviceStatus);
    return checked != GX_S_OK ? checked : status;
}

}  // namespace GxImp
