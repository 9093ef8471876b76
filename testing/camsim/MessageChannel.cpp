/*
 * Turns control commands into EVENT and EVENTDATA requests and delivers them one at a time to the
 * host that the message channel registers name. Apply parses a command and passes a Message to
 * Queue, which appends it to queue_ and calls SendNext when nothing is in flight. SendNext pops
 * the front, encodes it with a fresh request id, and Transmit sends it and sets resendAt.
 * OnReadable clears inFlight_ on a matching acknowledge and moves on to the next message. Tick
 * retries or gives up once resendAt passes and also fires the scheduled event; NextDue gives the
 * poll loop the earliest of these two times.
 */
#include "MessageChannel.h"

#include <cstdio>
#include <system_error>

#include "BootstrapRegisters.h"
#include "ByteCursor.h"
#include "GvcpCodec.h"
#include "GvcpConstants.h"

namespace camsim {
namespace {

// Encode writes this fixed part in front of the event data, and Queue adds it to the data length
// to check that the request fits kMaxPayload.
constexpr std::size_t kEventDataHeaderSize = 16;  // reserved, id, stream channel, block id, timestamp

// Reads the whole text with base detection, so "0x10" gives 16 and "010" gives 8. It fails on
// trailing characters, on a value above `limit` (for example "70000" with limit 0xFFFF), and on
// anything stoull throws for.
bool ParseNumber(const std::string& text, unsigned long long limit, unsigned long long& value) {
    try {
        std::size_t used = 0;
        // Checked first because stoull accepts a leading minus and returns the wrapped value, so
        // "-1" would otherwise pass as a huge number.
        if (text.empty() || text[0] == '-') return false;
        value = std::stoull(text, &used, 0);
        return used == text.size() && value <= limit;
    } catch (const std::exception&) {
        return false;
    }
}

// Two hex digits make one byte, read through ParseNumber with a "0x" prefix; "0a0b" appends 0x0A
// and 0x0B. Bytes are appended rather than replaced, and text of odd length fails.
bool ParseHex(const std::string& text, std::vector<std::uint8_t>& bytes) {
    if (text.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned long long value = 0;
        if (!ParseNumber("0x" + text.substr(i, 2), 0xFF, value)) return false;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return true;
}

}  // namespace

// Port 0 lets the socket take any free port; the constructor then reads that port back and stores
// it in the model, so the host can see where events come from.
MessageChannel::MessageChannel(CameraModel& model, RequestLog& log, std::uint32_t bindAddress,
                               Clock::time_point start)
    : model_(model), log_(log), socket_(OpenUdpSocket(Peer{bindAddress, 0}, BindOptions{false, false})), start_(start) {
    model.SetMessageSourcePort(LocalAddress(socket_).port);
}

// Milliseconds since start_: 1.5 s after start gives "t=1500".
std::string MessageChannel::Stamp(Clock::time_point now) const {
    return "t=" + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count());
}

// nullopt means the verb is not one of this channel's commands, so the caller can try other
// handlers. An empty string means the command was applied; any other text is the usage or refusal
// to report.
std::optional<std::string> MessageChannel::Apply(const std::vector<std::string>& words, Clock::time_point now) {
    if (words.empty()) return std::nullopt;
    const std::string& verb = words[0];
    unsigned long long id = 0, every = 0;
    if (verb == "event") {
        Message message{gvcp::kEventCmd, 0, {}};
        if (words.size() < 2 || words.size() > 3 || !ParseNumber(words[1], 0xFFFF, id) ||
            (words.size() == 3 && !ParseHex(words[2], message.data))) {
            return "usage: event ID [HEX]";
        }
        message.eventId = static_cast<std::uint16_t>(id);
        // An event given data bytes is sent as EVENTDATA; one without data stays EVENT.
        if (!message.data.empty()) message.command = gvcp::kEventDataCmd;
        return Queue(std::move(message), now);
    }
    if (verb == "eventdata") {
        Message message{gvcp::kEventDataCmd, 0, {}};
        if (words.size() != 3 || !ParseNumber(words[1], 0xFFFF, id) || !ParseHex(words[2], message.data)) {
            return "usage: eventdata ID HEX";
        }
        message.eventId = static_cast<std::uint16_t>(id);
        return Queue(std::move(message), now);
    }
    if (verb == "event-every") {
        if (words.size() != 3 || !ParseNumber(words[1], 3600000, every) || !ParseNumber(words[2], 0xFFFF, id)) {
            return "usage: event-every MS ID";
        }
        // MS is limited to 3600000 (one hour). A value of 0 stops the schedule, because Tick and
        // NextDue act only while every_ is positive. The first scheduled event falls one period
        // after now.
        every_ = std::chrono::milliseconds(every);
        scheduledId_ = static_cast<std::uint16_t>(id);
        nextScheduled_ = now + every_;
        return std::string();
    }
    return std::nullopt;
}

std::string MessageChannel::Queue(Message message, Clock::time_point now) {
    // A port register of 0 means the host has not opened the channel, so nothing is queued.
    if (model_.Peek(bootstrap::kMessageChannelPort) == 0) return "the host has not opened the message channel";
    if (kEventDataHeaderSize + message.data.size() > gvcp::kMaxPayload) return "event data too long";
    queue_.push_back(std::move(message));
    // When a request is already in flight, the new message waits until that request is
    // acknowledged or given up.
    if (!inFlight_) SendNext(now);
    return std::string();
}

std::vector<std::uint8_t> MessageChannel::Encode(const Message& message, std::uint16_t requestId,
                                                 Clock::time_point now) const {
    // Timestamp ticks are nanoseconds since start_ divided by 8, so 1 ms gives 125000. They are
    // written as the high 32 bits followed by the low 32 bits.
    const auto ticks = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_).count() / 8);
    ByteWriter payload;
    payload.U16(0);  // reserved
    payload.U16(message.eventId);
    payload.U16(0xFFFF);  // no stream channel
    payload.U16(0);       // block id
    payload.U32(static_cast<std::uint32_t>(ticks >> 32));
    payload.U32(static_cast<std::uint32_t>(ticks));
    payload.Bytes(message.data);
    return gvcp::EncodeCommand(gvcp::kFlagAcknowledge, message.command, requestId, payload.Take());
}

