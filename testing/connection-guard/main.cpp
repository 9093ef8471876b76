// A stand-in for the camera suite's connection-guard program, so that tests run the
// producer's real start and stop. It checks its argument vector, waits for the stop word on
// standard input and writes what it saw, one "key=value" line each, to the file that
// NIVRA_GUARD_RECORD names:
//   arguments-valid  1 when the vector has the six expected entries in their expected forms
//   argc, argv0..    the vector as received
//   descriptors      the descriptors it inherited, ascending
//   stdin            what it read from standard input before the stop word or the end
// With NIVRA_GUARD_EXIT_AT_ONCE=1 it records the vector and ends without reading, as a
// guard that died would. Exit 0 after the stop word, 1 otherwise.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace {

constexpr char kStopWord[] = "End!";
constexpr size_t kStopWordLength = sizeof kStopWord - 1;

bool IsDottedIpv4(const char* text) {
    in_addr address{};
    return ::inet_pton(AF_INET, text, &address) == 1;
}

bool IsPort(const char* text) {
    if (!*text || std::strlen(text) > 5)
        return false;
    for (const char* c = text; *c; ++c)
        if (*c < '0' || *c > '9')
            return false;
    return std::atoi(text) <= 65535;
}

bool ArgumentsValid(int argc, char** argv) {
    return argc == 6 && argv[0][0] == '/' && std::strcmp(argv[1], kStopWord) == 0 && IsDottedIpv4(argv[2]) &&
           IsPort(argv[3]) && IsDottedIpv4(argv[4]) && IsPort(argv[5]);
}

std::string InheritedDescriptors() {
    DIR* directory = ::opendir("/proc/self/fd");
    if (!directory)
        return "unreadable";
    std::set<int> descriptors;
    while (const dirent* entry = ::readdir(directory)) {
        if (entry->d_name[0] == '.')
            continue;
        const int descriptor = std::atoi(entry->d_name);
        if (descriptor != ::dirfd(directory))
            descriptors.insert(descriptor);
    }
    ::closedir(directory);
    std::string text;
    for (const int descriptor : descriptors)
        text += (text.empty() ? "" : " ") + std::to_string(descriptor);
    return text;
}

std::string ReadUntilStopWordOrEnd() {
    std::string received;
    char chunk[kStopWordLength];
    while (received.size() < kStopWordLength) {
        const ssize_t got = ::read(STDIN_FILENO, chunk, kStopWordLength - received.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        received.append(chunk, static_cast<size_t>(got));
    }
    return received;
}

}  // namespace

int main(int argc, char** argv) {
    const char* recordPath = std::getenv("NIVRA_GUARD_RECORD");
    const char* exitAtOnce = std::getenv("NIVRA_GUARD_EXIT_AT_ONCE");
    std::string record = "arguments-valid=" + std::to_string(ArgumentsValid(argc, argv) ? 1 : 0) + "\n";
    record += "argc=" + std::to_string(argc) + "\n";
    for (int i = 0; i < argc; ++i)
        record += "argv" + std::to_string(i) + "=" + argv[i] + "\n";
    record += "descriptors=" + InheritedDescriptors() + "\n";
    std::string received;
    const bool dieAtOnce = exitAtOnce && std::strcmp(exitAtOnce, "1") == 0;
    if (!dieAtOnce) {
        received = ReadUntilStopWordOrEnd();
        record += "stdin=" + received + "\n";
    }
    if (recordPath)
        std::ofstream(recordPath, std::ios::binary) << record;
    return received == kStopWord ? 0 : 1;
}
