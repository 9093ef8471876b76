// The simulated camera without its network: register space, memory, privilege and the
// behaviour of the bootstrap registers. Time comes in as an argument so tests control it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AddressSpace.h"
#include "CameraSettings.h"
#include "ControlPrivilege.h"
#include "Peer.h"

namespace camsim {

class CameraModel {
public:
    using Clock = std::chrono::steady_clock;

    CameraModel(CameraSettings settings, Clock::time_point start);
    CameraModel(const CameraModel&) = delete;
    CameraModel& operator=(const CameraModel&) = delete;

    // Called for every request before it is served: ends an expired privilege, then counts
    // the request as a sign of life of its sender.
    void BeginRequest(const Peer& from, Clock::time_point now);
    // The request of `from` being served is answered only at `answered` (a slow operation):
    // a primary's heartbeat time-out counts from then.
    void NoteAnswerDue(const Peer& from, Clock::time_point answered) { privilege_.NoteAnswerDue(from, answered); }
    // Ends an expired privilege without a request (the server calls it periodically).
    void ExpireIdleControl(Clock::time_point now);
    // Ends the privilege now, as the heartbeat time-out of a silent controller does; true
    // when someone held it.
    bool ExpireControl();

    std::uint16_t ReadRegister(const Peer& from, std::uint32_t address, std::uint32_t& value);
    std::uint16_t WriteRegister(const Peer& from, std::uint32_t address, std::uint32_t value);
    std::uint16_t ReadMemory(const Peer& from, std::uint32_t address, std::size_t count, std::vector<std::uint8_t>& out);
    std::uint16_t WriteMemory(const Peer& from, std::uint32_t address, const std::vector<std::uint8_t>& data);

    std::vector<std::uint8_t> DiscoveryAck(std::uint16_t ackId) const;

    bool Supports(std::uint32_t gvcpCapabilityBit) const { return (settings_.gvcpCapability & gvcpCapabilityBit) != 0; }
    bool PendingAckEnabled() const;
    // How long an access of [address, address + length) takes; zero for ordinary registers.
    std::chrono::milliseconds CompletionTime(std::uint32_t address, std::size_t length) const;
    void SetSlowRegister(std::uint32_t address, std::chrono::milliseconds time);
    // Accesses of `address` (those `access` names) are answered with `status` from now on,
    // in place of an earlier refusal of it (0 serves them again).
    void SetRefusedRegister(std::uint32_t address, std::uint16_t status, RefusedAccess access = RefusedAccess::Any);
    // Accesses of `address` are answered with a PENDING_ACK without its payload from now on
    // (`on` false serves them again).
    void SetShortPendingRegister(std::uint32_t address, bool on);
    // Whether an access of [address, address + length) is answered that way.
    bool AnswersShortPending(std::uint32_t address, std::size_t length) const;

    // Run-time changes from the control socket.
    void SetCompression(CompressionSettings compression);
    void SetGvcpCapability(std::uint32_t capability);
    // Sets the power-up configuration and the current one.
    void SetGvcpConfiguration(std::uint32_t configuration);
    void SetStrict(bool strict) { settings_.strict = strict; }
    bool Strict() const { return settings_.strict; }

    const ControlPrivilege& Privilege() const { return privilege_; }
    const CameraSettings& Settings() const { return settings_; }
    // The file behind the first URL register as served (zipped or plain) and its URL.
    const std::vector<std::uint8_t>& ServedDocument() const { return servedDocument_; }
    std::string FirstUrl() const;
    // A register's value as the camera holds it, without access checks.
    std::uint32_t Peek(std::uint32_t address) const;

    // Streaming. The stream channel reads the host's settings from the registers and
    // reports its source port (SCSP).
    void SetStreamSourcePort(std::uint16_t port) { streamSourcePort_ = port; }
    // The UDP port the message channel sends its events from (MCSP).
    void SetMessageSourcePort(std::uint16_t port) { messageSourcePort_ = port; }
    // Whether the camera streams now: the channel is open and, where the start rule asks
    // for it, the acquisition runs.
    bool Streaming() const;
    StreamStart StreamStartRule() const;
    bool ExtendedIds() const;
    // How many test packets the host asked for (SCPS writes with the fire bit) since the
    // last call.
    std::uint32_t TakeTestPacketRequests();
    // The camera's timestamp (ticks of the timestamp frequency) at `time`.
    std::uint64_t TimestampAt(Clock::time_point time) const;
    // The Nivra camera's shared state; nullptr for the generic camera.
    const NivraState* Nivra() const { return nivra_.get(); }

private:
    void InstallIdentity();
    void InstallCapabilities();
    void InstallControlRegisters();
    void InstallChannels();
    void InstallTimestamp();
    void InstallDocument();
    void InstallMakerRegisters();
    // What a controller set up for its session is not left to the next one.
    void ResetSessionState();
    std::uint32_t ConfigurableGvcpBits() const;
    // The status a refused register in [address, address + length) answers a read or a
    // write with; success when there is none.
    std::uint16_t RefusalOf(std::uint32_t address, std::size_t length, bool write) const;
    std::uint64_t TimestampTicks() const;

    CameraSettings settings_;
    AddressSpace space_;
    ControlPrivilege privilege_;
    Clock::time_point start_;
    Clock::time_point now_;
    std::uint64_t timestampLatched_ = 0;
    Clock::time_point timestampZero_;
    std::vector<std::uint8_t> servedDocument_;
    std::string firstUrl_;
    std::shared_ptr<NivraState> nivra_;
    std::uint16_t streamSourcePort_ = 0;
    std::uint16_t messageSourcePort_ = 0;
    std::uint32_t testPacketRequests_ = 0;
};

}  // namespace camsim
