#include "GvcpServer.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "CameraCommands.h"

namespace camsim {
namespace {

constexpr std::uint32_t kLimitedBroadcast = 0xFFFFFFFF;
// How often an idle camera looks for a silent controller.
constexpr int kIdleTickMs = 50;
// Requests served from one socket between two turns of the stream.
constexpr int kRequestsPerTurn = 64;

std::string Milliseconds(std::chrono::milliseconds time) { return std::to_string(time.count()); }

}  // namespace

GvcpServer::GvcpServer(CameraModel& model, FaultPlan& faults, RequestLog& log, const ServerOptions& options)
    : model_(model), faults_(faults), log_(log), handler_(model), start_(Clock::now()) {
    // No address reuse here: a second camera on a served address must fail to start
    // rather than take the first one's traffic.
    const Peer local{options.bindAddress, options.port};
    try {
        unicast_ = OpenUdpSocket(local, BindOptions{false, true});
    } catch (const std::system_error& error) {
        if (error.code() != std::errc::address_in_use) throw;
        throw std::runtime_error(FormatPeer(local) + " is already served by another program (" + error.what() + ")");
    }
    port_ = LocalAddress(unicast_).port;
    if (options.listenBroadcast) {
        // Broadcasts are only delivered to sockets bound to the broadcast address (or to
        // the wildcard), so each kind gets a receive socket of its own; answers always go
        // out from the unicast socket, whose address is the camera's. Cameras on several
        // addresses of one network share these, so they allow reuse.
        if (options.subnetMask != 0 && options.subnetMask != kLimitedBroadcast) {
            const std::uint32_t directed = options.bindAddress | ~options.subnetMask;
            subnetBroadcast_ = OpenUdpSocket(Peer{directed, port_}, BindOptions{true, false});
        }
        limitedBroadcast_ = OpenUdpSocket(Peer{kLimitedBroadcast, port_}, BindOptions{true, false});
    }
    stop_ = UniqueFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop_.Valid()) throw std::system_error(errno, std::generic_category(), "eventfd");
    if (!options.controlSocketPath.empty()) control_ = std::make_unique<ControlSocket>(options.controlSocketPath);
    messages_ = std::make_unique<MessageChannel>(model_, log_, options.bindAddress, start_);
    stream_ = std::make_unique<StreamChannel>(model_, log_, options.bindAddress, start_, options.streamSeed);
}

void GvcpServer::Stop() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stop_.Get(), &one, sizeof one);
}

std::int64_t GvcpServer::SinceStart(Clock::time_point now) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count();
}

int GvcpServer::PollTimeoutMs(Clock::time_point now) const {
    int timeout = kIdleTickMs;
    if (!scheduled_.empty()) {
        const auto due = std::chrono::duration_cast<std::chrono::milliseconds>(scheduled_.begin()->first - now).count();
        timeout = static_cast<int>(std::clamp<std::int64_t>(due + 1, 0, kIdleTickMs));
    }
    if (const auto due = messages_->NextDue()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*due - now).count();
        timeout = std::min(timeout, static_cast<int>(std::clamp<std::int64_t>(left + 1, 0, kIdleTickMs)));
    }
    if (const auto due = stream_->NextDue(now)) {
        // A frame in progress goes on at once; the next frame is waited for to the
        // microsecond in spirit, to the millisecond in poll.
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(*due - now).count();
        const std::int64_t milliseconds = left <= 0 ? 0 : (left + 999) / 1000;
        timeout = std::min(timeout, static_cast<int>(std::min<std::int64_t>(milliseconds, kIdleTickMs)));
    }
    return timeout;
}

