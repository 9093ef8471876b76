// What an open stream costs while its camera sends nothing: socket stream grabbers on
// loopback, one per packet time-out, opened with queued buffers at the same time and left
// alone for the same seconds. Prints each receive thread's CPU time as a share of one core
// and its wake-ups (context switches) per second. Needs no root and no network.
//
//   stream-idle-cpu-bench [--seconds N] [--timeouts 1,40,1000]
#include "gx/StreamGrabber.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Open attaches and queues this many buffers of kBufferSize bytes for each stream, so every stream
// ties up about 4.9 MB of this process's memory.
constexpr uint32_t kBuffers = 4;
constexpr uint64_t kBufferSize = 1228800;  // 640 x 960 Mono16
constexpr uint16_t kPacketSize = 1500;

// Deleter for the grabber's unique_ptr, so that the grabber is handed back through its Release
// call rather than destroyed with delete.
struct GrabberRelease {
    void operator()(Gx::StreamGrabber* grabber) const { grabber->Release(); }
};

// Only the family and the address are set; the port stays 0.
sockaddr_in Loopback(const char* ip) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr(ip);
    return address;
}

// The clock is a thread's CPU clock from pthread_getcpuclockid, so the result counts, in seconds,
// only the time that thread ran.
double ThreadCpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Linux encodes the thread id in the CPU clock id glibc hands out for a thread.
long ThreadIdOfClock(clockid_t clock) {
    return ~(static_cast<long>(clock) >> 3);
}

// Every status line whose name contains ctxt_switches counts, so voluntary and nonvoluntary
// switches are summed; a file that cannot be opened gives 0.
long ContextSwitches(long threadId) {
    std::ifstream status("/proc/self/task/" + std::to_string(threadId) + "/status");
    std::string line;
    long total = 0;
    while (std::getline(status, line)) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos && line.find("ctxt_switches") != std::string::npos)
            total += std::strtol(line.c_str() + colon + 1, nullptr, 10);
    }
    return total;
}

// Holds one grabber with its buffers and the receive thread's CPU clock; Open sets it up, and
// Start takes the baseline that main subtracts at the end.
struct IdleStream {
    uint32_t packetTimeoutMs = 0;
    std::unique_ptr<Gx::StreamGrabber, GrabberRelease> grabber;
    std::vector<std::vector<uint8_t>> buffers;
    std::vector<Gx::StreamGrabber::AttachedBuffer*> attached;
    clockid_t clock{};
    double cpuAtStart = 0;
    long switchesAtStart = 0;

    // Close runs first, then each attached buffer is detached, and the grabber's Release follows
    // through its deleter once the body has run. Open returns false without undoing anything, so
    // its partial work is undone here as well.
    ~IdleStream() {
        if (grabber)
            grabber->Close();
        for (Gx::StreamGrabber::AttachedBuffer* buffer : attached)
            buffer->Detach();
    }

    bool Open(uint32_t timeoutMs) {
        packetTimeoutMs = timeoutMs;
        const sockaddr_in device = Loopback("127.0.0.2");
        const sockaddr_in local = Loopback("127.0.0.1");
        Gx::StreamGrabber* created = nullptr;
        if (GxCreateStreamGrabber(Gx::kStreamGrabberTypeSocket, 0, reinterpret_cast<const sockaddr*>(&device),
                                  reinterpret_cast<const sockaddr*>(&local), nullptr, &created) != GX_S_OK)
            return false;
        // From here the unique_ptr owns the grabber, so an early false return still releases it.
        grabber.reset(created);
        if (grabber->SetProperty(Gx::kPropertyPacketTimeout, &timeoutMs, sizeof timeoutMs) != GX_S_OK ||
            grabber->Open(kBuffers, kBufferSize, kPacketSize, 0, 0) != GX_S_OK)
            return false;
        buffers.assign(kBuffers, std::vector<uint8_t>(kBufferSize));
        for (std::vector<uint8_t>& buffer : buffers) {
            Gx::StreamGrabber::AttachedBuffer* handle = nullptr;
            // The vector itself is passed as the buffer's context. The handle is recorded before
            // Queue so that the destructor detaches it even when queueing fails.
            if (grabber->AttachBuffer(nullptr, 0, buffer.data(), buffer.size(), nullptr, 0, &buffer, &handle) !=
                GX_S_OK)
                return false;
            attached.push_back(handle);
            if (handle->Queue() != GX_S_OK)
                return false;
        }
        uint64_t thread = 0;
        // The receive thread's id is read back as a pthread_t, and its CPU clock lets this process
        // sample the CPU time of that one thread.
        if (grabber->GetProperty(Gx::kPropertyReceiveThreadId, &thread, sizeof thread, nullptr) != GX_S_OK ||
            pthread_getcpuclockid(static_cast<pthread_t>(thread), &clock) != 0)
            return false;
        return true;
    }

    void Start() {
        cpuAtStart = ThreadCpuSeconds(clock);
        // Both counters are cumulative since the thread began, so these values serve as the
        // baseline.
        switchesAtStart = ContextSwitches(ThreadIdOfClock(clock));
    }
};

// Splits comma-separated decimal numbers: "1,40,1000" gives 1, 40 and 1000, and an empty or
// non-numeric piece, as in "1,,x", gives 0 for each.
std::vector<uint32_t> ParseTimeouts(const char* text) {
    std::vector<uint32_t> timeouts;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ','))
        timeouts.push_back(static_cast<uint32_t>(std::strtoul(item.c_str(), nullptr, 10)));
    return timeouts;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 5;
    std::vector<uint32_t> timeouts = {1, 40, 1000};
    // Arguments are taken in pairs. A lone last argument is ignored, and any unknown flag ends the
    // program with status 2.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::strtod(argv[i + 1], nullptr);
        else if (std::strcmp(argv[i], "--timeouts") == 0)
            timeouts = ParseTimeouts(argv[i + 1]);
        else {
            std::fprintf(stderr, "usage: stream-idle-cpu-bench [--seconds N] [--timeouts 1,40,1000]\n");
            return 2;
        }
    }
    // All streams are open at once, so they idle over the same seconds. A failed Open ends main
    // with status 1, and the streams made so far are closed as the vector is destroyed.
    std::vector<std::unique_ptr<IdleStream>> streams;
    for (const uint32_t timeout : timeouts) {
        streams.push_back(std::make_unique<IdleStream>());
        if (!streams.back()->Open(timeout)) {
            std::fprintf(stderr, "could not open a stream with packet time-out %u ms\n", timeout);
            return 1;
        }
    }
    // Every receive thread is past its start before the clocks are read.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const auto& stream : streams)
        stream->Start();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    std::printf("%-22s %14s %16s\n", "packet time-out (ms)", "% of a core", "wake-ups per s");
    for (const auto& stream : streams) {
        // CPU seconds used since Start: for example, 0.05 s over 5 s prints 1.000 % of a core.
        const double cpu = ThreadCpuSeconds(stream->clock) - stream->cpuAtStart;
        // Counts switches since Start: for example, 250 switches over 5 s prints 50.0 wake-ups per
        // second.
        const long switches = ContextSwitches(ThreadIdOfClock(stream->clock)) - stream->switchesAtStart;
        std::printf("%-22u %14.3f %16.1f\n", stream->packetTimeoutMs, 100 * cpu / seconds,
                    static_cast<double>(switches) / seconds);
    }
    return 0;
}
