/*
 * Tests the Linux thread helpers: the real-time priority range and its enforcement under different
 * CAP_SYS_NICE and RLIMIT_RTPRIO setups, thread naming, and debugger detection from a status
 * text's TracerPid line. Tests that change process-wide state run their body through InChild in a
 * forked child that reports by exit code. The parent turns a set-up failure code into a skip
 * rather than a failure.
 */
#include "gx/DebuggerDetection.h"
#include "gx/ThreadName.h"
#include "gx/ThreadPriority.h"

#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace GxImp::Posix;

// Runs `body` in a forked child and returns its exit code, so that what it changes about
// the process (capabilities, limits) never reaches the test runner.
template <typename Body>
int InChild(Body body) {
    // The child leaves through _exit, so no atexit handlers or stdio flushing from the runner's
    // state run twice.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(body());
    int status = 0;
    // A failed fork, a failed wait or death by a signal all give -1. Only the low 8 bits of a
    // normal exit code survive, so bodies return small codes.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Version 3 fills two data words; CAP_SYS_NICE is below 32, so only data[0] holds its bit.
// Clearing it from the permitted set as well keeps it from being raised again. Either syscall
// failing gives false.
bool DropSysNice() {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    data[0].effective &= ~(1u << CAP_SYS_NICE);
    data[0].permitted &= ~(1u << CAP_SYS_NICE);
    data[0].inheritable &= ~(1u << CAP_SYS_NICE);
    return ::syscall(SYS_capset, &header, data) == 0;
}

// The steps of the unprivileged case; the exit code names the first that failed.
enum UnprivilegedStep { kPassed, kSetUp, kRange, kAboveLimit, kFarAbove, kNormal, kAtLimit };

// Soft and hard limit 5 should give the range 0 to 5. Priority 6 is just above it and 99 far
// above; both must be refused with EINVAL. Priority 0 must always be accepted.
TEST(ThreadPriority, WithoutPrivilegeTheLimitBoundsTheRangeWithADocumentedStatus) {
    const int step = InChild([] {
        const rlimit limit{5, 5};
        if (!DropSysNice() || HoldsSysNice() || ::setrlimit(RLIMIT_RTPRIO, &limit) != 0)
            return static_cast<int>(kSetUp);
        int minimum = -1;
        int maximum = -1;
        if (GetRealtimePriorityRange(&minimum, &maximum) != GX_S_OK || minimum != 0 || maximum != 5)
            return static_cast<int>(kRange);
        const pthread_t self = CurrentThreadHandle();
        if (SetThreadPriority(self, 6) != EINVAL)
            return static_cast<int>(kAboveLimit);
        if (SetThreadPriority(self, 99) != EINVAL)
            return static_cast<int>(kFarAbove);
        if (SetThreadPriority(self, 0) != 0)
            return static_cast<int>(kNormal);
        // Inside the limit the system decides; it may still refuse real-time scheduling.
        const int atLimit = SetThreadPriority(self, 5);
        if (atLimit != 0 && atLimit != EPERM)
            return static_cast<int>(kAtLimit);
        return static_cast<int>(kPassed);
    });
    // Every other nonzero step names the check that failed, and -1 means the child did not exit
    // normally.
    if (step == kSetUp)
        GTEST_SKIP() << "cannot drop CAP_SYS_NICE or set RLIMIT_RTPRIO to 5 here (raising the hard limit "
                        "needs CAP_SYS_RESOURCE)";
    EXPECT_EQ(step, kPassed);
}

// A limit of 0 collapses the range to 0..0. The child's exit code is SetThreadPriority's own
// result, which must be EINVAL. Codes 100 and 101 mark set-up and range failures.
TEST(ThreadPriority, WithoutAnyAllowanceOnlyNormalSchedulingIsLeft) {
    const int result = InChild([] {
        const rlimit none{0, 0};
        if (!DropSysNice() || ::setrlimit(RLIMIT_RTPRIO, &none) != 0)
            return 100;
        int minimum = -1;
        int maximum = -1;
        GetRealtimePriorityRange(&minimum, &maximum);
        if (minimum != 0 || maximum != 0)
            return 101;
        return SetThreadPriority(CurrentThreadHandle(), 1);
    });
    if (result == 100)
        GTEST_SKIP() << "cannot drop CAP_SYS_NICE or lower RLIMIT_RTPRIO here";
    EXPECT_EQ(result, EINVAL);
}

TEST(ThreadPriority, APrivilegedProcessGetsTheWholeRoundRobinRange) {
    if (!HoldsSysNice())
        GTEST_SKIP() << "the process does not hold CAP_SYS_NICE";
    int minimum = -1;
    int maximum = -1;
    ASSERT_EQ(GetRealtimePriorityRange(&minimum, &maximum), GX_S_OK);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, sched_get_priority_max(SCHED_RR));
    // A null output pointer is rejected even when the other pointer is valid.
    EXPECT_EQ(GetRealtimePriorityRange(nullptr, &maximum), GX_E_INVALID_PARAMETER);

    // Changing scheduling on a worker keeps the runner's main thread at its normal priority.
    std::thread worker([&] {
        const pthread_t self = CurrentThreadHandle();
        const int set = SetThreadPriority(self, 10);
        // A container may forbid real-time scheduling even to root: then EPERM, nothing else.
        ASSERT_TRUE(set == 0 || set == EPERM) << set;
        int priority = -1;
        if (set == 0) {
            ASSERT_EQ(GetThreadPriority(self, &priority), 0);
            EXPECT_EQ(priority, 10);
        }
        EXPECT_EQ(SetThreadPriority(self, 0), 0);
        ASSERT_EQ(GetThreadPriority(self, &priority), 0);
        EXPECT_EQ(priority, 0);
        // One above the maximum and one below 0 bound the accepted range from both sides.
        EXPECT_EQ(SetThreadPriority(self, maximum + 1), EINVAL);
        EXPECT_EQ(SetThreadPriority(self, -1), EINVAL);
    });
    worker.join();
}

