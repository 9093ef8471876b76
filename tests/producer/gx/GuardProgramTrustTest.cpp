// Only a guard program that nobody else could have replaced is run: owned by root or by the
// user of the process, and not writable by others.
#include "gx/ConnectionGuard.h"
#include "gx/GuardProgramTrust.h"

#include "TempDirectory.h"
#include "paths/BuildTreePath.h"
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace GxImp;
namespace fs = std::filesystem;

struct TrustCase {
    const char* name;
    mode_t mode;
    bool otherOwner;  // needs root to hand the file to another user
    bool trusted;
};

class GuardProgramTrust : public testing::TestWithParam<TrustCase> {};

TEST_P(GuardProgramTrust, DecidesByOwnerAndOthersWriteBit) {
    const TrustCase& c = GetParam();
    if (c.otherOwner && ::geteuid() != 0)
        GTEST_SKIP() << "handing a file to another user needs root";
    gx_test::TempDirectory directory;
    ASSERT_FALSE(directory.Path().empty());
    directory.Write("guard", "#!/bin/sh\n");
    const std::string program = directory.Path() + "/guard";
    ASSERT_EQ(::chmod(program.c_str(), c.mode), 0);
    if (c.otherOwner) {
        ASSERT_EQ(::chown(program.c_str(), 65534, 65534), 0);
    }

    std::string reason;
    EXPECT_EQ(IsTrustedGuardProgram(program, reason), c.trusted);
    EXPECT_EQ(reason.empty(), c.trusted) << reason;
}

INSTANTIATE_TEST_SUITE_P(Cases, GuardProgramTrust,
                         testing::Values(TrustCase{"OwnExecutable", 0755, false, true},
                                         TrustCase{"GroupWritable", 0775, false, true},
                                         TrustCase{"OthersWritable", 0757, false, false},
                                         TrustCase{"AnotherUsersProgram", 0755, true, false}),
                         [](const testing::TestParamInfo<TrustCase>& info) { return info.param.name; });

TEST(GuardProgramTrustPath, MissingFilesAndDirectoriesAreNotTrusted) {
    gx_test::TempDirectory directory;
    std::string reason;
    EXPECT_FALSE(IsTrustedGuardProgram(directory.Path() + "/absent", reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(IsTrustedGuardProgram(directory.Path(), reason));
}

// The real start: the stand-in copied where others may replace it is not run, and the
// channel goes on unguarded. The program path resolves once per process, so the start
// runs in a fresh one.
TEST(GuardProgramTrustStart, AProgramOthersMayWriteIsNotStarted) {
    EXPECT_IN_A_FRESH_PROCESS([] {
        gx_test::TempDirectory directory;
        ASSERT_FALSE(directory.Path().empty());
        const fs::path copy = fs::path(directory.Path()) / "veldogigeconnectionguard";
        fs::copy_file(testing_support::BuildTreePath(GUARD_STANDIN_PATH), copy);
        ASSERT_EQ(::chmod(copy.c_str(), 0757), 0);
        const fs::path executableDirectory = fs::canonical("/proc/self/exe").parent_path();
        SetConnectionGuardRelativePath(fs::relative(copy, executableDirectory).string());
        ASSERT_EQ(ConnectionGuardProgramPath(), fs::canonical(copy).string());

        sockaddr_in camera{};
        camera.sin_family = AF_INET;
        camera.sin_port = htons(3956);
        ::inet_pton(AF_INET, "169.254.31.7", &camera.sin_addr);
        sockaddr_in adapter = camera;
        ConnectionGuardState state;
        EXPECT_EQ(StartConnectionGuard(state, &camera, &adapter), GX_S_OK);
        EXPECT_EQ(state.processId, 0);
        EXPECT_FALSE(state.stopPipe.IsValid());
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    });
}

}  // namespace
