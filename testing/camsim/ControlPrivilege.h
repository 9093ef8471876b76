// Who controls the camera. One primary application (address and port) holds control or
// exclusive access; others may still read (not under exclusive access) but not write.
// The primary loses its privilege when it stays silent longer than the heartbeat time-out
// after its last request, or after the camera's answer to it when that answer comes late:
// a controller sends nothing while its command is outstanding, so its silence then is no
// sign that it is gone.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "BootstrapRegisters.h"
#include "Peer.h"

namespace camsim {

class ControlPrivilege {
public:
    using Clock = std::chrono::steady_clock;

    // Applies a write of the CCP register; answers with a device status. The access bits
    // written (exclusive, control or both) read back as written.
    std::uint16_t WriteCcp(const Peer& who, std::uint32_t value, Clock::time_point now);
    std::uint32_t CcpValue() const;

    bool MayWrite(const Peer& who) const { return !primary_ || *primary_ == who; }
    bool MayRead(const Peer& who) const { return !Exclusive() || *primary_ == who; }
    std::optional<Peer> Primary() const { return primary_; }

    // Any request of the primary restarts its heartbeat.
    void NoteActivity(const Peer& who, Clock::time_point now);
    // The primary's request is answered only at `answered` (a slow operation): its
    // heartbeat time-out starts then, whatever it sends before.
    void NoteAnswerDue(const Peer& who, Clock::time_point answered);
    // Releases the privilege of a primary silent for longer than `timeout`; true when it did.
    bool ExpireIfSilent(Clock::time_point now, std::chrono::milliseconds timeout);
    // Releases the privilege whoever holds it; true when someone did.
    bool Release();

private:
    bool Exclusive() const { return primary_ && (access_ & bootstrap::kCcpExclusive) != 0; }

    std::optional<Peer> primary_;
    std::uint32_t access_ = 0;  // the CCP access bits while a primary holds them
    // The primary's last request, or the end of the answer the camera still owes it.
    Clock::time_point lastActivity_{};
};

}  // namespace camsim
