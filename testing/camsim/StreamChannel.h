// The camera's stream channel: GVSP image blocks (leader, payload packets sized from SCPS,
// trailer) to the host the channel registers name (SCDA:SCP), from a socket of its own
// whose port SCSP reports. Frames leave at the set frame rate while the camera streams;
// the packets of a frame go out in batches, so that the server's poll loop keeps serving
// GVCP in between. Recent blocks are kept for PACKETRESEND; test packets are fired on
// request. Driven by the server's poll loop, like the message channel.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/uio.h>

#include "CameraModel.h"
#include "FrameSource.h"
#include "GvcpCodec.h"
#include "RequestLog.h"
#include "StreamFaults.h"
#include "UdpSocket.h"

namespace camsim {

class StreamChannel {
public:
    using Clock = std::chrono::steady_clock;

    StreamChannel(CameraModel& model, RequestLog& log, std::uint32_t bindAddress, Clock::time_point start,
                  std::uint32_t seed);
    ~StreamChannel();

    // The socket: the host may send to it (firewall traversal); that is read and dropped.
    int Fd() const { return socket_.Get(); }
    void OnReadable();

    // Control commands: the stream faults (StreamFaults.h), "frame-rate HZ" and "restart"
    // (block ids start again at 1 and the resend history is forgotten, as after a power
    // cycle). "restart mid-frame" restarts the same way once the next frame is half sent:
    // the rest of that frame never leaves, as when a camera's stream is reset while it
    // sends. "resend-status success|packet-resend" is the status resent packets carry
    // (GigE Vision 1.x cameras and many later ones send SUCCESS). "stream-frames N": no
    // block begins after the Nth since the camera (re)started, so that a grab knows every
    // frame the camera sent (0: no limit). nullopt when `words` is no stream command; else
    // empty when applied or why not. "stream-stats" is answered by Statistics().
    std::optional<std::string> Apply(const std::vector<std::string>& words, Clock::time_point now);
    static bool IsCommand(const std::string& word);
    // "blocks=<n> packets=<n> lost=<n> resent=<n> unavailable=<n> failed=<n>": counts since
    // the camera started.
    std::string Statistics() const;

    // Fires requested test packets, starts the frames that are due and sends the next
    // batch of the frame in progress. A silent camera (a lost one) sends nothing: the
    // frame in progress is cut off and no frame begins until it speaks again.
    void Tick(Clock::time_point now, bool silent = false);
    // When Tick has work next: now while a frame is in progress.
    std::optional<Clock::time_point> NextDue(Clock::time_point now) const;

    // Serves a PACKETRESEND; returns the detail for the request log.
    std::string Resend(const gvcp::PacketResendRequest& request);

private:
    struct Block;

    void BeginBlock(Clock::time_point now);
    bool FrameLimitReached() const { return frameLimit_ != 0 && blockCount_ >= frameLimit_; }
    std::optional<std::string> ApplyResendStatus(const std::vector<std::string>& words);
    std::optional<std::string> ApplyFrameLimit(const std::vector<std::string>& words);
    void Restart(Clock::time_point now);
    void SendBatch();
    void SendTestPackets(std::uint32_t count);
    void ApplyDoNotFragment(bool on);
    // Appends one packet of `block` to the batch being built.
    void AddPacket(const Block& block, std::uint32_t packetId, std::uint16_t status);
    // Sends the batch; a failure is noted once per block.
    void FlushBatch(std::uint64_t blockId, bool& failureNoted);
    std::shared_ptr<const Block> FindBlock(const gvcp::PacketResendRequest& request) const;
    std::uint64_t WireBlockId(std::uint64_t count, bool extendedIds) const;
    std::string Stamp(Clock::time_point now) const;

    CameraModel& model_;
    RequestLog& log_;
    UniqueFd socket_;
    Clock::time_point start_;
    std::unique_ptr<FrameSource> source_;
    StreamFaults faults_;
    double frameRate_;
    std::size_t historyLimit_;

    bool streaming_ = false;
    Clock::time_point nextFrameAt_{};
    std::uint64_t blockCount_ = 0;  // blocks begun since the camera (re)started
    std::uint64_t idsSkipped_ = 0;  // block ids never sent since then (stream-skip-ids)
    std::shared_ptr<Block> current_;
    std::uint32_t nextPacketId_ = 0;
    std::deque<std::shared_ptr<const Block>> history_;
    std::optional<bool> doNotFragment_;
    bool restartMidFrame_ = false;  // armed by "restart mid-frame"
    std::uint16_t resendStatus_;
    std::uint64_t frameLimit_ = 0;  // blocks begun since the (re)start; 0: none
    bool frameLimitNoted_ = false;

    // The batch under construction: headers and trailing payloads of its packets.
    struct Pending {
        std::size_t headerOffset;
        std::size_t headerSize;
        const std::uint8_t* payload;
        std::size_t payloadSize;
    };
    std::vector<std::uint8_t> headers_;
    std::vector<Pending> batch_;
    std::vector<iovec> parts_;
    std::vector<mmsghdr> messages_;

    struct Counters {
        std::uint64_t blocks = 0;
        std::uint64_t packets = 0;      // handed to the network
        std::uint64_t lost = 0;         // dropped by a stream fault
        std::uint64_t resent = 0;       // PACKET_RESEND packets
        std::uint64_t unavailable = 0;  // PACKET_UNAVAILABLE answers
        std::uint64_t failed = 0;       // refused by the network
    } counters_;
};

}  // namespace camsim
