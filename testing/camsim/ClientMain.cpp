// camsim-client: one GVCP exchange from the command line, for scripts and demos.
// Exit codes: 0 success, 1 the camera answered with an error status, 2 usage, 3 no answer.
// Every argument is checked before anything is sent, and a wrong one is named with the
// reason.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ControlSocket.h"
#include "GvcpClient.h"
#include "GvcpConstants.h"

namespace {

using namespace camsim;

// Turns one command line into either one GVCP exchange with a camera or one line sent to a control
// socket, and maps the result onto an exit code. Run first answers help. Then CheckVerb checks the
// command name and its argument count. Each branch then parses all its arguments with Number,
// HexBytes, Device or RegisterWrite before it creates a GvcpClient, so a bad argument throws
// before a packet is built. Those parsers throw std::invalid_argument naming the argument, and
// main catches it and exits 2. Outcome turns an answer's presence and status into the printed
// status line and the exit code.
constexpr int kExitDeviceError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoAnswer = 3;

// Upper bounds handed to Number, widened to 64 bits so one parser serves 8-, 16- and 32-bit
// fields.
constexpr std::uint64_t kMax8 = std::numeric_limits<std::uint8_t>::max();
constexpr std::uint64_t kMax16 = std::numeric_limits<std::uint16_t>::max();
constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

void PrintUsage(std::ostream& out) {
    out << "usage: camsim-client discover DESTINATION [WINDOW_MS [FLAGS]]\n"
           "       camsim-client read DEVICE ADDRESS...\n"
           "       camsim-client write DEVICE ADDRESS=VALUE...\n"
           "       camsim-client readmem DEVICE ADDRESS COUNT\n"
           "       camsim-client writemem DEVICE ADDRESS HEXBYTES\n"
           "       camsim-client command DEVICE CODE [HEXPAYLOAD]   any command code, e.g. one the camera lacks\n"
           "       camsim-client control SOCKET_PATH COMMAND...\n"
           "       camsim-client --help\n";
}

int Usage() {
    PrintUsage(std::cerr);
    return kExitUsage;
}

// Formats value in upper-case hex after 0x, zero-padded to at least digits digits. Digits 0 adds
// no padding, so Hex(kMax32, 0) gives 0xFFFFFFFF and Hex(5, 8) gives 0x00000005. The 24-byte
// buffer holds 0x, the 16 digits of any 64-bit value and the terminator.
std::string Hex(std::uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

// `what` (the usage's name for the argument) given as `text`: decimal, hexadecimal after
// 0x or octal after 0, as C reads numbers, but all of it, unsigned and at most `max`.
std::uint64_t Number(const char* what, const std::string& text, std::uint64_t max) {
    // Builds the exception rather than throwing it, so each check below can throw it with its own
    // reason.
    const auto refuse = [&](const std::string& why) {
        return std::invalid_argument(std::string(what) + " '" + text + "' " + why);
    };
    // strtoull would skip leading spaces and accept a sign, so any text not starting with a digit
    // is refused here; this also refuses the empty text.
    if (text.empty() || text[0] < '0' || text[0] > '9')
        throw refuse("is not a number: decimal, hexadecimal after 0x, or octal after 0");
    // strtoull sets errno only on overflow, so errno is cleared first to tell an overflow apart
    // from a value left over from an earlier call.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    // Anything strtoull leaves unread makes the whole argument bad. For example, "08" reads as
    // octal 0 and stops at the 8, and "12ms" stops at the m.
    if (*end != '\0')
        throw refuse("is not a number: decimal, hexadecimal after 0x, or octal after 0");
    // On overflow strtoull returns its largest value and sets ERANGE. Both that case and a value
    // above max get the same refusal; COUNT 70000 against kMax16 reports at most 65535 (0xFFFF).
    if (errno == ERANGE || value > max)
        throw refuse("is too large: at most " + std::to_string(max) + " (" + Hex(max, 0) + ")");
    return value;
}

std::uint32_t Number32(const char* what, const std::string& text) {
    return static_cast<std::uint32_t>(Number(what, text, kMax32));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads two hex digits per byte, high digit first, in either case: "0aFF" gives {0x0A, 0xFF}, and
// the empty text gives no bytes.
std::vector<std::uint8_t> HexBytes(const char* what, const std::string& text) {
    if (text.size() % 2 != 0)
        throw std::invalid_argument(std::string(what) + " '" + text +
                                    "' is not whole bytes: an odd number of hex digits");
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            throw std::invalid_argument(std::string(what) + " '" + text + "' is not hex digits, two to a byte");
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

Peer Device(const char* what, const std::string& text) {
    // Port 3956 is the GVCP port; only the address comes from the argument.
    Peer device{0, 3956};
    if (!ParseIpv4(text, device.address))
        throw std::invalid_argument(std::string(what) + " '" + text + "' is not an IPv4 address");
    return device;
}

gvcp::RegisterWrite RegisterWrite(const std::string& text) {
    // Splits at the first '=', so in "0x10=0x20=1" the VALUE part is "0x20=1", which Number32
    // refuses.
    const auto equals = text.find('=');
    if (equals == std::string::npos)
        throw std::invalid_argument("'" + text + "' is not ADDRESS=VALUE");
    return {Number32("ADDRESS", text.substr(0, equals)), Number32("VALUE", text.substr(equals + 1))};
}

// The commands of the usage, with how many arguments each takes after its name.
struct Verb {
    const char* name;
    std::size_t least;
    std::size_t most;
};
constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();
// Counts exclude the command name, and kAny leaves the count open upward. Discover's 1 to 3
// matches DESTINATION with optional WINDOW_MS and FLAGS.
constexpr Verb kVerbs[] = {{"discover", 1, 3}, {"read", 2, kAny},  {"write", 2, kAny},  {"readmem", 3, 3},
                           {"writemem", 3, 3}, {"command", 2, 3}, {"control", 2, kAny}};

// Phrases the count for error text: readmem gives "3", read gives "at least 2", command gives "2
// or 3" and discover gives "1 to 3".
std::string ArgumentCount(const Verb& verb) {
    if (verb.least == verb.most) return std::to_string(verb.least);
    if (verb.most == kAny) return "at least " + std::to_string(verb.least);
    return std::to_string(verb.least) + (verb.most == verb.least + 1 ? " or " : " to ") + std::to_string(verb.most);
}

// Throws when the command line names no command of the usage or gives it too few or too
// many arguments.
void CheckVerb(const std::vector<std::string>& args) {
    for (const Verb& verb : kVerbs) {
        if (args[0] != verb.name) continue;
        const std::size_t count = args.size() - 1;
        if (count < verb.least || count > verb.most)
            throw std::invalid_argument(args[0] + " takes " + ArgumentCount(verb) + " arguments, not " +
                                        std::to_string(count));
        return;
    }
    throw std::invalid_argument("unknown command '" + args[0] + "'");
}

// With no answer it prints "no answer" and exits 3. Any answer prints its status, and only status
// 0 exits 0; any other status exits 1.
int Outcome(bool answered, std::uint16_t status) {
    if (!answered) {
        std::cout << "no answer\n";
        return kExitNoAnswer;
    }
    std::printf("status 0x%04X\n", status);
    return status == 0 ? 0 : kExitDeviceError;
}

int Run(const std::vector<std::string>& args) {
    if (args.empty()) return Usage();
    if (args[0] == "--help" || args[0] == "-h") {
        PrintUsage(std::cout);
        return 0;
    }
    // Only this check is followed by the usage text; argument errors thrown later reach main and
    // print just the reason.
    try {
        CheckVerb(args);
    } catch (const std::invalid_argument& error) {
        std::cerr << "camsim-client: " << error.what() << "\n";
        return Usage();
    }
    const std::string& verb = args[0];
    // control and discover are handled before the DEVICE parse below, because their first argument
    // is a socket path or a destination, not a device.
    if (verb == "control") {
        std::string line;
        // Rejoins the words after SOCKET_PATH with single spaces into one command line. The reply
        // is printed, and only the exact reply "ok" counts as success.
        for (std::size_t i = 2; i < args.size(); ++i) line += (line.empty() ? "" : " ") + args[i];
        const std::string answer = SendControlCommand(args[1], line);
        std::cout << answer << "\n";
        return answer == "ok" ? 0 : kExitDeviceError;
    }
    if (verb == "discover") {
        const Peer destination = Device("DESTINATION", args[1]);
        // Waits 500 ms and uses flags 0x01 when WINDOW_MS or FLAGS is left out; FLAGS must fit in
        // 8 bits.
        const auto window = std::chrono::milliseconds(args.size() > 2 ? Number32("WINDOW_MS", args[2]) : 500);
        const auto flags = static_cast<std::uint8_t>(args.size() > 3 ? Number("FLAGS", args[3], kMax8) : 0x01);
        const auto answers = Discover(destination, window, flags);
        for (const auto& answer : answers) {
            const CameraIdentity& id = answer.camera.identity;
            std::cout << FormatPeer(answer.from) << " " << id.manufacturer << " | " << id.model << " | "
                      << id.serialNumber << " | " << FormatIpv4(id.ipAddress) << "\n";
        }
        // Discovery carries no status, so an empty list of answers is the only failure and exits
        // 3.
        return answers.empty() ? kExitNoAnswer : 0;
    }
    const Peer device = Device("DEVICE", args[1]);
    if (verb == "read") {
        std::vector<std::uint32_t> addresses;
        for (std::size_t i = 2; i < args.size(); ++i) addresses.push_back(Number32("ADDRESS", args[i]));
        GvcpClient client(device);
        const auto result = client.ReadRegisters(addresses);
        // Prints each value beside the address at the same index, both as eight hex digits, before
        // the status line.
        for (std::size_t i = 0; i < result.values.size(); ++i) {
            std::cout << Hex(addresses[i], 8) << " = " << Hex(result.values[i], 8) << "\n";
        }
        return Outcome(result.answered, result.status);
    }
    if (verb == "write") {
        std::vector<gvcp::RegisterWrite> writes;
        for (std::size_t i = 2; i < args.size(); ++i) writes.push_back(RegisterWrite(args[i]));
        GvcpClient client(device);
        const auto result = client.WriteRegisters(writes);
        return Outcome(result.answered, result.status);
    }
    if (verb == "readmem") {
        const std::uint32_t address = Number32("ADDRESS", args[2]);
        const auto count = static_cast<std::uint16_t>(Number("COUNT", args[3], kMax16));
        GvcpClient client(device);
        const auto result = client.ReadMemory(address, count);
        // Prints the bytes read as one run of lower-case hex pairs, the same form writemem takes.
        // With no data only the newline is printed.
        for (std::uint8_t byte : result.data) std::printf("%02x", byte);
        std::printf("\n");
        return Outcome(result.answered, result.status);
    }
    if (verb == "writemem") {
        const std::uint32_t address = Number32("ADDRESS", args[2]);
        const std::vector<std::uint8_t> data = HexBytes("HEXBYTES", args[3]);
        GvcpClient client(device);
        const auto result = client.WriteMemory(address, data);
        return Outcome(result.answered, result.status);
    }
    // command
    const auto code = static_cast<std::uint16_t>(Number("CODE", args[2], kMax16));
    const std::vector<std::uint8_t> payload =
        args.size() == 4 ? HexBytes("HEXPAYLOAD", args[3]) : std::vector<std::uint8_t>{};
    GvcpClient client(device);
    // The request id is taken once, so the encoded command and Transact receive the same value.
    const std::uint16_t requestId = client.NextRequestId();
    const auto ack = client.Transact(gvcp::EncodeCommand(gvcp::kFlagAcknowledge, code, requestId, payload), requestId);
    if (ack) std::printf("answer 0x%04X\n", ack->header.answer);
    // Without an acknowledge, Outcome exits 3 and never looks at the status 0 passed here.
    return Outcome(ack.has_value(), ack ? ack->header.status : 0);
}

}  // namespace

// Passes the arguments after the program name to Run. Any std::exception escaping Run, such as a
// refused argument, is printed after the program name and exits 2.
int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& exception) {
        std::cerr << "camsim-client: " << exception.what() << "\n";
        return kExitUsage;
    }
}
