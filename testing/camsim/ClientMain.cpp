// camsim-client: one GVCP exchange from the command line, for scripts and demos.
// Exit codes: 0 success, 1 the camera answered with an error status, 2 usage, 3 no answer.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "ControlSocket.h"
#include "GvcpClient.h"
#include "GvcpConstants.h"

namespace {

using namespace camsim;

constexpr int kExitDeviceError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoAnswer = 3;

int Usage() {
    std::cerr << "usage: camsim-client discover DESTINATION [WINDOW_MS [FLAGS]]\n"
                 "       camsim-client read DEVICE ADDRESS...\n"
                 "       camsim-client write DEVICE ADDRESS=VALUE...\n"
                 "       camsim-client readmem DEVICE ADDRESS COUNT\n"
                 "       camsim-client writemem DEVICE ADDRESS HEXBYTES\n"
                 "       camsim-client command DEVICE CODE [HEXPAYLOAD]   any command code, e.g. one the camera lacks\n"
                 "       camsim-client control SOCKET_PATH COMMAND...\n";
    return kExitUsage;
}

std::uint32_t Number(const std::string& text) { return static_cast<std::uint32_t>(std::stoull(text, nullptr, 0)); }

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

int Outcome(bool answered, std::uint16_t status) {
    if (!answered) {
        std::cout << "no answer\n";
        return kExitNoAnswer;
    }
    std::printf("status 0x%04X\n", status);
    return status == 0 ? 0 : kExitDeviceError;
}

std::vector<std::uint8_t> HexBytes(const std::string& text) {
    if (text.size() % 2 != 0) throw std::invalid_argument("odd number of hex digits in " + text);
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

Peer Device(const std::string& text) {
    Peer device{0, 3956};
    if (!ParseIpv4(text, device.address)) throw std::invalid_argument("bad address " + text);
    return device;
}

int Run(const std::vector<std::string>& args) {
    if (args.size() < 2) return Usage();
    const std::string& verb = args[0];
    if (verb == "control") {
        std::string line;
        for (std::size_t i = 2; i < args.size(); ++i) line += (line.empty() ? "" : " ") + args[i];
        const std::string answer = SendControlCommand(args[1], line);
        std::cout << answer << "\n";
        return answer == "ok" ? 0 : kExitDeviceError;
    }
    const Peer device = Device(args[1]);
    if (verb == "discover") {
        const auto window = std::chrono::milliseconds(args.size() > 2 ? Number(args[2]) : 500);
        const auto flags = static_cast<std::uint8_t>(args.size() > 3 ? Number(args[3]) : 0x01);
        const auto answers = Discover(device, window, flags);
        for (const auto& answer : answers) {
            const CameraIdentity& id = answer.camera.identity;
            std::cout << FormatPeer(answer.from) << " " << id.manufacturer << " | " << id.model << " | "
                      << id.serialNumber << " | " << FormatIpv4(id.ipAddress) << "\n";
        }
        return answers.empty() ? kExitNoAnswer : 0;
    }
    GvcpClient client(device);
    if (verb == "read") {
        std::vector<std::uint32_t> addresses;
        for (std::size_t i = 2; i < args.size(); ++i) addresses.push_back(Number(args[i]));
        const auto result = client.ReadRegisters(addresses);
        for (std::size_t i = 0; i < result.values.size(); ++i) {
            std::cout << Hex(addresses[i]) << " = " << Hex(result.values[i]) << "\n";
        }
        return Outcome(result.answered, result.status);
    }
    if (verb == "write") {
        std::vector<gvcp::RegisterWrite> writes;
        for (std::size_t i = 2; i < args.size(); ++i) {
            const auto equals = args[i].find('=');
            if (equals == std::string::npos) return Usage();
            writes.emplace_back(Number(args[i].substr(0, equals)), Number(args[i].substr(equals + 1)));
        }
        const auto result = client.WriteRegisters(writes);
        return Outcome(result.answered, result.status);
    }
    if (verb == "readmem" && args.size() == 4) {
        const auto result = client.ReadMemory(Number(args[2]), static_cast<std::uint16_t>(Number(args[3])));
        for (std::uint8_t byte : result.data) std::printf("%02x", byte);
        std::printf("\n");
        return Outcome(result.answered, result.status);
    }
    if (verb == "writemem" && args.size() == 4 && args[3].size() % 2 == 0) {
        const auto result = client.WriteMemory(Number(args[2]), HexBytes(args[3]));
        return Outcome(result.answered, result.status);
    }
    if (verb == "command" && (args.size() == 3 || args.size() == 4)) {
        const auto code = static_cast<std::uint16_t>(Number(args[2]));
        const std::uint16_t requestId = client.NextRequestId();
        const std::vector<std::uint8_t> payload = args.size() == 4 ? HexBytes(args[3]) : std::vector<std::uint8_t>{};
        const auto ack = client.Transact(gvcp::EncodeCommand(gvcp::kFlagAcknowledge, code, requestId, payload), requestId);
        if (ack) std::printf("answer 0x%04X\n", ack->header.answer);
        return Outcome(ack.has_value(), ack ? ack->header.status : 0);
    }
    return Usage();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& exception) {
        std::cerr << "camsim-client: " << exception.what() << "\n";
        return kExitUsage;
    }
}
