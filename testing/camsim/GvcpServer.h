// The camera's network front end: GVCP on UDP port 3956 for unicast, subnet-directed and
// limited broadcast, fault injection on the way out, a request log, the message and stream
// channels and the optional control socket. Runs on the thread that calls Run() until Stop().
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CameraModel.h"
#include "ControlSocket.h"
#include "FaultPlan.h"
#include "GvcpConstants.h"
#include "MessageChannel.h"
#include "RequestHandler.h"
#include "RequestLog.h"
#include "StreamChannel.h"
#include "UdpSocket.h"

namespace camsim {

struct ServerOptions {
    std::uint32_t bindAddress = 0;  // host order
    std::uint32_t subnetMask = 0;   // 0: no subnet-directed broadcast socket
    std::uint16_t port = gvcp::kPort;
    bool listenBroadcast = true;
    std::string controlSocketPath;  // empty: no control socket
    std::uint32_t streamSeed = 1;   // the stream faults' random choices
};

class GvcpServer {
public:
    using Clock = std::chrono::steady_clock;

    GvcpServer(CameraModel& model, FaultPlan& faults, RequestLog& log, const ServerOptions& options);

    void Run();
    // Safe from any thread and from a signal handler.
    void Stop();
    // The descriptor whose readability ends Run(); a signal handler may write 8 bytes to it.
    int StopFd() const { return stop_.Get(); }
    std::uint16_t Port() const { return port_; }

    // Executes one control-socket line; answers "ok" or "error: ...".
    std::string ExecuteControlCommand(const std::string& line);

private:
    struct Outgoing {
        Peer to;
        std::vector<std::uint8_t> bytes;
        std::string label;  // the request it answers, for the log
    };

    void Serve(const Datagram& datagram, Clock::time_point now);
    void Dispatch(Outgoing outgoing, Clock::time_point when, bool duplicate);
    // Sends what is due; what cannot be sent is noted in the log.
    void SendDue(Clock::time_point now);
    void ExpireIdleControl(Clock::time_point now);
    int PollTimeoutMs(Clock::time_point now) const;
    std::int64_t SinceStart(Clock::time_point now) const;

    CameraModel& model_;
    FaultPlan& faults_;
    RequestLog& log_;
    RequestHandler handler_;
    Clock::time_point start_;
    UniqueFd unicast_;
    UniqueFd subnetBroadcast_;
    UniqueFd limitedBroadcast_;
    UniqueFd stop_;
    std::uint16_t port_ = 0;
    std::unique_ptr<ControlSocket> control_;
    std::unique_ptr<MessageChannel> messages_;
    std::unique_ptr<StreamChannel> stream_;
    std::multimap<Clock::time_point, Outgoing> scheduled_;
};

}  // namespace camsim
