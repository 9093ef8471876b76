/*
 * Runs one grab from start to finish. GrabSession::Setup finds the camera and local adapter, opens
 * a control channel, sets the stream id mode and packet size, opens a socket stream grabber with
 * its buffers attached, and then opens the camera's stream channel towards the grabber. Grab waits
 * on a pipe that the grabber signals, retrieves each finished buffer, counts it and queues it
 * again. It stops on the frame count, the duration or the frame time-out. Report prints the tally
 * and the grabber's counters as name: value lines, and RunGrab turns the tally into an exit
 * status.
 */
#include "GrabRun.h"

#include "StreamPattern.h"

#include "gx/ControlChannel.h"
#include "gx/GvcpProtocol.h"
#include "gx/GxLibrary.h"
#include "gx/PacketSizeDetection.h"
#include "gx/StreamGrabber.h"

#include <algorithm>
#include <arpa/inet.h>
#include <endian.h>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace gx_grab {
namespace {

constexpr uint32_t kGvspConfiguration = 0x0960;
// Bit 30 of the GVSP configuration register: ChooseIdMode sets or clears only this bit and keeps
// the others.
constexpr uint32_t kGvspConfigurationExtendedIds = 1u << 30;
constexpr uint32_t kHeartbeatTimeoutMs = 3000;
constexpr uint32_t kDetectionReceiveTimeoutMs = 500;
// Bytes set aside for each buffer's leader and, separately, for its trailer.
constexpr uint64_t kLeaderAndTrailerArea = 1024;
// Only the first ten incomplete block ids are kept for the report; later ones are counted but not
// listed.
constexpr unsigned kIncompleteFramesListed = 10;
// poll waits at most this long, so the loop checks the deadline, the frame time-out and the read
// heartbeat at least every 100 ms.
constexpr int kPollSliceMs = 100;
// The next four are used for the grabber when the matching options are 0; the resend limits cannot
// be set from the command line.
constexpr uint32_t kPacketTimeoutMs = 40;
constexpr uint32_t kFrameRetentionMs = 300;
constexpr uint32_t kMaximumResendRequests = 25;
constexpr uint32_t kResendRequestThresholdPercent = 100;
constexpr std::chrono::milliseconds kReadHeartbeatPeriod{500};

// The message carries the status as eight hex digits, so status 42 reads "... failed with status
// 0x0000002A".
struct SetupError : std::runtime_error {
    SetupError(const std::string& what, GxStatus status)
        : std::runtime_error(what + " failed with status 0x" + Hex(status)) {}
    explicit SetupError(const std::string& what) : std::runtime_error(what) {}
    static std::string Hex(GxStatus status) {
        char text[16];
        std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(status));
        return text;
    }
};

// Any status other than GX_S_OK throws, and RunGrab turns that into exit code 2.
void Check(GxStatus status, const std::string& what) {
    if (status != GX_S_OK)
        throw SetupError(what, status);
}

// The port is stored in network order; anything inet_pton rejects, such as a host name, throws.
sockaddr_in Ipv4(const std::string& text, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1)
        throw SetupError("not an IPv4 address: " + text);
    return address;
}

const sockaddr* AsSockaddr(const sockaddr_in& address) {
    return reinterpret_cast<const sockaddr*>(&address);
}

