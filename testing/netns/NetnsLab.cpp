/*
 * Test fixtures for camera tests in network namespaces. They check whether the machine can run the
 * tests, build and tear down a set of namespaces with the netns-up and netns-down scripts, switch
 * the current thread into a namespace for one scope, and run the camera simulator inside a camera
 * namespace until it reports ready. Each fixture undoes its setup in its destructor.
 */
#include "NetnsLab.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "ControlSocket.h"
#include "process/ChildProcess.h"
#include "paths/BuildTreePath.h"

extern char** environ;

namespace camsim_test {
namespace {

// Only reached when something is broken; a loaded machine may take seconds.
constexpr auto kStartTimeout = std::chrono::seconds(30);

std::string Script(const char* name) {
    return std::string(testing_support::BuildTreePath(NETNS_SCRIPTS_DIR)) + "/" + name;
}

// The process id plus a counter keeps labs apart, both between parallel test processes and within
// one process: pid 4711 gives "cs4711x0", then "cs4711x1".
std::string UniquePrefix() {
    static int labs = 0;
    return "cs" + std::to_string(::getpid()) + "x" + std::to_string(labs++);
}

}  // namespace

// An empty string means the network tests can run; otherwise it gives the reason they cannot.
std::string NetworkTestObstacle() {
    if (::geteuid() != 0) return "network tests need root to make network namespaces";
    if (::access("/usr/sbin/ip", X_OK) != 0 && ::access("/sbin/ip", X_OK) != 0) return "iproute2 (ip) is not installed";
    return {};
}

std::string StreamingReceiveBufferShortfall() {
    constexpr unsigned long long kNeededBytes = 8ull << 20;  // what scripts/tune-network sets
    std::ifstream file("/proc/sys/net/core/rmem_max");
    unsigned long long limit = 0;
    // An unreadable file is reported as its own reason, apart from a limit that is too low.
    if (!(file >> limit))
        return "net.core.rmem_max cannot be read";
    if (limit >= kNeededBytes)
        return {};
    return "net.core.rmem_max is " + std::to_string(limit) + " bytes; these tests need at least " +
           std::to_string(kNeededBytes) + " (run scripts/tune-network as root)";
}

NetnsLab::NetnsLab(int cameras) : prefix_(UniquePrefix()) {
    // netns-up prints lines of the form "role name": one host line and one camera line for each
    // camera, in order.
    const auto result = testing_support::RunProcess(Script("netns-up"), {prefix_, std::to_string(cameras)});
    if (result.exitCode != 0) {
        // netns-down runs even on failure, to remove whatever netns-up had already created.
        testing_support::RunProcess(Script("netns-down"), {prefix_});
        throw std::runtime_error("netns-up failed: " + result.err);
    }
    for (const std::string& line : testing_support::SplitLines(result.out)) {
        std::istringstream words(line);
        std::string role, name;
        words >> role >> name;
        if (role == "host") host_ = name;
        if (role == "camera") cameras_.push_back(name);
    }
}

NetnsLab::~NetnsLab() { testing_support::RunProcess(Script("netns-down"), {prefix_}); }

std::string NetnsLab::CameraAddress(int index) const { return "169.254.10." + std::to_string(2 + index); }

ScopedNamespace::ScopedNamespace(const std::string& name) {
    // setns changes only the calling thread, so the thread's own namespace is kept open to switch
    // back to in the destructor.
    original_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = ::open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    const bool entered = original_ >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) ::close(target);
    if (!entered) {
        if (original_ >= 0) ::close(original_);
        throw std::runtime_error("cannot enter network namespace " + name);
    }
}

ScopedNamespace::~ScopedNamespace() {
    ::setns(original_, CLONE_NEWNET);
    ::close(original_);
}

CamsimProcess::CamsimProcess(const std::string& cameraNamespace, const std::string& address,
                             const std::vector<std::string>& extraArguments) {
    // A fresh folder for each simulator keeps its control socket, log and ready file apart from
    // those of other instances.
    char folderTemplate[] = "/tmp/camsim-test-XXXXXX";
    if (::mkdtemp(folderTemplate) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = folderTemplate;
    controlPath_ = folder_ + "/control";
    logPath_ = folder_ + "/requests.log";
    const std::string readyPath = folder_ + "/ready";

    const std::string camsim = testing_support::BuildTreePath(CAMSIM_EXECUTABLE);
    std::vector<std::string> arguments{"ip", "netns", "exec", cameraNamespace, camsim,
                                       "--bind-address", address, "--control-socket", controlPath_,
                                       "--log", logPath_, "--ready-file", readyPath};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    std::vector<char*> argv;
    // argv points into the strings held by arguments, which stay alive until posix_spawnp returns.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid_, "ip", nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start camsim");
    }
    // camsim writes the ready file once its sockets are bound.
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    // Checks every 10 ms until the ready file appears, the child exits, or kStartTimeout passes.
    while (::access(readyPath.c_str(), F_OK) != 0) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("camsim ended before it got ready");
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            throw std::runtime_error("camsim did not get ready");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The simulator is stopped and waited for before its files and folder are removed.
CamsimProcess::~CamsimProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    ::unlink((folder_ + "/ready").c_str());
    ::unlink(logPath_.c_str());
    ::unlink(controlPath_.c_str());
    ::rmdir(folder_.c_str());
}

std::string CamsimProcess::Control(const std::string& command) const {
    return camsim::SendControlCommand(controlPath_, command);
}

std::vector<std::string> CamsimProcess::LogLines() const {
    std::ifstream file(logPath_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

}  // namespace camsim_test