std::string CurrentThreadName() {
    // The kernel writes at most 16 bytes including the terminator; the zeroed 17th byte keeps the
    // string terminated either way.
    char name[17] = {};
    ::prctl(PR_GET_NAME, name, 0, 0, 0);
    return name;
}

TEST(ThreadName, OtherThreadsAreNamedButTheMainThreadKeepsItsName) {
    std::string named;
    std::thread worker([&] {
        EXPECT_NE(CurrentKernelThreadId(), ::getpid());
        SetCurrentThreadName("GEV Heartbeat and more");
        named = CurrentThreadName();
    });
    worker.join();
    // The kernel keeps 15 characters, so "GEV Heartbeat and more" is cut to "GEV Heartbeat a".
    EXPECT_EQ(named, "GEV Heartbeat a");

    // After fork the child's only thread is its main thread, so renaming it must leave its name as
    // it was.
    const int unchanged = InChild([] {
        const std::string before = CurrentThreadName();
        SetCurrentThreadName("renamed");
        return CurrentThreadName() == before ? 0 : 1;
    });
    EXPECT_EQ(unchanged, 0);
}

TEST(DebuggerDetection, TracerPidDecides) {
    const struct {
        const char* status;
        bool attached;
    } cases[] = {
        {"Name:\tx\nTracerPid:\t0\nUid:\t0\n", false},
        {"Name:\tx\nTracerPid:\t4711\nUid:\t0\n", true},
        {"TracerPid:   \t 9", true},
        {"TracerPid:\t-1", false},
        {"TracerPid:", false},
        {"Name:\tx\n", false},
        {"", false},
    };
    // Whitespace after the colon is skipped, while -1, an empty value, a missing line and empty
    // text all mean no tracer.
    for (const auto& c : cases)
        EXPECT_EQ(StatusShowsTracer(c.status), c.attached) << c.status;

    gx_test::TempDirectory directory;
    directory.Write("status", "Name:\tprobe\nTracerPid:\t321\n");
    EXPECT_TRUE(IsDebuggerAttached(directory.Path() + "/status"));
    // A status file that cannot be read counts as no debugger.
    EXPECT_FALSE(IsDebuggerAttached(directory.Path() + "/absent"));
}

TEST(DebuggerDetection, SeesARealTracer) {
    EXPECT_FALSE(IsDebuggerAttached());
    // The child asks its parent, this test, to trace it; its own status then names a tracer.
    const int traced = InChild([] {
        // Exit code 2 marks a refused ptrace, so the parent skips instead of failing.
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            return 2;
        return IsDebuggerAttached() ? 1 : 0;
    });
    if (traced == 2)
        GTEST_SKIP() << "ptrace is not permitted here";
    EXPECT_EQ(traced, 1);
}

}  // namespace
