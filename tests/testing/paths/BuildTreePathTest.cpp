#include "paths/BuildTreePath.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(BuildTreePath, NamesTheFileBelowTheTreeOfTheRunningProgramFromAnyWorkingDirectory) {
    const fs::path program = fs::read_symlink("/proc/self/exe");
    const fs::path original = fs::current_path();
    fs::current_path("/");
    const std::string path = testing_support::BuildTreePath("CMakeCache.txt");
    fs::current_path(original);
    EXPECT_TRUE(fs::path(path).is_absolute()) << path;
    EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(program.string().rfind(fs::path(path).parent_path().string() + "/", 0), 0u)
        << path << " is not above " << program;
    // Paths into the source tree leave the build tree and come back normalised.
    EXPECT_EQ(fs::path(testing_support::BuildTreePath(BUILD_TREE_TO_THIS_FOLDER)),
              (fs::path(path).parent_path() / BUILD_TREE_TO_THIS_FOLDER).lexically_normal());
}

TEST(BuildTreePath, AMissingFileIsAnErrorNamingWhereItWasLookedFor) {
    try {
        testing_support::BuildTreePath("testing/no-such-probe");
        FAIL() << "a missing file was returned";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("/testing/no-such-probe"), std::string::npos) << error.what();
    }
}

}  // namespace