// The local address the system routes to the camera from, when none was given.
sockaddr_in AdapterFacing(const sockaddr_in& camera) {
    // Connecting a UDP socket sends nothing, but it makes the kernel pick the route and source
    // address, which getsockname then reads back.
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    socklen_t size = sizeof local;
    const bool found = probe >= 0 && ::connect(probe, AsSockaddr(camera), sizeof camera) == 0 &&
                       ::getsockname(probe, reinterpret_cast<sockaddr*>(&local), &size) == 0;
    if (probe >= 0)
        ::close(probe);
    if (!found)
        throw SetupError("no route to the camera");
    // Only the interface address is wanted, the same as an adapter given on the command line with
    // port 0.
    local.sin_port = 0;
    return local;
}

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Returns 0 when the clock cannot be read.
double ThreadCpuSeconds(clockid_t clock) {
    timespec now{};
    if (clock_gettime(clock, &now) != 0)
        return 0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// User plus system time of the whole process, so the grabber's own threads count as well.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Both objects are handed back through Release rather than deleted.
struct ChannelRelease {
    void operator()(Gx::ControlChannel* channel) const { channel->Release(); }
};
struct GrabberRelease {
    void operator()(Gx::StreamGrabber* grabber) const { grabber->Release(); }
};

// A non-blocking pipe whose two ends go to the grabber's RegisterEvent; the session polls only the
// read end. It cannot be copied, so each descriptor is closed once.
class Pipe {
public:
    Pipe() {
        if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0)
            throw SetupError(std::string("pipe2: ") + std::strerror(errno));
    }
    ~Pipe() {
        for (int fd : fds_)
            ::close(fd);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    const int* Fds() const { return fds_; }
    int ReadEnd() const { return fds_[0]; }

private:
    int fds_[2] = {-1, -1};
};

// Each retrieved buffer raises frames and exactly one of complete, incomplete or canceled;
// payloadErrors counts only complete frames whose size or pattern is wrong.
struct Tally {
    uint64_t frames = 0;
    uint64_t complete = 0;
    uint64_t incomplete = 0;
    uint64_t canceled = 0;
    uint64_t payloadErrors = 0;
    std::vector<uint64_t> incompleteBlocks;
};

class GrabSession {
public:
    explicit GrabSession(const GrabOptions& options) : options_(options) {}

    // Each step checks how far Setup got, so a Setup that threw still unwinds. The grabber is
    // closed before the buffers are detached and it is released. The camera's stream channel is
    // closed only after OpenStreamChannel opened it, and the control channel is closed last.
    ~GrabSession() {
        if (grabber_)
            grabber_->Close();
        for (Gx::StreamGrabber::AttachedBuffer* attached : attached_)
            attached->Detach();
        grabber_.reset();
        if (channel_) {
            if (streamOpen_)
                channel_->CloseStreamChannel(options_.channel);
            channel_->Close();
        }
    }

    // The order matters: OpenGrabber needs packetSize_, OpenStreamChannel needs the grabber's
    // local port, and the start writes (such as an acquisition start) come only once the camera
    // streams to it.
    void Setup() {
        device_ = Ipv4(options_.camera, GxImp::Gvcp::kPort);
        adapter_ = options_.adapter.empty() ? AdapterFacing(device_) : Ipv4(options_.adapter, 0);
        Check(GxInitLibrary(), "GxInitLibrary");
        Gx::ControlChannel* channel = nullptr;
        Check(GxOpenControlChannel(AsSockaddr(device_), AsSockaddr(adapter_), Gx::kAccessControl, kHeartbeatTimeoutMs,
                                   false, &channel),
              "opening the control channel");
        channel_.reset(channel);
        // A camera that answers late (a simulator on a busy machine) must not look lost.
        if (options_.gvcpTimeoutMs != 0)
            for (uint32_t id : {Gx::kPropertyReadRegTimeout, Gx::kPropertyWriteRegTimeout, Gx::kPropertyReadMemTimeout,
                                Gx::kPropertyWriteMemTimeout})
                Check(channel_->SetProperty(id, &options_.gvcpTimeoutMs, sizeof options_.gvcpTimeoutMs),
                      "setting the GVCP time-outs");
        ChooseIdMode();
        packetSize_ = ChoosePacketSize();
        OpenGrabber();
        OpenStreamChannel();
        for (const auto& [address, value] : options_.startWrites)
            WriteRegister(address, value);
    }

    // Every wait is at most kPollSliceMs, so the checks at the top of the loop run at least every
    // 100 ms.
    Tally Grab() {
        Tally tally;
        const auto start = std::chrono::steady_clock::now();
        const double processCpuBefore = ProcessCpuSeconds();
        clockid_t receiveClock{};
        uint64_t receiveThread = 0;
        // Both the thread id lookup and pthread_getcpuclockid must succeed; if either fails,
        // receive CPU time is reported as 0.
        const bool threadClock = grabber_->GetProperty(Gx::kPropertyReceiveThreadId, &receiveThread,
                                                       sizeof receiveThread, nullptr) == GX_S_OK &&
                                 pthread_getcpuclockid(static_cast<pthread_t>(receiveThread), &receiveClock) == 0;
        const double receiveCpuBefore = threadClock ? ThreadCpuSeconds(receiveClock) : 0;
        auto lastFrame = start;  // or the start, for the first frame's wait
        auto lastRead = start;
        const auto end = start + std::chrono::seconds(options_.durationS);
        // With a duration set, only the deadline or the frame time-out ends the loop; otherwise it
        // runs until options_.frames buffers were retrieved.
        while (options_.durationS != 0 || tally.frames < options_.frames) {
            const auto now = std::chrono::steady_clock::now();
            if (options_.durationS != 0 && now >= end)
                break;
            // With frameTimeoutMs 3000, no buffer for more than 3 s ends the loop. In frame-count
            // mode the tally then stays short, so RunGrab returns 1.
            if (now - lastFrame > std::chrono::milliseconds(options_.frameTimeoutMs)) {
                std::fprintf(stderr, "gx-grab: no frame within %u ms after %" PRIu64 " frames\n",
                             options_.frameTimeoutMs, tally.frames);
                break;
            }
            if (options_.readHeartbeat && now - lastRead > kReadHeartbeatPeriod) {
                ReadRegister(GxImp::Bootstrap::kControlChannelPrivilege);
                lastRead = now;
            }
            pollfd ready{pipe_->ReadEnd(), POLLIN, 0};
            if (::poll(&ready, 1, kPollSliceMs) <= 0)
                continue;
            // The pipe is readable exactly while a finished buffer waits: one per wake-up.
            void* context = nullptr;
            GxGrabResult result{};
            // A failed retrieve is skipped, and the next poll tries again.
            if (grabber_->RetrieveBuffer(&context, &result) != GX_S_OK)
                continue;
            // The context is the buffer's index, given to AttachBuffer in OpenGrabber.
            const auto index = reinterpret_cast<uintptr_t>(context);
            Count(result, index, tally);
            lastFrame = std::chrono::steady_clock::now();
            // The buffer is queued again only after Count has checked its payload. A failed queue
            // throws, which skips the stop writes.
            const GxStatus queued = attached_[index]->Queue();
            if (queued != GX_S_OK)
                throw SetupError("queueing a buffer again", queued);
        }
        // In frame mode the time ends at the last frame, so a closing time-out wait is left out.
        // For example, 100 frames in 2 s followed by a 3 s wait gives 2 s.
        elapsed_ = Seconds((options_.durationS != 0 ? std::chrono::steady_clock::now() : lastFrame) - start);
        receiveCpu_ = threadClock ? ThreadCpuSeconds(receiveClock) - receiveCpuBefore : 0;
        processCpu_ = ProcessCpuSeconds() - processCpuBefore;
        for (const auto& [address, value] : options_.stopWrites)
            WriteRegister(address, value);
        return tally;
    }

    // Packet and socket counters come from the grabber; a property that cannot be read prints as
    // 0.
    void Report(const Tally& tally) {
        std::printf("packet-size: %u\n", packetSize_);
        std::printf("frames: %" PRIu64 "\n", tally.frames);
        std::printf("complete: %" PRIu64 "\n", tally.complete);
        std::printf("incomplete: %" PRIu64 "\n", tally.incomplete);
        std::printf("canceled: %" PRIu64 "\n", tally.canceled);
        std::printf("payload-errors: %" PRIu64 "\n", tally.payloadErrors);
        for (const auto& [name, id] : {std::pair<const char*, uint32_t>{"resend-requests", Gx::kPropertyResendRequestCount},
                                       {"resend-packets", Gx::kPropertyResendPacketCount},
                                       {"total-packets", Gx::kPropertyTotalPacketCount},
                                       {"failed-packets", Gx::kPropertyFailedPacketCount},
                                       {"failed-buffers", Gx::kPropertyFailedBufferCount},
                                       {"buffer-underruns", Gx::kPropertyBufferUnderrunCount}}) {
            uint32_t value = 0;
            grabber_->GetProperty(id, &value, sizeof value, nullptr);
            std::printf("%s: %u\n", name, value);
            if (id == Gx::kPropertyTotalPacketCount)
                totalPackets_ = value;
        }
        uint32_t socketBuffer = 0;
        grabber_->GetProperty(Gx::kPropertySocketBufferSize, &socketBuffer, sizeof socketBuffer, nullptr);
        std::printf("socket-buffer-kib: %u\n", socketBuffer);
        // When no frame came, the divisor is 1, so per-frame CPU shows the whole CPU time rather
        // than dividing by zero.
        const double frames = tally.frames > 0 ? static_cast<double>(tally.frames) : 1;
        std::printf("seconds: %.3f\n", elapsed_);
        std::printf("frames-per-second: %.1f\n", elapsed_ > 0 ? static_cast<double>(tally.frames) / elapsed_ : 0);
        std::printf("packets-per-second: %.0f\n", elapsed_ > 0 ? totalPackets_ / elapsed_ : 0);
        std::printf("receive-thread-cpu-ms-per-frame: %.4f\n", receiveCpu_ * 1000 / frames);
        std::printf("process-cpu-ms-per-frame: %.4f\n", processCpu_ * 1000 / frames);
        if (!tally.incompleteBlocks.empty()) {
            std::printf("incomplete-blocks:");
            for (uint64_t block : tally.incompleteBlocks)
                std::printf(" %" PRIu64, block);
            std::printf("\n");
        }
    }

private:
    // A failed write throws with the address and value in the message.
    void WriteRegister(uint32_t address, uint32_t value) {
        char what[64];
        std::snprintf(what, sizeof what, "writing 0x%08X to register 0x%X", value, address);
        Check(channel_->WriteRegisters(&address, &value, 1), what);
    }

    uint32_t ReadRegister(uint32_t address) {
        uint32_t value = 0;
        char what[48];
        std::snprintf(what, sizeof what, "reading register 0x%X", address);
        Check(channel_->ReadRegisters(&address, &value, 1), what);
        return value;
    }

    // The id mode is set either way: a camera keeps what an earlier host chose.
    void ChooseIdMode() {
        uint32_t address = kGvspConfiguration;
        uint32_t configuration = 0;
        // When extended ids were asked for, a failed read is fatal; otherwise the register is
        // taken to be absent and left alone.
        const GxStatus read = channel_->ReadRegisters(&address, &configuration, 1);
        if (read != GX_S_OK) {
            if (options_.extendedIds)
                Check(read, "reading the GVSP configuration");
            return;  // a camera without extended ids
        }
        // For example, a configuration of 0x40000000 with extendedIds off becomes 0 and is
        // written; a value that is already right is not written again.
        const uint32_t wanted = options_.extendedIds ? configuration | kGvspConfigurationExtendedIds
                                                     : configuration & ~kGvspConfigurationExtendedIds;
        if (wanted != configuration)
            WriteRegister(kGvspConfiguration, wanted);
    }

    uint32_t ChoosePacketSize() {
        // Each stream channel's registers lie 0x40 apart, so channel 1's packet size register is
        // at kStreamChannelPacketSize + 0x40.
        const uint32_t packetSizeRegister = GxImp::kStreamChannelPacketSize + 0x40 * options_.channel;
        if (!options_.detectSizes.empty()) {
            uint16_t best = 0;
            Check(GxDetectPacketSize(channel_.get(), kDetectionReceiveTimeoutMs, options_.channel,
                                     static_cast<uint32_t>(options_.detectSizes.size()), options_.detectSizes.data(),
                                     AsSockaddr(adapter_), AsSockaddr(device_), &best),
                  "detecting the packet size");
        } else if (options_.packetSize != 0) {
            // Only the don't-fragment and pixel-endianness bits are kept; the size field is
            // replaced by the requested packet size.
            const uint32_t kept = ReadRegister(packetSizeRegister) &
                                  (GxImp::kPacketSizeDoNotFragment | GxImp::kPacketSizePixelEndianness);
            WriteRegister(packetSizeRegister, kept | options_.packetSize);
        }
        // What the camera will send, whatever was asked for.
        return ReadRegister(packetSizeRegister) & GxImp::kPacketSizeMask;
    }

    // Properties and the event pipe are set before Open, and the buffers are attached and queued
    // after it.
    void OpenGrabber() {
        const bool multicast = !options_.multicast.empty();
        // Without a multicast group, a null group is passed and the stream is unicast.
        const sockaddr_in group = multicast ? Ipv4(options_.multicast, 0) : sockaddr_in{};
        Gx::StreamGrabber* grabber = nullptr;
        Check(GxCreateStreamGrabber(Gx::kStreamGrabberTypeSocket, options_.channel, AsSockaddr(device_),
                                    AsSockaddr(adapter_), multicast ? AsSockaddr(group) : nullptr, &grabber),
              "creating the stream grabber");
        grabber_.reset(grabber);
        // The data stream module's settings, so that the tool sees what the producer sees.
        const uint32_t packetTimeoutMs = options_.packetTimeoutMs != 0 ? options_.packetTimeoutMs : kPacketTimeoutMs;
        const uint32_t frameRetentionMs =
            options_.frameRetentionMs != 0 ? options_.frameRetentionMs : kFrameRetentionMs;
        for (const auto& [id, value] : {std::pair<uint32_t, uint32_t>{Gx::kPropertyPacketTimeout, packetTimeoutMs},
                                        {Gx::kPropertyFrameRetention, frameRetentionMs},
                                        {Gx::kPropertyMaximumNumberResendRequests, kMaximumResendRequests},
                                        {Gx::kPropertyResendRequestThreshold, kResendRequestThresholdPercent}})
            Check(grabber_->SetProperty(id, &value, 4), "setting grabber property " + std::to_string(id));
        if (options_.socketBufferKib != 0)
            Check(grabber_->SetProperty(Gx::kPropertySocketBufferSize, &options_.socketBufferKib, 4),
                  "setting the socket buffer size");
        // The pipe must be registered before Open so that the first finished buffer already
        // signals it.
        pipe_ = std::make_unique<Pipe>();
        Check(grabber_->RegisterEvent(pipe_->Fds()), "registering the grab event");
        Check(grabber_->Open(options_.buffers, options_.payloadSize, static_cast<uint16_t>(packetSize_), 0,
                             options_.extendedIds ? 1 : 0),
              "opening the stream grabber");
        // buffers_ is sized once before any data pointer goes to the grabber, so no Buffer moves
        // afterwards. Each of its vectors is sized before it is attached.
        buffers_.resize(options_.buffers);
        for (uintptr_t i = 0; i < options_.buffers; ++i) {
            Buffer& buffer = buffers_[i];
            buffer.leader.resize(kLeaderAndTrailerArea);
            buffer.payload.resize(options_.payloadSize);
            buffer.trailer.resize(kLeaderAndTrailerArea);
            Gx::StreamGrabber::AttachedBuffer* attached = nullptr;
            Check(grabber_->AttachBuffer(buffer.leader.data(), buffer.leader.size(), buffer.payload.data(),
                                         buffer.payload.size(), buffer.trailer.data(), buffer.trailer.size(),
                                         reinterpret_cast<void*>(i), &attached),
                  "attaching a buffer");
            attached_.push_back(attached);
            Check(attached->Queue(), "queueing a buffer");
        }
    }

    // The camera is told to send to the grabber's port, at the adapter address or at the multicast
    // group.
    void OpenStreamChannel() {
        sockaddr_in destination{};
        Check(grabber_->GetLocalAddress(&destination), "reading the grabber's address");
        destination.sin_addr = options_.multicast.empty() ? adapter_.sin_addr : Ipv4(options_.multicast, 0).sin_addr;
        Check(channel_->OpenStreamChannel(options_.channel, AsSockaddr(destination)), "opening the stream channel");
        streamOpen_ = true;
        // As the data stream does: a traversal to the camera's stream source port, which
        // also tells the grabber the one port its packets may come from.
        uint8_t hasSourcePort = 0;
        if (channel_->GetProperty(Gx::kPropertyStreamSourcePortSupported, &hasSourcePort, 1) == GX_S_OK &&
            hasSourcePort) {
            // The low 16 bits of this channel's source port register, found at the same 0x40
            // stride as the packet size register.
            const uint32_t port = ReadRegister(GxImp::kStreamChannelSourcePort + 0x40 * options_.channel) & 0xFFFF;
            // The traversal is sent only when the grabber implements FirewallTraversalCallback and
            // the camera reports a port other than 0.
            auto* traversal = dynamic_cast<Gx::FirewallTraversalCallback*>(grabber_.get());
            if (port != 0 && traversal)
                Check(traversal->SendFirewallTraversalPacket(static_cast<uint16_t>(port)),
                      "sending the firewall traversal");
        }
    }

    // Canceled and incomplete buffers return early, so only complete frames are checked against
    // expectedPayload and the pattern.
    void Count(const GxGrabResult& result, uintptr_t index, Tally& tally) {
        ++tally.frames;
        if (result.status == GX_E_BUFFER_CANCELLED) {
            ++tally.canceled;
            return;
        }
        if (result.status != GX_S_OK) {
            ++tally.incomplete;
            if (tally.incompleteBlocks.size() < kIncompleteFramesListed)
                tally.incompleteBlocks.push_back(result.blockId);
            return;
        }
        ++tally.complete;
        // The pattern check reads at most the buffer's size, even if the result reports more
        // payload bytes.
        const bool sizeWrong = options_.expectedPayload != 0 && result.payloadBytes != options_.expectedPayload;
        const bool patternWrong = options_.pattern == Pattern::Camsim &&
                                  !HoldsCamsimPattern(result.blockId, buffers_[index].payload.data(),
                                                      std::min<uint64_t>(result.payloadBytes, options_.payloadSize));
        if (sizeWrong || patternWrong) {
            ++tally.payloadErrors;
            std::fprintf(stderr, "gx-grab: block %" PRIu64 " complete but %s\n", result.blockId,
                         sizeWrong ? "of the wrong size" : "not the simulator's pattern");
        }
    }

    // Word by word: the check must keep up with the stream.
    static bool HoldsCamsimPattern(uint64_t blockId, const uint8_t* data, size_t size) {
        size_t offset = 0;
        // Word n sits at byte offset 4n and is compared after little-endian conversion. A tail
        // shorter than a word is compared byte by byte: for 10 bytes, words 0 and 1 cover offsets
        // 0 to 7, and PatternByte checks offsets 8 and 9.
        for (uint64_t word = 0; offset + 4 <= size; ++word, offset += 4) {
            uint32_t value;
            std::memcpy(&value, data + offset, sizeof value);
            if (le32toh(value) != camsim::pattern::PatternWord(blockId, word))
                return false;
        }
        for (; offset < size; ++offset)
            if (data[offset] != camsim::pattern::PatternByte(blockId, offset))
                return false;
        return true;
    }

    struct Buffer {
        std::vector<uint8_t> leader;
        std::vector<uint8_t> payload;
        std::vector<uint8_t> trailer;
    };

    // Only a reference is held, so the options must outlive the session.
    const GrabOptions& options_;
    sockaddr_in device_{};
    sockaddr_in adapter_{};
    std::unique_ptr<Gx::ControlChannel, ChannelRelease> channel_;
    std::unique_ptr<Gx::StreamGrabber, GrabberRelease> grabber_;
    std::unique_ptr<Pipe> pipe_;
    std::vector<Buffer> buffers_;
    // The entries line up with buffers_ and with the index passed as each buffer's context.
    std::vector<Gx::StreamGrabber::AttachedBuffer*> attached_;
    uint32_t packetSize_ = 0;
    // Set once the camera's stream channel is open, so that the destructor closes it only then.
    bool streamOpen_ = false;
    double elapsed_ = 0;
    double receiveCpu_ = 0;
    double processCpu_ = 0;
    double totalPackets_ = 0;
};

}  // namespace

// Returns 2 on any exception. Otherwise it returns 0 when enough frames came, none was canceled
// and none had payload errors; incomplete frames are allowed only with allowIncomplete. For
// example, 100 of 100 frames with 2 incomplete gives 1.
int RunGrab(const GrabOptions& options) {
    try {
        GrabSession session(options);
        session.Setup();
        const Tally tally = session.Grab();
        session.Report(tally);
        // In duration mode one frame is enough; in frame mode exactly the requested count must
        // have been retrieved.
        const bool enough = options.durationS != 0 ? tally.frames > 0 : tally.frames == options.frames;
        const bool complete = enough && tally.payloadErrors == 0 && tally.canceled == 0 &&
                              (options.allowIncomplete || tally.incomplete == 0);
        return complete ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "gx-grab: %s\n", error.what());
        return 2;
    }
}

}  // namespace gx_grab
