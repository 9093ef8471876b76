// The camera's message channel: EVENT and EVENTDATA requests to the host the message
// channel registers name (MCDA:MCP), one in flight at a time, sent again after MCTT ms
// without an acknowledge, at most MCRC times more. Driven by the server's poll loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "CameraModel.h"
#include "RequestLog.h"
#include "UdpSocket.h"

namespace camsim {

class MessageChannel {
public:
    using Clock = std::chrono::steady_clock;

    // Tells the model the port its events leave from (MCSP).
    MessageChannel(CameraModel& model, RequestLog& log, std::uint32_t bindAddress, Clock::time_point start);

    int Fd() const { return socket_.Get(); }

    // Control commands: "event ID [HEX]", "eventdata ID HEX", "event-every MS ID" (0 ends
    // the schedule). nullopt when `words` is no message channel command; else empty when
    // applied or why not.
    std::optional<std::string> Apply(const std::vector<std::string>& words, Clock::time_point now);

    // Reads the acknowledges that arrived.
    void OnReadable(Clock::time_point now);
    // Sends what is due: the first try of a queued event, a retry, a scheduled event.
    void Tick(Clock::time_point now);
    std::optional<Clock::time_point> NextDue() const;

private:
    struct Message {
        std::uint16_t command;
        std::uint16_t eventId;
        std::vector<std::uint8_t> data;
    };
    struct InFlight {
        std::vector<std::uint8_t> bytes;
        std::uint16_t command;
        std::uint16_t requestId;
        Peer to;
        std::uint32_t triesLeft;  // retries still allowed
        Clock::time_point resendAt;
    };

    std::string Queue(Message message, Clock::time_point now);
    void SendNext(Clock::time_point now);
    void Transmit(InFlight& flight, Clock::time_point now, unsigned attempt);
    std::vector<std::uint8_t> Encode(const Message& message, std::uint16_t requestId, Clock::time_point now) const;
    std::string Stamp(Clock::time_point now) const;

    const CameraModel& model_;
    RequestLog& log_;
    UniqueFd socket_;
    Clock::time_point start_;
    std::uint16_t nextRequestId_ = 1;
    std::deque<Message> queue_;
    std::optional<InFlight> inFlight_;
    unsigned attempt_ = 0;
    std::chrono::milliseconds every_{0};
    std::uint16_t scheduledId_ = 0;
    Clock::time_point nextScheduled_{};
};

}  // namespace camsim
