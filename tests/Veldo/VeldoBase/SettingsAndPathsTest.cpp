// Settings and paths as the base library finds them from where it runs: the probe program is
// copied into a tree of the test's own, with "veldo.xml" beside it or in its parent, and run
// with an environment of the test's choosing.
#include "process/ChildProcess.h"
#include "paths/BuildTreePath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::RunProcess;

// Each test gets a fresh temporary root with app/bin holding a copy of the probe, so the program's
// own place is that bin directory.
class ProbeTree : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/veldo-tree-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        fs::create_directories(root / "app" / "bin");
        probe = root / "app" / "bin" / "veldo-base-probe";
        fs::copy_file(testing_support::BuildTreePath(PROBE_PATH), probe);
    }
    void TearDown() override { fs::remove_all(root); }

    void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

    // Runs the copied probe with the given extra variables and names to drop. It expects exit code
    // 0 and returns the output lines.
    std::vector<std::string> Run(const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment = {},
                                 const std::vector<std::string>& unset = {}) {
        const auto result = RunProcess(probe.string(), arguments, environment, unset);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return testing_support::SplitLines(result.out);
    }

    fs::path root;
    fs::path probe;
};

using Lines = std::vector<std::string>;

TEST_F(ProbeTree, SettingsFileBesideTheProgram) {
    const std::string bin = (root / "app" / "bin").string();
    // From this file the probe prints A from the later of its two settings, B with an empty value,
    // and nothing for C, the other element or the nameless setting.
    Write(root / "app" / "bin" / "veldo.xml",
          "<?xml version=\"1.0\"?><!-- c --><settings>"
          "<setting name=\"A\"><value>1</value></setting>"
          "<setting name=\"B\">plain text</setting>"
          "<setting name=\"C\"></setting>"
          "<other name=\"Empty\"><v>x</v></other>"
          "<setting><v>no name</v></setting>"
          "<setting name=\"A\"><value>2</value></setting></settings>");
    // The directory is printed with a trailing slash.
    EXPECT_EQ(Run({"settings"}), (Lines{"SettingsDirectory=" + bin + "/", "A=2", "B="}));
}

TEST_F(ProbeTree, SettingsFileInTheParentAndWrongRootsContributeNothing) {
    // With no file beside the program, the parent's file is used, and its directory is reported as
    // bin followed by "/../".
    Write(root / "app" / "veldo.xml", "<settings><setting name=\"A\"><v>up</v></setting></settings>");
    const std::string parent = (root / "app" / "bin").string() + "/../";
    EXPECT_EQ(Run({"settings"}), (Lines{"SettingsDirectory=" + parent, "A=up"}));

    // A file beside the program is chosen over the parent's file even when its root element has
    // the wrong case. It then yields no settings.
    Write(root / "app" / "bin" / "veldo.xml", "<Settings><setting name=\"A\"><v>x</v></setting></Settings>");
    EXPECT_EQ(Run({"settings"}), (Lines{"SettingsDirectory=" + (root / "app" / "bin").string() + "/"}));

    Write(root / "app" / "bin" / "veldo.xml", "<settings><setting name=\"A\"><v>x</v></setting><broken");
    EXPECT_EQ(Run({"settings"}), (Lines{"SettingsDirectory=" + (root / "app" / "bin").string() + "/"}))
        << "a broken file leaves only the directory";
}

TEST_F(ProbeTree, PathsFromTheEnvironmentOrTheProgramsPlace) {
    const std::string bin = (root / "app" / "bin").string();
    // These variables are dropped from the probe's environment, so only the program's place or the
    // variable a case sets decides.
    const std::vector<std::string> none{"VELDO_DEFAULT_CDF_DIR", "VELDO_CONFIG_FILE_REGISTRY_PATH", "VELDO_TL_PATH"};
    // Types 0 and 1 give the program's directory; type 1 takes VELDO_DEFAULT_CDF_DIR instead when
    // it is set.
    EXPECT_EQ(Run({"path", "0"}, {}, none), Lines{bin});
    EXPECT_EQ(Run({"path", "1"}, {}, none), Lines{bin});
    EXPECT_EQ(Run({"path", "1"}, {"VELDO_DEFAULT_CDF_DIR=/cdf"}, none), Lines{"/cdf"});
    // Type 3 uses the registry folder under the parent once it exists, and otherwise the path
    // below bin. Both keep the doubled slash from the join.
    EXPECT_EQ(Run({"path", "3"}, {}, none), Lines{bin + "//share/veldo/ConfigFileRegistry"});
    fs::create_directories(root / "app" / "share" / "veldo" / "ConfigFileRegistry");
    EXPECT_EQ(Run({"path", "3"}, {}, none), Lines{bin + "/..//share/veldo/ConfigFileRegistry"});
    EXPECT_EQ(Run({"path", "3"}, {"VELDO_CONFIG_FILE_REGISTRY_PATH=/rules"}, none), Lines{"/rules"});
    EXPECT_EQ(Run({"path", "4"}, {"VELDO_TL_PATH=/a:/b"}, none), Lines{"/a:/b"});
    // VELDO_TL_PATH is accepted up to 4095 characters; 4096 gives an error line instead of the
    // path.
    EXPECT_EQ(Run({"path", "4"}, {"VELDO_TL_PATH=" + std::string(4096, 'p')}, none),
              Lines{"error: VeldoTL path too long"});
    EXPECT_EQ(Run({"path", "4"}, {"VELDO_TL_PATH=" + std::string(4095, 'p')}, none), Lines{std::string(4095, 'p')});
    fs::create_directories(root / "app" / "bin" / ".." / "bin");
    // Type 6 also reports the program's directory, while the unknown type 7 prints an error line.
    EXPECT_EQ(Run({"path", "6"}, {}, none), Lines{bin});
    EXPECT_EQ(Run({"path", "7"}, {}, none), Lines{"error: Unknown path type."});
}

}  // namespace
