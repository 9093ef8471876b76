// A guard program that is not where the library looks for it: the channel goes on
// unguarded. Its own executable, because the program path resolves once per process.
#include "gx/ConnectionGuard.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <filesystem>
#include <sys/wait.h>

namespace {

using namespace GxImp;

size_t OpenDescriptorCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST(ConnectionGuardMissing, StartSucceedsWithoutAGuardAndLeavesNothingOpen) {
    SetConnectionGuardRelativePath("no-such-folder/veldogigeconnectionguard");
    sockaddr_in camera{};
    camera.sin_family = AF_INET;
    camera.sin_port = htons(3956);
    sockaddr_in adapter = camera;

    const size_t descriptorsBefore = OpenDescriptorCount();
    ConnectionGuardState state;
    EXPECT_EQ(StartConnectionGuard(state, &camera, &adapter), GX_S_OK);
    EXPECT_EQ(state.processId, 0);
    EXPECT_FALSE(state.stopPipe.IsValid());
    EXPECT_EQ(ConnectionGuardProgramPath(), kConnectionGuardInvalidPath);
    EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
    // Nothing was forked.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(StopConnectionGuard(state), GX_S_OK);
}

}  // namespace