// The destination registers are read at send time, not at queue time. A message found with port 0
// is dropped with a log note, and the next one is tried, until one is sent or the queue is empty.
void MessageChannel::SendNext(Clock::time_point now) {
    if (queue_.empty()) return;
    const std::uint32_t port = model_.Peek(bootstrap::kMessageChannelPort) & 0xFFFF;
    const std::uint32_t destination = model_.Peek(bootstrap::kMessageChannelDestination);
    Message message = std::move(queue_.front());
    queue_.pop_front();
    if (port == 0) {
        log_.Note(Stamp(now) + " event " + std::to_string(message.eventId) + " dropped: message channel closed");
        return SendNext(now);
    }
    const std::uint16_t requestId = nextRequestId_;
    // Request ids cycle from 1 to 65535 and skip 0. For example, 65535 % 65535 + 1 gives 1, and 5
    // gives 6.
    nextRequestId_ = static_cast<std::uint16_t>(nextRequestId_ % 0xFFFF + 1);
    // triesLeft takes the retry count from MCRC; these retries come after the first try, which is
    // counted as attempt 1.
    inFlight_ = InFlight{Encode(message, requestId, now), message.command, requestId,
                         Peer{destination, static_cast<std::uint16_t>(port)},
                         model_.Peek(bootstrap::kMessageChannelRetryCount), now};
    attempt_ = 1;
    Transmit(*inFlight_, now, attempt_);
}

// A failed send is logged instead of thrown. resendAt is still set, so Tick retries it just as it
// would a lost datagram.
void MessageChannel::Transmit(InFlight& flight, Clock::time_point now, unsigned attempt) {
    std::string fate = "sent";
    try {
        SendDatagram(socket_, flight.to, flight.bytes);
    } catch (const std::system_error& error) {
        fate = std::string("not sent: ") + error.what();
    }
    log_.Note(Stamp(now) + " " + gvcp::CommandName(flight.command) + " req=" + std::to_string(flight.requestId) +
              " to " + FormatPeer(flight.to) + " try=" + std::to_string(attempt) + " " + fate);
    flight.resendAt = now + std::chrono::milliseconds(model_.Peek(bootstrap::kMessageChannelTransmissionTimeout));
}

// Drains every datagram waiting on the socket. An acknowledge matches only if it comes from the
// destination address (the port is not compared), its answer code is the in-flight command plus
// one, and its ack id is the in-flight request id. Acknowledges that do not match are logged as
// unexpected and leave the in-flight request alone.
void MessageChannel::OnReadable(Clock::time_point now) {
    while (auto datagram = ReceiveDatagram(socket_)) {
        const auto ack = gvcp::DecodeAck(datagram->bytes.data(), datagram->bytes.size());
        std::string line = Stamp(now) + " ack from " + FormatPeer(datagram->from);
        if (!ack) {
            log_.Note(line + " malformed size=" + std::to_string(datagram->bytes.size()));
            continue;
        }
        const bool matches = inFlight_ && datagram->from.address == inFlight_->to.address &&
                             ack->header.answer == inFlight_->command + 1 && ack->header.ackId == inFlight_->requestId;
        log_.Note(line + " answer=" + gvcp::CommandName(ack->header.answer) + " ack=" +
                  std::to_string(ack->header.ackId) + " status=0x" + [&] {
                      // Four hex digits plus the terminator.
                      char text[5];
                      std::snprintf(text, sizeof text, "%04X", ack->header.status);
                      return std::string(text);
                  }() + (matches ? " accepted" : " unexpected"));
        if (matches) {
            inFlight_.reset();
            SendNext(now);
        }
    }
}

// The schedule moves forward from now rather than from the missed due time, so a late Tick shifts
// later events instead of sending a burst to catch up. A refusal can only be logged, because Tick
// has no caller to report to.
void MessageChannel::Tick(Clock::time_point now) {
    if (every_.count() > 0 && now >= nextScheduled_) {
        nextScheduled_ = now + every_;
        if (const std::string refused = Queue(Message{gvcp::kEventCmd, scheduledId_, {}}, now); !refused.empty()) {
            log_.Note(Stamp(now) + " scheduled event not sent: " + refused);
        }
    }
    if (inFlight_ && now >= inFlight_->resendAt) {
        // With MCRC set to 2: the first try, then two retries, and the request is given up at the
        // next expiry, after which the queue moves on.
        if (inFlight_->triesLeft == 0) {
            log_.Note(Stamp(now) + " " + gvcp::CommandName(inFlight_->command) + " req=" +
                      std::to_string(inFlight_->requestId) + " unacknowledged, given up");
            inFlight_.reset();
            SendNext(now);
        } else {
            --inFlight_->triesLeft;
            Transmit(*inFlight_, now, ++attempt_);
        }
    }
}

// The earlier of the retry time and the next scheduled event; nullopt when neither is pending.
std::optional<MessageChannel::Clock::time_point> MessageChannel::NextDue() const {
    std::optional<Clock::time_point> due;
    if (inFlight_) due = inFlight_->resendAt;
    if (every_.count() > 0 && (!due || nextScheduled_ < *due)) due = nextScheduled_;
    return due;
}

}  // namespace camsim
