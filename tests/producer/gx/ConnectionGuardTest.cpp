// The real start and stop of the connection guard, run against the stand-in program built
// beside the test (testing/connection-guard).
#include "gx/ConnectionGuard.h"
#include "gx/Socket.h"

#include "GuardRecord.h"
#include "TempDirectory.h"
#include "paths/BuildTreePath.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace GxImp;
using gx_test::GuardRecord;
using gx_test::ReadGuardRecord;
using gx_test::RecordedDescriptors;
using testing::Contains;
using testing::Not;

// Upper bound for both polling helpers below.
constexpr auto kDeadline = std::chrono::seconds(10);

// Port in network byte order; the result of inet_pton is not checked, since the addresses given
// are literals.
sockaddr_in Ipv4(const char* address, uint16_t port) {
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &socketAddress.sin_addr);
    return socketAddress;
}

// True once the library has reaped the guard: it exists no more, not even as a zombie.
// A stop waits only a bounded time for the guard to end; a guard that ends later (slow
// under a sanitizer or a loaded machine) is reaped by the library's next call.
bool ReapedByTheLibrary(pid_t processId) {
    // kill with signal 0 fails with ESRCH only when no process with that id is left, and a zombie
    // still keeps its id, so this proves the child was reaped; the check repeats every 2 ms.
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    for (;;) {
        ReapEndedConnectionGuards();
        if (::kill(processId, 0) != 0 && errno == ESRCH)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Waits until nobody reads the pipe any more.
bool WaitForReaderToClose(int writeEnd) {
    // With no events requested, poll still reports POLLERR on a pipe's write end once no reader
    // holds the read end; each poll waits up to 100 ms.
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd entry{writeEnd, 0, 0};
        if (::poll(&entry, 1, 100) > 0 && (entry.revents & POLLERR))
            return true;
    }
    return false;
}

class ConnectionGuard : public testing::Test {
protected:
    // The program path resolves once per process against the test executable: point the
    // relative path from there to the stand-in.
    static void SetUpTestSuite() {
        // The test executable's own directory, with symbolic links resolved, is the base the
        // relative path is computed from.
        const std::filesystem::path executableDirectory =
            std::filesystem::canonical("/proc/self/exe").parent_path();
        SetConnectionGuardRelativePath(
            std::filesystem::relative(testing_support::BuildTreePath(GUARD_STANDIN_PATH), executableDirectory)
                .string());
    }

    void SetUp() override {
        // Clears the exit-at-once switch so that only the test that sets it sees a guard end
        // early, and points the default record at "guard".
        ASSERT_FALSE(directory_.Path().empty());
        ::unsetenv("NIVRA_GUARD_EXIT_AT_ONCE");
        UseRecord("guard");
    }

    // Clears the switches so that later tests, which set their own, do not inherit them.
    void TearDown() override {
        ::unsetenv("NIVRA_GUARD_RECORD");
        ::unsetenv("NIVRA_GUARD_EXIT_AT_ONCE");
    }

    // The stand-in started next writes its record under this name.
    std::string UseRecord(const std::string& name) {
        const std::string path = directory_.Path() + "/" + name + ".record";
        ::setenv("NIVRA_GUARD_RECORD", path.c_str(), 1);
        return path;
    }
    std::string RecordPath(const std::string& name) const { return directory_.Path() + "/" + name + ".record"; }

    // These addresses must come back in the record as argv2 to argv5.
    const sockaddr_in camera_ = Ipv4("169.254.31.7", 3956);
    const sockaddr_in adapter_ = Ipv4("169.254.31.1", 50123);
    gx_test::TempDirectory directory_;
};

TEST_F(ConnectionGuard, ResolvesToTheProgramBesideTheLibraryFile) {
    EXPECT_EQ(ConnectionGuardProgramPath(),
              std::filesystem::canonical(testing_support::BuildTreePath(GUARD_STANDIN_PATH)).string());
    EXPECT_EQ(ResolveConnectionGuardProgramPath("no-such-folder/veldogigeconnectionguard"),
              kConnectionGuardInvalidPath);
}

TEST_F(ConnectionGuard, GuardGetsTheAddressesAndTheStopWordAndIsReaped) {
    ConnectionGuardState state;
    ASSERT_EQ(StartConnectionGuard(state, &camera_, &adapter_), GX_S_OK);
    const pid_t guard = state.processId;
    ASSERT_GT(guard, 0);
    ASSERT_TRUE(state.stopPipe.IsValid());

    // A successful stop clears both the process id and the pipe, even though the guard may still
    // be ending.
    EXPECT_EQ(StopConnectionGuard(state), GX_S_OK);
    EXPECT_EQ(state.processId, 0);
    EXPECT_FALSE(state.stopPipe.IsValid());
    EXPECT_TRUE(ReapedByTheLibrary(guard));

    const GuardRecord record = ReadGuardRecord(RecordPath("guard"));
    // argv1 and stdin both carry "End!"; the camera and adapter follow as dotted address and
    // decimal port.
    const GuardRecord expected = {
        {"arguments-valid", "1"},       {"argc", "6"},
        {"argv0", ConnectionGuardProgramPath()},
        {"argv1", "End!"},              {"argv2", "169.254.31.7"},
        {"argv3", "3956"},              {"argv4", "169.254.31.1"},
        {"argv5", "50123"},             {"stdin", "End!"},
    };
    // A missing key shows up as "<missing>" instead of making at() throw.
    for (const auto& [key, value] : expected)
        EXPECT_EQ(record.count(key) ? record.at(key) : "<missing>", value) << key;
}

TEST_F(ConnectionGuard, ADeadGuardFailsTheStopWithoutABrokenPipeSignal) {
    // With the default disposition a SIGPIPE would end this test process.
    struct sigaction defaultAction {};
    // With the default SIGPIPE action, a write to the dead guard's pipe would end this process, so
    // the stop has to write without raising the signal; the host's action is saved to be put back.
    defaultAction.sa_handler = SIG_DFL;
    struct sigaction hostAction {};
    ASSERT_EQ(::sigaction(SIGPIPE, &defaultAction, &hostAction), 0);

    ::setenv("NIVRA_GUARD_EXIT_AT_ONCE", "1", 1);
    ConnectionGuardState state;
    ASSERT_EQ(StartConnectionGuard(state, &camera_, &adapter_), GX_S_OK);
    const pid_t guard = state.processId;
    // The guard closes its read end at once, so the stop word goes into a pipe that has no reader.
    ASSERT_TRUE(WaitForReaderToClose(state.stopPipe.Get()));

    // GX_S_FALSE reports that the stop word could not be delivered, yet the process id is still
    // cleared and the guard is still reaped.
    EXPECT_EQ(StopConnectionGuard(state), GX_S_FALSE);
    EXPECT_EQ(state.processId, 0);
    EXPECT_TRUE(ReapedByTheLibrary(guard));

    struct sigaction after {};
    // Puts the host's action back and checks that the default action was still in place and that
    // no SIGPIPE is left pending.
    ASSERT_EQ(::sigaction(SIGPIPE, &hostAction, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
    sigset_t pending;
    sigemptyset(&pending);
    ASSERT_EQ(::sigpending(&pending), 0);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    // Even a guard that ends at once received valid arguments.
    EXPECT_EQ(ReadGuardRecord(RecordPath("guard")).at("arguments-valid"), "1");
}

TEST_F(ConnectionGuard, NoDescriptorOfTheLibraryReachesAGuard) {
    // An open descriptor of the library that neither guard may inherit.
    Socket socket;
    ASSERT_EQ(socket.Open(), GX_S_OK);
    ConnectionGuardState first;
    UseRecord("first");
    ASSERT_EQ(StartConnectionGuard(first, &camera_, &adapter_), GX_S_OK);
    ConnectionGuardState second;
    UseRecord("second");
    ASSERT_EQ(StartConnectionGuard(second, &camera_, &adapter_), GX_S_OK);
    const int firstPipe = first.stopPipe.Get();
    const int secondPipe = second.stopPipe.Get();
    const pid_t firstGuard = first.processId;
    const pid_t secondGuard = second.processId;

    // The first guard still gets its stop word and its pipe's end while the second runs:
    // the second holds no copy of the first one's pipe.
    EXPECT_EQ(StopConnectionGuard(first), GX_S_OK);
    EXPECT_EQ(StopConnectionGuard(second), GX_S_OK);
    ASSERT_TRUE(ReapedByTheLibrary(firstGuard));
    ASSERT_TRUE(ReapedByTheLibrary(secondGuard));

    const GuardRecord firstRecord = ReadGuardRecord(RecordPath("first"));
    const GuardRecord secondRecord = ReadGuardRecord(RecordPath("second"));
    EXPECT_EQ(firstRecord.at("stdin"), "End!");
    EXPECT_EQ(secondRecord.at("stdin"), "End!");
    // The guard has a standard input; the numbers its parent used for the socket and the pipes
    // must not appear among its descriptors.
    EXPECT_THAT(RecordedDescriptors(firstRecord), Contains(STDIN_FILENO));
    EXPECT_THAT(RecordedDescriptors(firstRecord), Not(Contains(socket.Descriptor())));
    EXPECT_THAT(RecordedDescriptors(firstRecord), Not(Contains(firstPipe)));
    EXPECT_THAT(RecordedDescriptors(secondRecord), Not(Contains(socket.Descriptor())));
    EXPECT_THAT(RecordedDescriptors(secondRecord), Not(Contains(firstPipe)));
    EXPECT_THAT(RecordedDescriptors(secondRecord), Not(Contains(secondPipe)));
}

TEST_F(ConnectionGuard, ADetachedGuardSeesTheEndWithoutTheStopWordAndIsReapedLater) {
    ConnectionGuardState state;
    ASSERT_EQ(StartConnectionGuard(state, &camera_, &adapter_), GX_S_OK);
    const pid_t guard = state.processId;
    // Detaching clears the state without writing the stop word: the guard finds its input closed
    // and empty, and a later library call reaps it.
    DetachConnectionGuard(state);
    EXPECT_EQ(state.processId, 0);
    EXPECT_FALSE(state.stopPipe.IsValid());

    EXPECT_TRUE(ReapedByTheLibrary(guard));
    EXPECT_EQ(ReadGuardRecord(RecordPath("guard")).at("stdin"), "");
}

TEST_F(ConnectionGuard, WithoutGuardOrAddressNothingIsStarted) {
    ConnectionGuardState state;
    // Stopping a state that was never started succeeds; a null camera or adapter is rejected
    // before any process starts, so no child exists afterwards.
    EXPECT_EQ(StopConnectionGuard(state), GX_S_OK);
    EXPECT_EQ(StartConnectionGuard(state, nullptr, &adapter_), GX_E_INVALID_PARAMETER);
    EXPECT_EQ(StartConnectionGuard(state, &camera_, nullptr), GX_E_INVALID_PARAMETER);
    EXPECT_EQ(state.processId, 0);
    EXPECT_FALSE(state.stopPipe.IsValid());
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

TEST_F(ConnectionGuard, AChannelThatEndsStopsItsGuard) {
    ConnectionGuardState state;
    ASSERT_EQ(StartConnectionGuard(state, &camera_, &adapter_), GX_S_OK);
    const pid_t guard = state.processId;
    // Ending with the channel delivers the stop word, as the record's stdin shows.
    EndConnectionGuardWithChannel(state);
    EXPECT_TRUE(ReapedByTheLibrary(guard));
    EXPECT_EQ(ReadGuardRecord(RecordPath("guard")).at("stdin"), "End!");
}

}  // namespace