void GvcpServer::Run() {
    std::vector<const UniqueFd*> sockets{&unicast_};
    if (subnetBroadcast_.Valid()) sockets.push_back(&subnetBroadcast_);
    if (limitedBroadcast_.Valid()) sockets.push_back(&limitedBroadcast_);

    for (;;) {
        std::vector<pollfd> fds;
        for (const UniqueFd* socket : sockets) fds.push_back(pollfd{socket->Get(), POLLIN, 0});
        fds.push_back(pollfd{stop_.Get(), POLLIN, 0});
        fds.push_back(pollfd{messages_->Fd(), POLLIN, 0});
        fds.push_back(pollfd{stream_->Fd(), POLLIN, 0});
        if (control_) fds.push_back(pollfd{control_->Fd(), POLLIN, 0});

        const int ready = poll(fds.data(), fds.size(), PollTimeoutMs(Clock::now()));
        if (ready < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
        const auto now = Clock::now();
        SendDue(now);
        ExpireIdleControl(now);
        messages_->Tick(now);
        stream_->Tick(now, faults_.Current().silent);
        if (ready <= 0) continue;

        if (fds[sockets.size()].revents & POLLIN) return;
        if (fds[sockets.size() + 1].revents & POLLIN) messages_->OnReadable(now);
        if (fds[sockets.size() + 2].revents & POLLIN) stream_->OnReadable();
        if (control_ && (fds[sockets.size() + 3].revents & POLLIN)) {
            control_->ServeOne([this](const std::string& line) { return ExecuteControlCommand(line); });
        }
        // Every request that waits is served before the next stream batch, up to a bound
        // that keeps the stream going: a camera answers packet resend requests while it
        // streams, not one per batch.
        for (std::size_t i = 0; i < sockets.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            for (int served = 0; served < kRequestsPerTurn; ++served) {
                auto datagram = ReceiveDatagram(*sockets[i]);
                if (!datagram) break;
                Serve(*datagram, Clock::now());
            }
        }
        // A request may have opened the channel, started the acquisition or asked for a
        // test packet.
        stream_->Tick(Clock::now(), faults_.Current().silent);
    }
}

void GvcpServer::ExpireIdleControl(Clock::time_point now) {
    const auto before = model_.Privilege().Primary();
    model_.ExpireIdleControl(now);
    if (before && !model_.Privilege().Primary()) {
        log_.Note("t=" + std::to_string(SinceStart(now)) + " control of " + FormatPeer(*before) +
                  " released after heartbeat time-out; session state reset");
    }
}

void GvcpServer::Serve(const Datagram& datagram, Clock::time_point now) {
    std::optional<gvcp::Command> command = gvcp::DecodeCommand(datagram.bytes.data(), datagram.bytes.size());
    RequestRecord record;
    record.milliseconds = SinceStart(now);
    record.from = datagram.from;
    if (!command) {
        record.command = "MALFORMED";
        record.detail = "size=" + std::to_string(datagram.bytes.size());
        record.fate = "no-ack";
        log_.Add(record);
        return;
    }
    record.command = gvcp::CommandName(command->header.command);
    record.requestId = command->header.requestId;

    const FaultDecision fault = faults_.Decide(command->header.command == gvcp::kDiscoveryCmd);
    if (fault.silent) {
        record.fate = "silent";
        log_.Add(record);
        return;
    }

    Reply reply;
    if (fault.forcedStatus && command->header.command != gvcp::kPacketResendCmd) {
        ExpireIdleControl(now);
        model_.BeginRequest(datagram.from, now);
        reply.status = *fault.forcedStatus;
        reply.detail = "forced";
        if (command->header.flags & gvcp::kFlagAcknowledge) {
            reply.ack = RequestHandler::StatusOnlyAck(command->header, reply.status);
        }
    } else {
        ExpireIdleControl(now);
        const auto before = model_.Privilege().Primary();
        reply = *handler_.Handle(datagram.from, datagram.bytes.data(), datagram.bytes.size(), now);
        if (command->header.command == gvcp::kPacketResendCmd && reply.status == gvcp::status::kSuccess) {
            const auto request = gvcp::DecodePacketResendPayload(command->header.flags, command->payload);
            reply.status = request.status;
            reply.detail = request.status == gvcp::status::kSuccess ? stream_->Resend(request.value) : "malformed";
        }
        if (before && !model_.Privilege().Primary()) {
            log_.Note("t=" + std::to_string(record.milliseconds) + " control of " + FormatPeer(*before) +
                      " released; session state reset");
        }
    }
    record.detail = reply.detail;
    record.status = reply.status;

    // A host that allows broadcast acknowledges may sit in another subnet, where a unicast
    // answer would not reach it.
    Peer replyTo = datagram.from;
    if (command->header.command == gvcp::kDiscoveryCmd && (command->header.flags & gvcp::kFlagBroadcastAckAllowed)) {
        replyTo.address = kLimitedBroadcast;
        record.detail = "to=broadcast";
    }
    const std::string label = record.command + " req=" + std::to_string(record.requestId);
    if (reply.ack.empty() && reply.pendingAck.empty()) {
        record.fate = "no-ack";
    } else if (fault.drop) {
        record.fate = "dropped";
    } else {
        std::ostringstream fate;
        if (!reply.pendingAck.empty()) {
            Dispatch(Outgoing{replyTo, reply.pendingAck, label}, now + fault.delay, fault.duplicate);
            fate << "pending=" << Milliseconds(reply.completionTime) << " ";
        }
        if (!reply.ack.empty()) {
            Dispatch(Outgoing{replyTo, reply.ack, label}, now + fault.delay + reply.completionTime,
                     fault.duplicate);
        }
        if (fault.delay.count() > 0) fate << "delayed=" << Milliseconds(fault.delay) << " ";
        if (reply.pendingAck.empty() && reply.completionTime.count() > 0) {
            fate << "late=" << Milliseconds(reply.completionTime) << " ";
        }
        fate << (fault.duplicate ? "duplicated" : "sent");
        record.fate = fate.str();
    }
    // The line is written before the acknowledge leaves, so a host that has its answer
    // finds the line; a failed send is noted right after it.
    log_.Add(record);
    SendDue(Clock::now());
}

void GvcpServer::Dispatch(Outgoing outgoing, Clock::time_point when, bool duplicate) {
    if (duplicate) scheduled_.emplace(when, outgoing);
    scheduled_.emplace(when, std::move(outgoing));
}

void GvcpServer::SendDue(Clock::time_point now) {
    while (!scheduled_.empty() && scheduled_.begin()->first <= now) {
        const Outgoing outgoing = std::move(scheduled_.begin()->second);
        scheduled_.erase(scheduled_.begin());
        try {
            SendDatagram(unicast_, outgoing.to, outgoing.bytes);
        } catch (const std::system_error& error) {
            // A host that went away is no reason for the camera to stop, but the log says
            // which acknowledge it did not get.
            log_.Note("t=" + std::to_string(SinceStart(now)) + " ack of " + outgoing.label + " to " +
                      FormatPeer(outgoing.to) + " not sent: " + error.what());
        }
    }
}

std::string GvcpServer::ExecuteControlCommand(const std::string& line) {
    std::istringstream split(line);
    std::vector<std::string> words{std::istream_iterator<std::string>(split), std::istream_iterator<std::string>()};
    if (!words.empty() && words[0] == "stream-stats") return "ok " + stream_->Statistics();
    if (std::optional<std::string> error = stream_->Apply(words, Clock::now())) {
        if (!error->empty()) return "error: " + *error;
        log_.Note("control: " + line);
        return "ok";
    }
    if (std::optional<std::string> error = messages_->Apply(words, Clock::now())) {
        if (!error->empty()) return "error: " + *error;
        log_.Note("control: " + line);
        return "ok";
    }
    if (std::optional<std::string> error = ApplyCameraCommand(model_, line)) {
        if (!error->empty()) return "error: " + *error;
    } else {
        std::string faultError;
        if (!faults_.Apply(line, faultError)) return "error: " + faultError;
    }
    log_.Note("control: " + line);
    return "ok";
}

}  // namespace camsim
