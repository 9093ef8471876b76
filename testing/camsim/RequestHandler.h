// Serves one GVCP request against the camera model and says what to send back and when.
// Knows the protocol rules (concatenation, PENDING_ACK, busy), not the network.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CameraModel.h"
#include "GvcpCodec.h"

namespace camsim {

struct Reply {
    std::uint16_t command = 0;
    std::uint16_t requestId = 0;
    std::string detail;        // addresses and values, for the request log
    std::uint16_t status = 0;  // the status of the acknowledge
    // Empty when the request wants no acknowledge (or none can be made).
    std::vector<std::uint8_t> ack;
    // Non-zero for a slow operation: the acknowledge goes out only after this time, and a
    // PENDING_ACK goes out at once when `pendingAck` is not empty.
    std::chrono::milliseconds completionTime{0};
    std::vector<std::uint8_t> pendingAck;
};

class RequestHandler {
public:
    using Clock = std::chrono::steady_clock;

    explicit RequestHandler(CameraModel& model) : model_(model) {}

    // nullopt for datagrams that are no GVCP command at all: they are dropped silently.
    std::optional<Reply> Handle(const Peer& from, const std::uint8_t* data, std::size_t size, Clock::time_point now);

    // An acknowledge with `status` and no effect, for requests answered by fault injection.
    static std::vector<std::uint8_t> StatusOnlyAck(const gvcp::CommandHeader& header, std::uint16_t status);

private:
    Reply Serve(const Peer& from, const gvcp::Command& command);
    void ServeReadReg(const Peer& from, const gvcp::Command& command, Reply& reply);
    void ServeWriteReg(const Peer& from, const gvcp::Command& command, Reply& reply);
    void ServeReadMem(const Peer& from, const gvcp::Command& command, Reply& reply);
    void ServeWriteMem(const Peer& from, const gvcp::Command& command, Reply& reply);
    bool IsBusyFor(const Peer& from, const gvcp::Command& command, Clock::time_point now) const;

    CameraModel& model_;
    // The slow operation in progress, during which other writes are answered BUSY.
    Clock::time_point busyUntil_{};
    Peer busyOwner_{};
    std::uint16_t busyRequestId_ = 0;
};

}  // namespace camsim
