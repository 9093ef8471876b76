/*
 * Sends a simulated camera's GVSP stream. Tick, called from a poll loop, starts a block when its
 * frame period is due, renders it through the frame source, encodes its leader and trailer, and
 * sends its packets in batches of at most kBatchPackets through sendmmsg. Each block is shared
 * between current_, while packets remain, and a bounded history_ that Resend searches to serve
 * PACKETRESEND. Packet headers of a batch accumulate in headers_ and batch_, which every caller
 * flushes before it returns, so both are empty between calls. StreamFaults decides per block and
 * per packet what is dropped, reordered or skipped, and counters_ gathers what Statistics reports.
 */
#include "StreamChannel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "BootstrapRegisters.h"
#include "GvspConstants.h"
#include "GvspEncoder.h"

namespace camsim {
namespace {

using namespace bootstrap;

// Packets handed to the kernel in one call; between batches the server serves GVCP.
constexpr std::size_t kBatchPackets = 64;
// A frame of 1.2 MB at 1500-byte packets is 850 datagrams; the send buffer holds many.
constexpr int kSendBufferBytes = 4 << 20;

// Register base of stream channel 0, the only channel served; the destination, port and
// packet-size registers are read at offsets from it.
constexpr std::uint32_t kChannel = kStreamChannelBase;
// While silent, NextDue reports this much later than the last Tick rather than a time already
// past.
constexpr std::chrono::milliseconds kSilentRecheck{20};

// Peer holds address and port in host order; the socket API wants network order.
sockaddr_in ToSockaddr(const Peer& peer) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(peer.address);
    address.sin_port = htons(peer.port);
    return address;
}

// Accepts only a whole number text from 0 to 100000; "25x" fails the used-length check, and NaN
// fails the range test because NaN compares false.
bool ParseRate(const std::string& text, double& rate) {
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        if (used != text.size() || !(value >= 0.0 && value <= 100000.0)) return false;
        rate = value;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Base 0 lets stoull take "0x10" as hex and "010" as octal; a leading '-' is refused because
// stoull would wrap a negative into a huge count.
bool ParseBlockCount(const std::string& text, std::uint64_t& count) {
    try {
        std::size_t used = 0;
        if (text.empty() || text[0] == '-') return false;
        count = std::stoull(text, &used, 0);
        return used == text.size();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// A block owns everything needed to send or resend any of its packets: ids 0 (leader), 1 to
// payloadPackets (payload slices) and TrailerId().
struct StreamChannel::Block {
    std::uint64_t count = 0;   // 1, 2, 3... since the camera (re)started
    std::uint64_t wireId = 0;  // the block id on the wire
    bool extendedIds = false;
    FrameImage image;
    std::vector<std::uint8_t> leader;
    std::vector<std::uint8_t> trailer;
    std::uint32_t payloadPerPacket = 0;
    std::uint32_t payloadPackets = 0;
    BlockFaults faults;
    // Mutable because history_ holds blocks as const, and FlushBatch still has to set it.
    mutable bool failureNoted = false;  // one note per block in the log

    // With no payload, payloadPackets is 0 and the trailer is packet 1.
    std::uint32_t TrailerId() const { return payloadPackets + 1; }
};

StreamChannel::StreamChannel(CameraModel& model, RequestLog& log, std::uint32_t bindAddress, Clock::time_point start,
                             std::uint32_t seed)
    : model_(model),
      log_(log),
      socket_(OpenUdpSocket(Peer{bindAddress, 0}, BindOptions{false, false})),
      start_(start),
      source_(MakeFrameSource(model)),
      faults_(seed),
      frameRate_(model.Settings().stream.frameRate),
      historyLimit_(model.Settings().stream.resendHistory),
      resendStatus_(gvsp::status::kPacketResend) {
    // Root may exceed the system's limit; anyone else gets what the system allows.
    if (setsockopt(socket_.Get(), SOL_SOCKET, SO_SNDBUFFORCE, &kSendBufferBytes, sizeof kSendBufferBytes) != 0) {
        // Failure of this fallback too is not checked: the socket keeps its default buffer.
        setsockopt(socket_.Get(), SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
    }
    // A multicast destination leaves through the camera's own interface, with or without
    // a route for the group.
    if (bindAddress != 0) {
        // IP_MULTICAST_IF takes the interface address in network order.
        in_addr local{};
        local.s_addr = htonl(bindAddress);
        // With bindAddress 0 the kernel chooses the interface for multicast.
        setsockopt(socket_.Get(), IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local);
    }
    // The socket was bound to port 0, so the kernel chose the port; the model reports it as the
    // stream source port.
    model_.SetStreamSourcePort(LocalAddress(socket_).port);
}

StreamChannel::~StreamChannel() = default;

std::string StreamChannel::Stamp(Clock::time_point now) const {
    // Milliseconds since start_, in the same "t=" form as RequestRecord lines.
    return "t=" + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count());
}

// Drains every datagram the host sent, without blocking, until recv fails (nothing left); a
// datagram longer than scratch is cut, as UDP does, and all of it is thrown away.
void StreamChannel::OnReadable() {
    std::uint8_t scratch[64];
    while (::recv(socket_.Get(), scratch, sizeof scratch, MSG_DONTWAIT) >= 0) {
    }
}

bool StreamChannel::IsCommand(const std::string& word) {
    return StreamFaults::IsCommand(word) || word == "frame-rate" || word == "restart" || word == "stream-stats" ||
           word == "resend-status" || word == "stream-frames";
}

std::string StreamChannel::Statistics() const {
    return "blocks=" + std::to_string(counters_.blocks) + " packets=" + std::to_string(counters_.packets) +
           " lost=" + std::to_string(counters_.lost) + " resent=" + std::to_string(counters_.resent) +
           " unavailable=" + std::to_string(counters_.unavailable) + " failed=" + std::to_string(counters_.failed);
}

// A word that is no stream command yields nullopt so that the caller can try other handlers; an
// empty string means applied, any other text is a usage message.
std::optional<std::string> StreamChannel::Apply(const std::vector<std::string>& words, Clock::time_point now) {
    if (words.empty() || !IsCommand(words[0])) return std::nullopt;
    if (words[0] == "frame-rate") {
        double rate = 0;
        if (words.size() != 2 || !ParseRate(words[1], rate)) return std::string("usage: frame-rate HZ (0: flat out)");
        frameRate_ = rate;
        // The new rate takes effect at once: the next block is due now, not at a time computed
        // from the old period.
        nextFrameAt_ = now;
        return std::string();
    }
    if (words[0] == "restart") {
        if (words.size() == 2 && words[1] == "mid-frame") {
            // Only arms the restart; SendBatch carries it out once the next frame is half sent.
            restartMidFrame_ = true;
            return std::string();
        }
        if (words.size() != 1) return std::string("usage: restart [mid-frame]");
        restartMidFrame_ = false;
        Restart(now);
        nextFrameAt_ = now;
        return std::string();
    }
    if (words[0] == "resend-status") return ApplyResendStatus(words);
    if (words[0] == "stream-frames") return ApplyFrameLimit(words);
    return faults_.Apply(words);
}

// The status chosen here is carried only by packets that Resend sends again.
std::optional<std::string> StreamChannel::ApplyResendStatus(const std::vector<std::string>& words) {
    if (words.size() == 2 && words[1] == "success") {
        resendStatus_ = gvsp::status::kSuccess;
    } else if (words.size() == 2 && words[1] == "packet-resend") {
        resendStatus_ = gvsp::status::kPacketResend;
    } else {
        return std::string("usage: resend-status success|packet-resend");
    }
    return std::string();
}

std::optional<std::string> StreamChannel::ApplyFrameLimit(const std::vector<std::string>& words) {
    std::uint64_t limit = 0;
    if (words.size() != 2 || !ParseBlockCount(words[1], limit)) return std::string("usage: stream-frames N (0: no limit)");
    // Clearing frameLimitNoted_ lets Tick log the pause again when the new limit is reached.
    frameLimit_ = limit;
    frameLimitNoted_ = false;
    return std::string();
}

// Forgets block numbering and history as after a power cycle; counters_, the fault settings and
// the frame rate stay as they were.
void StreamChannel::Restart(Clock::time_point now) {
    if (current_) {
        log_.Note(Stamp(now) + " stream restarted in block " + std::to_string(current_->wireId) + " before packet " +
                  std::to_string(nextPacketId_));
    }
    // blockCount_ restarts at 0 and idsSkipped_ at 0, so the next block is wire id 1 again.
    blockCount_ = 0;
    idsSkipped_ = 0;
    frameLimitNoted_ = false;
    history_.clear();
    // Dropping current_ abandons the rest of the block in progress; no trailer follows.
    current_.reset();
}

// Trace with standard ids: count 1 gives 1, count kMaxStandardBlockId gives kMaxStandardBlockId,
// and the next count wraps to 1.
std::uint64_t StreamChannel::WireBlockId(std::uint64_t count, bool extendedIds) const {
    if (extendedIds) return count;
    // Standard block ids skip 0: after 0xFFFF comes 1.
    return (count - 1) % gvsp::kMaxStandardBlockId + 1;
}

std::optional<StreamChannel::Clock::time_point> StreamChannel::NextDue(Clock::time_point now) const {
    // A frame in progress wants the next batch at once; the poll loop serves GVCP in between.
    if (current_) return now;
    if (streaming_ && !FrameLimitReached()) return nextFrameAt_;
    return std::nullopt;
}

// Order matters: test packets go first, then the streaming state is read from the model, then a
// due block may begin, then one batch of the current block is sent.
void StreamChannel::Tick(Clock::time_point now, bool silent) {
    if (silent) {
        // Test packet requests are taken and discarded, so they do not fire once the camera speaks
        // again.
        model_.TakeTestPacketRequests();
        current_.reset();
        // Looks again now and then, without spinning.
        nextFrameAt_ = now + kSilentRecheck;
        return;
    }
    if (const std::uint32_t requests = model_.TakeTestPacketRequests()) SendTestPackets(requests);
    const bool streaming = model_.Streaming();
    if (!streaming) {
        // Logs only on the change from streaming to stopped, not on each idle Tick.
        if (streaming_) log_.Note(Stamp(now) + " stream stopped after block " + std::to_string(blockCount_));
        streaming_ = false;
        current_.reset();
        return;
    }
    if (!streaming_) {
        streaming_ = true;
        // The first block after the start is due at once.
        nextFrameAt_ = now;
        const Peer to{model_.Peek(kChannel + kStreamChannelDestinationOffset),
                      static_cast<std::uint16_t>(model_.Peek(kChannel + kStreamChannelPortOffset))};
        log_.Note(Stamp(now) + " stream to " + FormatPeer(to) + " started");
    }
    // The limit is checked only between blocks, so a block in progress always finishes.
    if (!current_ && FrameLimitReached()) {
        if (!frameLimitNoted_) {
            frameLimitNoted_ = true;
            log_.Note(Stamp(now) + " stream paused after block " + std::to_string(blockCount_) + ": its frame limit");
        }
    } else if (!current_ && now >= nextFrameAt_) {
        BeginBlock(now);
    }
    if (current_) SendBatch();
}

void StreamChannel::BeginBlock(Clock::time_point now) {
    // A rate of 0 sends blocks back to back: each is due as soon as the last is sent.
    if (frameRate_ > 0.0) {
        // E.g. 25 Hz gives a 40 ms period; a block that begins 20 ms or more after it was due is
        // logged as late.
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / frameRate_));
        // A camera simulated on a busy machine falls behind its frame rate: a pause that a
        // real camera at this rate never makes, and that checks of the host must know of.
        const auto late = now - nextFrameAt_;
        // The first block since a (re)start is never reported as late.
        if (blockCount_ > 0 && late >= period / 2)
            log_.Note(Stamp(now) + " camera block " + std::to_string(blockCount_ + 1) + " began " +
                      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(late).count()) +
                      " ms late: the camera fell behind its frame rate");
        // Advancing from the scheduled time, not from now, keeps the average rate when a block
        // starts a little late.
        nextFrameAt_ += period;
        // A camera that fell behind sends its next frame at once, but never a burst of them.
        if (nextFrameAt_ < now) nextFrameAt_ = now;
    } else {
        nextFrameAt_ = now;
    }
    auto block = std::make_shared<Block>();
    // count runs 1, 2, 3... since the (re)start; fault periods and the frame limit use it, not the
    // wire id.
    block->count = ++blockCount_;
    block->extendedIds = model_.ExtendedIds();
    // idsSkipped_ shifts the wire id. E.g. with 2 ids skipped after every third block, block 3 is
    // id 3 and block 4 is id 6; ids 4 and 5 never appear.
    block->wireId = WireBlockId(block->count + idsSkipped_, block->extendedIds);
    block->image = source_->Render(model_, block->wireId);
    // The mask drops the flag bits of the packet-size register, such as do-not-fragment.
    const std::uint32_t packetSize = model_.Peek(kChannel + kStreamChannelPacketSizeOffset) & gvsp::kPacketSizeMask;
    // Each payload packet carries the packet size less IP/UDP and GVSP headers; extended ids make
    // the GVSP header larger and the payload share smaller.
    block->payloadPerPacket =
        packetSize - static_cast<std::uint32_t>(gvsp::kIpUdpHeaderSize + gvsp::HeaderSize(block->extendedIds));
    const std::size_t payloadSize = block->image.payload ? block->image.payload->size() : 0;
    // Rounded up: e.g. 2500 bytes at 1000 per packet give 3 payload packets, ids 1 to 3, and
    // trailer id 4.
    block->payloadPackets =
        static_cast<std::uint32_t>((payloadSize + block->payloadPerPacket - 1) / block->payloadPerPacket);

    ByteWriter leader;
    gvsp::ImageLeader fields;
    fields.payloadType = block->image.payloadType;
    // The leader's timestamp is the camera's clock when the block begins, not when its packets
    // leave.
    fields.timestamp = model_.TimestampAt(now);
    fields.pixelFormat = block->image.pixelFormat;
    fields.width = block->image.width;
    fields.height = block->image.height;
    fields.offsetX = block->image.offsetX;
    fields.offsetY = block->image.offsetY;
    gvsp::EncodeImageLeader(leader, fields);
    block->leader = leader.Take();
    ByteWriter trailer;
    gvsp::EncodeImageTrailer(trailer, block->image.payloadType, block->image.height);
    block->trailer = trailer.Take();
    // Faults are chosen once per block from its count, so every batch of the block follows the
    // same plan.
    block->faults = faults_.ForBlock(block->count, block->payloadPackets);
    // Ids a camera skips are never sent at all; the history never holds them.
    idsSkipped_ += faults_.IdsSkippedAfter(block->count);

    // current_ and history_ share the block: it survives in history_ after it is sent, and
    // current_ keeps it alive even if history_ drops it.
    current_ = block;
    nextPacketId_ = 0;
    ++counters_.blocks;
    history_.push_back(block);
    while (history_.size() > historyLimit_) history_.pop_front();
}

void StreamChannel::AddPacket(const Block& block, std::uint32_t packetId, std::uint16_t status) {
    gvsp::PacketHeader header;
    header.status = status;
    header.blockId = block.wireId;
    header.packetId = packetId;
    header.extendedIds = block.extendedIds;
    const std::uint8_t* payload = nullptr;
    std::size_t payloadSize = 0;
    if (packetId == 0) {
        header.format = gvsp::kFormatLeader;
        payload = block.leader.data();
        payloadSize = block.leader.size();
    } else if (packetId == block.TrailerId()) {
        header.format = gvsp::kFormatTrailer;
        payload = block.trailer.data();
        payloadSize = block.trailer.size();
    } else {
        header.format = gvsp::kFormatPayload;
        // Payload packet n holds bytes from (n - 1) * payloadPerPacket; the last packet holds only
        // what remains.
        const std::size_t offset = std::size_t{packetId - 1} * block.payloadPerPacket;
        const std::vector<std::uint8_t>& data = *block.image.payload;
        payload = data.data() + offset;
        payloadSize = std::min<std::size_t>(block.payloadPerPacket, data.size() - offset);
    }
    // The header's offset, not a pointer, is kept: headers_ may reallocate as more headers are
    // appended.
    const std::size_t offset = headers_.size();
    ByteWriter writer(std::move(headers_));
    gvsp::EncodeHeader(writer, header);
    headers_ = writer.Take();
    // The payload pointer refers into the block, which current_ or history_ keeps alive until the
    // batch is flushed.
    batch_.push_back(Pending{offset, headers_.size() - offset, payload, payloadSize});
}

void StreamChannel::ApplyDoNotFragment(bool on) {
    // doNotFragment_ starts empty, so the first call always sets the socket option; it is recorded
    // only on success, so a failed setsockopt is tried again next time.
    if (doNotFragment_ == on) return;
    const int discovery = on ? IP_PMTUDISC_DO : IP_PMTUDISC_DONT;
    if (setsockopt(socket_.Get(), IPPROTO_IP, IP_MTU_DISCOVER, &discovery, sizeof discovery) == 0) doNotFragment_ = on;
}

void StreamChannel::FlushBatch(std::uint64_t blockId, bool& failureNoted) {
    // The destination and the do-not-fragment flag are read at each flush, so a register change
    // takes effect in the middle of a block.
    const Peer to{model_.Peek(kChannel + kStreamChannelDestinationOffset),
                  static_cast<std::uint16_t>(model_.Peek(kChannel + kStreamChannelPortOffset))};
    ApplyDoNotFragment((model_.Peek(kChannel + kStreamChannelPacketSizeOffset) & gvsp::kPacketSizeDoNotFragment) != 0);
    sockaddr_in address = ToSockaddr(to);
    // The iovecs and messages are built only now, when headers_ and parts_ no longer grow, so
    // their pointers stay valid during sendmmsg.
    parts_.resize(batch_.size() * 2);
    messages_.resize(batch_.size());
    for (std::size_t i = 0; i < batch_.size(); ++i) {
        parts_[2 * i] = iovec{headers_.data() + batch_[i].headerOffset, batch_[i].headerSize};
        parts_[2 * i + 1] = iovec{const_cast<std::uint8_t*>(batch_[i].payload), batch_[i].payloadSize};
        messages_[i] = mmsghdr{};
        messages_[i].msg_hdr.msg_name = &address;
        messages_[i].msg_hdr.msg_namelen = sizeof address;
        messages_[i].msg_hdr.msg_iov = &parts_[2 * i];
        // An unavailable answer has no payload and is sent as its header alone.
        messages_[i].msg_hdr.msg_iovlen = batch_[i].payloadSize == 0 ? 1 : 2;
    }
    std::size_t sent = 0;
    while (sent < messages_.size()) {
        // sendmmsg may send only some messages; the loop resumes after the last one sent.
        const int count =
            ::sendmmsg(socket_.Get(), messages_.data() + sent, static_cast<unsigned>(messages_.size() - sent), 0);
        if (count > 0) {
            sent += static_cast<std::size_t>(count);
            counters_.packets += static_cast<std::uint64_t>(count);
            continue;
        }
        // A signal interrupted the call before anything was sent; it is simply tried again.
        if (errno == EINTR) continue;
        ++counters_.failed;
        // The datagram that failed is lost (too large for the link, no route): the host
        // sees it missing, as on a real network.
        if (!failureNoted) {
            failureNoted = true;
            log_.Note(Stamp(Clock::now()) + " stream block " + std::to_string(blockId) + " to " + FormatPeer(to) +
                      ": a packet was not sent: " + std::strerror(errno));
        }
        // On failure sendmmsg returned -1 for the first unsent message; stepping past it goes on
        // with the rest of the batch.
        ++sent;
    }
    // Both are cleared so that the next batch starts with headers_ at offset 0.
    batch_.clear();
    headers_.clear();
}

void StreamChannel::SendBatch() {
    const Block& block = *current_;
    const std::uint32_t trailerId = block.TrailerId();
    // A restart mid-frame cuts the frame after half its packets, leader included.
    const std::uint32_t lastPacketId = restartMidFrame_ ? trailerId / 2 : trailerId;
    while (batch_.size() < kBatchPackets && nextPacketId_ <= lastPacketId) {
        const std::uint32_t packetId = nextPacketId_++;
        // A lost packet still advances nextPacketId_, so the host sees a gap, and Resend can still
        // serve the packet later.
        if (block.faults.Loses(packetId, trailerId) || faults_.LoseAtRandom()) {
            ++counters_.lost;
            continue;
        }
        AddPacket(block, packetId, gvsp::status::kSuccess);
    }
    // Swaps a neighbouring pair and skips past it, so a packet moves at most one place.
    for (std::size_t i = 0; i + 1 < batch_.size(); ++i) {
        if (faults_.ReorderAtRandom()) {
            std::swap(batch_[i], batch_[i + 1]);
            ++i;
        }
    }
    if (!batch_.empty()) FlushBatch(block.wireId, block.failureNoted);
    // Once the trailer id has been passed, the block is done and the next Tick may begin another.
    if (nextPacketId_ > trailerId) {
        current_.reset();
    } else if (restartMidFrame_ && nextPacketId_ > lastPacketId) {
        // The next frame starts at its usual time, as block 1.
        restartMidFrame_ = false;
        Restart(Clock::now());
    }
}

std::shared_ptr<const StreamChannel::Block> StreamChannel::FindBlock(const gvcp::PacketResendRequest& request) const {
    for (auto it = history_.rbegin(); it != history_.rend(); ++it) {
        // Newest first, so after wrapping or a restart the most recent block with that id is
        // found; the id width must match the request as well.
        if ((*it)->extendedIds == request.extendedIds && (*it)->wireId == request.blockId) return *it;
    }
    return nullptr;
}

std::string StreamChannel::Resend(const gvcp::PacketResendRequest& request) {
    // E.g. "channel=0 block=7 packets=3..5", to which the outcome is appended.
    std::string detail = "channel=" + std::to_string(request.channel) + " block=" + std::to_string(request.blockId) +
                         " packets=" + std::to_string(request.firstPacketId) + ".." +
                         std::to_string(request.lastPacketId);
    if (request.channel != 0) return detail + " unknown channel";
    // A port or destination of 0 means the host has closed the channel; nothing is sent.
    if (model_.Peek(kChannel + kStreamChannelPortOffset) == 0 || model_.Peek(kChannel + kStreamChannelDestinationOffset) == 0) {
        return detail + " channel closed";
    }
    const std::shared_ptr<const Block> block = FindBlock(request);
    // Packets not sent yet are sent in their turn.
    std::uint32_t last = 0;
    if (block) {
        // A request past the trailer is cut at the trailer.
        last = std::min(request.lastPacketId, block->TrailerId());
        // In the block being sent, only packets already sent are resent; the rest leave in their
        // turn.
        if (block == current_) last = std::min(last, nextPacketId_ == 0 ? 0 : nextPacketId_ - 1);
    }
    // Unavailable when the block is not in history, the first requested packet is past its
    // trailer, or the block has begun but not one packet has left.
    if (!block || request.firstPacketId > block->TrailerId() || (block == current_ && nextPacketId_ == 0)) {
        // The block is gone: one packet tells the host not to wait for it.
        gvsp::PacketHeader header;
        header.status = gvsp::status::kPacketUnavailable;
        header.blockId = request.blockId;
        // Only packet 0 is the leader; any other requested id is answered in payload format.
        header.format = request.firstPacketId == 0 ? gvsp::kFormatLeader : gvsp::kFormatPayload;
        header.packetId = request.firstPacketId;
        header.extendedIds = request.extendedIds;
        ByteWriter writer(std::move(headers_));
        gvsp::EncodeHeader(writer, header);
        headers_ = writer.Take();
        // headers_ is empty here, since every batch is flushed before its caller returns, so the
        // header sits at offset 0.
        batch_.push_back(Pending{0, headers_.size(), nullptr, 0});
        // A local flag: a failure while answering an unknown block is logged every time.
        bool failureNoted = false;
        FlushBatch(request.blockId, failureNoted);
        ++counters_.unavailable;
        return detail + " unavailable";
    }
    std::uint32_t resent = 0;
    // When first exceeds last, e.g. for packets of the current block not sent yet, nothing is sent
    // and resent stays 0.
    for (std::uint32_t packetId = request.firstPacketId; packetId <= last; ++packetId) {
        AddPacket(*block, packetId, resendStatus_);
        ++resent;
        // Large requests go out in batches of kBatchPackets, like the stream itself.
        if (batch_.size() == kBatchPackets) FlushBatch(block->wireId, block->failureNoted);
        if (packetId == last) break;  // `last` may be the largest id
    }
    if (!batch_.empty()) FlushBatch(block->wireId, block->failureNoted);
    // Counts packets handed to a batch, including any the network later refused.
    counters_.resent += resent;
    return detail + " resent=" + std::to_string(resent);
}

void StreamChannel::SendTestPackets(std::uint32_t count) {
    const Peer to{model_.Peek(kChannel + kStreamChannelDestinationOffset),
                  static_cast<std::uint16_t>(model_.Peek(kChannel + kStreamChannelPortOffset))};
    // The raw register value keeps its flag bits for the do-not-fragment test; only the masked
    // part is the size.
    const std::uint32_t packetSize = model_.Peek(kChannel + kStreamChannelPacketSizeOffset);
    const std::string what = "test packet of " + std::to_string(packetSize & gvsp::kPacketSizeMask) + " bytes to " +
                             FormatPeer(to);
    // An address or port of 0 means the host has not opened the channel.
    if (to.address == 0 || to.port == 0) {
        log_.Note(Stamp(Clock::now()) + " " + what + " not sent: the stream channel is not open");
        return;
    }
    ApplyDoNotFragment((packetSize & gvsp::kPacketSizeDoNotFragment) != 0);
    const std::vector<std::uint8_t> bytes = gvsp::EncodeTestPacket(packetSize & gvsp::kPacketSizeMask);
    const sockaddr_in address = ToSockaddr(to);
    // Each of the `count` requested packets is sent and logged on its own, with its own error if
    // it failed.
    for (std::uint32_t i = 0; i < count; ++i) {
        const ssize_t sent = ::sendto(socket_.Get(), bytes.data(), bytes.size(), 0,
                                      reinterpret_cast<const sockaddr*>(&address), sizeof address);
        log_.Note(Stamp(Clock::now()) + " " + what + (sent < 0 ? std::string(" not sent: ") + std::strerror(errno) : " sent"));
    }
}

}  // namespace camsim
