// camsim: a GigE Vision camera simulator for tests and demos.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <iostream>
#include <unistd.h>

#include "CameraCommands.h"
#include "CameraModel.h"
#include "CommandLine.h"
#include "FaultPlan.h"
#include "GvcpServer.h"
#include "RequestLog.h"

namespace {

// The server's stop descriptor for the signal handler; -1 until the server exists.
int g_stopFd = -1;

// Only write runs in the handler, as it is async-signal-safe; the result is dropped because a
// handler can do nothing about a failure.
void OnStopSignal(int) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_stopFd, &one, sizeof one);
}

// The last fallback mask, used when neither the command line nor any interface gives one.
constexpr std::uint32_t kLinkLocalMask = 0xFFFF0000;

}  // namespace

int main(int argc, char** argv) {
    using namespace camsim;
    std::string error;
    auto line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!line) {
        std::cerr << "camsim: " << error << "\n" << Usage();
        // Exit codes: 2 for bad arguments or refused commands, 1 for a thrown exception, 0 after a
        // normal stop.
        return 2;
    }
    if (line->help) {
        std::cout << Usage();
        return 0;
    }
    try {
        // The command line's mask wins, then the mask of the interface holding the bind address,
        // then the 16-bit fallback.
        const std::uint32_t mask = line->subnetMask.value_or(FindSubnetMask(line->bindAddress).value_or(kLinkLocalMask));
        line->camera.identity.ipAddress = line->bindAddress;
        line->camera.identity.subnetMask = mask;

        FaultPlan faults(line->seed);
        CameraModel model(line->camera, std::chrono::steady_clock::now());
        // `--fault` takes any control socket command, the camera's own included; stream
        // commands wait for the stream channel.
        std::vector<std::string> streamCommands;
        for (const std::string& command : line->faultCommands) {
            error.clear();
            // The first word picks the kind of command; for a one-word command find gives npos and
            // substr keeps the whole text.
            if (StreamChannel::IsCommand(command.substr(0, command.find(' ')))) {
                streamCommands.push_back(command);
                continue;
            }
            bool applied = true;
            // nullopt means the camera does not know the command, so the fault plan tries it. An
            // empty answer means applied, and any other text is the refusal.
            if (std::optional<std::string> refused = ApplyCameraCommand(model, command)) {
                applied = refused->empty();
                error = *refused;
            } else {
                applied = faults.Apply(command, error);
            }
            if (!applied) {
                std::cerr << "camsim: " << error << "\n";
                return 2;
            }
        }
        RequestLog log(line->logPath);
        ServerOptions options;
        options.bindAddress = line->bindAddress;
        options.subnetMask = mask;
        options.port = line->port;
        options.controlSocketPath = line->controlSocketPath;
        options.streamSeed = line->seed;
        GvcpServer server(model, faults, log, options);
        // Stream commands run only once the server, and with it the stream channel, exists; any
        // answer but "ok" stops startup.
        for (const std::string& command : streamCommands) {
            const std::string answer = server.ExecuteControlCommand(command);
            if (answer != "ok") {
                std::cerr << "camsim: " << answer << "\n";
                return 2;
            }
        }

        // Set before the handlers are installed, so the first signal already finds the descriptor.
        g_stopFd = server.StopFd();
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);

        std::cout << "camsim: serving " << FormatIpv4(line->bindAddress) << ":" << server.Port() << " mask "
                  << FormatIpv4(mask) << " url " << model.FirstUrl() << std::endl;
        // The ready file is written only after the socket is bound and holds the actual port, so a
        // test waiting for it can connect at once.
        if (!line->readyFile.empty()) std::ofstream(line->readyFile) << server.Port() << "\n";
        server.Run();
        // Reached once Run returns.
        std::cout << "camsim: stopped" << std::endl;
        return 0;
    } catch (const std::exception& exception) {
        std::cerr << "camsim: " << exception.what() << "\n";
        return 1;
    }
}
