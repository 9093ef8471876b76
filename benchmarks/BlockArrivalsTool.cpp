// When each GVSP block of one camera reached the host namespace it runs in, for a script
// that sets it beside the consumer's own log of when each frame came
// (benchmarks/frame-latency.sh):
//
//   block-arrivals CAMERA_ADDRESS [--ready-file FILE]
//
// Records the camera's stream packets from the moment FILE is written until SIGTERM or
// SIGINT, then prints a line per block: its id, the first arrival of its trailer, the
// latest arrival of any of its packets (resent ones included), both in CLOCK_REALTIME
// nanoseconds (-1 when none came), and 1 when a packet came with the packet-resend status,
// else 0. A last line "drops N" counts the packets the kernel dropped before they were
// read. Needs root (a packet socket); exit status 2 for a usage or setup error.
#include "BlockArrivals.h"

#include <arpa/inet.h>
#include <signal.h>

#include <cinttypes>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

namespace {

constexpr char kUsage[] = "usage: block-arrivals CAMERA_ADDRESS [--ready-file FILE]\n";

int Usage(const std::string& why) {
    std::fprintf(stderr, "block-arrivals: %s\n%s", why.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string camera;
    std::string readyFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--ready-file" && i + 1 < argc)
            readyFile = argv[++i];
        else if (arg == "-h" || arg == "--help")
            return std::fputs(kUsage, stdout) < 0;
        else if (camera.empty() && arg[0] != '-')
            camera = arg;
        else
            return Usage("unexpected argument " + arg);
    }
    in_addr address{};
    if (camera.empty() || ::inet_pton(AF_INET, camera.c_str(), &address) != 1)
        return Usage("an IPv4 camera address is needed");

    // Blocked before the recording thread starts, so that only sigwait takes them.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
    try {
        BlockArrivals arrivals(ntohl(address.s_addr));
        if (!readyFile.empty()) {
            std::ofstream ready(readyFile);
            if (!ready) {
                std::fprintf(stderr, "block-arrivals: cannot write %s\n", readyFile.c_str());
                return 2;
            }
        }
        int signal = 0;
        sigwait(&endSignals, &signal);
        for (const auto& [blockId, block] : arrivals.Blocks())
            std::printf("%" PRIu64 " %" PRId64 " %" PRId64 " %d\n", blockId, block.firstTrailerNs, block.lastPacketNs,
                        block.resent ? 1 : 0);
        std::printf("drops %" PRIu64 "\n", arrivals.Drops());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "block-arrivals: %s\n", e.what());
        return 2;
    }
    return 0;
}
