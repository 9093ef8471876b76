// The OS description and its fallbacks. The fallbacks need other system files: each case runs
// the probe in a private mount namespace (unshare, as root) with fake files bind-mounted over
// /etc/os-release and /etc/issue.net and a PATH of the test's own; without root it skips.
#include "process/ChildProcess.h"
#include "OsDescription.h"
#include "paths/BuildTreePath.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Builds the kernel part of the description: the system name, a space, the release, a comma and
// space, then the machine.
std::string Kernel() {
    utsname name{};
    uname(&name);
    return std::string(name.sysname) + " " + name.release + ", " + name.machine;
}

TEST(OsDescription, ShellCommandsCaptureTheirOutput) {
    std::string output = "old";
    // The trailing newline is stripped, so the two lines come back joined by a single newline.
    EXPECT_TRUE(Veldo::RunShellCommand("printf 'one\\ntwo\\n'", output));
    EXPECT_EQ(output, "one\ntwo");
    output = "old";
    // Output that is empty after stripping counts as failure but still replaces the old text. A
    // failing exit status leaves the output as it was.
    EXPECT_FALSE(Veldo::RunShellCommand("printf '\\n'", output));
    EXPECT_EQ(output, "");
    output = "kept";
    EXPECT_FALSE(Veldo::RunShellCommand("exit 3", output));
    EXPECT_EQ(output, "kept");
    std::string text;
    EXPECT_TRUE(Veldo::GetOsDescription(text));
    // Whatever the OS name, the description contains the kernel part after a comma.
    EXPECT_NE(text.find(", " + Kernel()), std::string::npos) << text;
}

class OsDescriptionFallbacks : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root for a private mount namespace";
        // A trial unshare shows whether this process may create a mount namespace; if not, the
        // test skips instead of failing.
        if (testing_support::RunProcess("/usr/bin/unshare", {"-m", "true"}).exitCode != 0)
            GTEST_SKIP() << "unshare -m is not allowed here";
        char pattern[] = "/tmp/veldo-os-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directories(dir / "bin");
        // The test's bin holds only these links to the system tools, so lsb_release is found only
        // when Describe writes one.
        for (const char* tool : {"cat", "head", "sh"})
            fs::create_symlink("/usr/bin/" + std::string(tool), dir / "bin" / tool);
    }
    // dir stays empty when SetUp skipped before creating it.
    void TearDown() override {
        if (!dir.empty())
            fs::remove_all(dir);
    }

    // The probe's description with these files in place of the system's (null: an empty
    // file) and, when given, an lsb_release that prints the text.
    std::vector<std::string> Describe(const char* osRelease, const char* issueNet, const char* lsbRelease) {
        // Both files are rewritten on each call, so a case never sees the previous case's content.
        std::ofstream(dir / "os-release") << (osRelease ? osRelease : "");
        std::ofstream(dir / "issue.net") << (issueNet ? issueNet : "");
        // Removed first, so a case without lsb_release cannot find one left from the case before.
        fs::remove(dir / "bin" / "lsb_release");
        if (lsbRelease) {
            std::ofstream(dir / "bin" / "lsb_release") << "#!/usr/bin/sh\necho '" << lsbRelease << "'\n";
            fs::permissions(dir / "bin" / "lsb_release", fs::perms::owner_all);
        }
        // The bind mounts exist only inside the new namespace, so the system's own files stay as
        // they are. exec replaces the shell with the probe in "os" mode.
        const std::string script = "mount --bind " + (dir / "os-release").string() + " /etc/os-release && mount --bind " +
                                   (dir / "issue.net").string() + " /etc/issue.net && PATH=" + (dir / "bin").string() +
                                   " exec " + testing_support::BuildTreePath(PROBE_PATH) + " os";
        const auto result = testing_support::RunProcess("/usr/bin/unshare", {"-m", "/bin/sh", "-c", script});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return testing_support::SplitLines(result.out);
    }

    fs::path dir;
};

TEST_F(OsDescriptionFallbacks, PrettyNameThenLsbReleaseThenIssueNetThenAFixedText) {
    const std::string kernel = Kernel();
    using Lines = std::vector<std::string>;
    // PRETTY_NAME wins, with its quotes removed. Without it lsb_release's output is used, then the
    // first line of issue.net, and when none of these is there, the fixed "Some Linux".
    EXPECT_EQ(Describe("NAME=x\nPRETTY_NAME=\"Nivra OS 4\"\n", "ignored\n", "ignored"), (Lines{"Nivra OS 4, " + kernel, "1"}));
    EXPECT_EQ(Describe("PRETTY_NAME=Unquoted Name 2\n", nullptr, nullptr), (Lines{"Unquoted Name 2, " + kernel, "1"}));
    EXPECT_EQ(Describe("NAME=x\n", nullptr, "From LSB 1.0"), (Lines{"From LSB 1.0, " + kernel, "1"}));
    EXPECT_EQ(Describe("NAME=x\n", "Issue Line\nsecond\n", nullptr), (Lines{"Issue Line, " + kernel, "1"}));
    EXPECT_EQ(Describe(nullptr, nullptr, nullptr), (Lines{"Some Linux, " + kernel, "1"}));
}

}  // namespace
