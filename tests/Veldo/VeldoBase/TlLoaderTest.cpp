/*
 * Tests how transport-layer libraries are found and loaded. SplitTlSearchPath splits a
 * colon-separated search path with backslash escapes into folders. FindTlLibraryPaths turns a
 * search path into canonical library paths without repeats. TlLibHelper loads a single library and
 * refuses one that lacks a required function. Expected paths are canonical, so they match
 * whichever folder, repeat or symlink led to a library. ScratchDirectory gives a case its own
 * temporary folder, which is removed when the case ends.
 */
#include "FakeTransportLayer.h"
#include "TlLibHelper.h"
#include "paths/BuildTreePath.h"

#include <GenICam/GCException.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Veldo::FindTlLibraryPaths;
using Veldo::SplitTlSearchPath;

const std::string kFakeDir = testing_support::BuildTreePath(FAKE_TL_DIR);

std::string Canonical(const std::string& name) { return fs::canonical(kFakeDir + "/" + name).string(); }

// Listed in file-name order, which the find results must match exactly; the incomplete NoDestroy
// fake is included, since finding a library does not load it.
const std::vector<std::string> kAllFakes = {Canonical("libveldo_TL_FakeGigE.so"),
                                            Canonical("libveldo_TL_FakeNoDestroy.so"),
                                            Canonical("libveldo_TL_FakeUsb.so")};

class ScratchDirectory {
public:
    // mkdtemp rewrites the six X characters in place, so the pattern must be a writable array, not
    // a string literal; on failure it throws before path_ is set.
    ScratchDirectory() {
        char pattern[] = "/tmp/veldo-tl-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // remove_all deletes whatever a case put in the folder, including a symlink but not the folder
    // it points to.
    ~ScratchDirectory() { fs::remove_all(path_); }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// A backslash escapes a colon, another backslash or n, which gives a newline. Empty pieces
// between, before or after colons stay as empty folders, while an empty path gives no folder at
// all.
TEST(TlSearchPath, SplitsAtColonsWithEscapes) {
    const struct {
        const char* path;
        std::vector<std::string> directories;
    } cases[] = {
        {"", {}},
        {"a:b", {"a", "b"}},
        {"dir\\:x", {"dir:x"}},
        {"a\\\\b", {"a\\b"}},
        {"a\\nb", {"a\nb"}},
        {"a::b", {"a", "", "b"}},
        {"a:", {"a", ""}},
        {":a", {"", "a"}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.directories, SplitTlSearchPath(c.path)) << c.path;
    // A backslash before any other character, or at the very end, throws.
    for (const char* bad : {"dir\\x", "dir\\"}) EXPECT_THROW(SplitTlSearchPath(bad), std::exception) << bad;
}

TEST(TlSearchPath, FindsEachLibraryOnceThroughRepeatsAndLinks) {
    ScratchDirectory scratch;
    const fs::path link = scratch.Path() / "link";
    fs::create_directory_symlink(kFakeDir, link);
    // The folder, the same folder again and a symlink to it all resolve to one canonical folder,
    // so each library appears once.
    EXPECT_EQ(kAllFakes, FindTlLibraryPaths(kFakeDir + ":" + kFakeDir + ":" + link.string()));
    // A trailing ':' adds the root directory, which holds no transport-layer library.
    EXPECT_EQ(kAllFakes, FindTlLibraryPaths(kFakeDir + ":"));
    // A folder that does not exist yields an empty list rather than an exception.
    EXPECT_TRUE(FindTlLibraryPaths((scratch.Path() / "missing").string()).empty());
}

TEST(TlSearchPath, ExpandsReferencesInDirectoriesButNotInFoundFileNames) {
    ScratchDirectory scratch;
    setenv("VELDO_TEST_FAKE_TL_DIR", kFakeDir.c_str(), 1);
    // $(NAME) in a search-path folder is replaced by that environment variable's value before the
    // folder is read.
    EXPECT_EQ(kAllFakes, FindTlLibraryPaths("$(VELDO_TEST_FAKE_TL_DIR)"));

    // A copy whose name holds a reference is loaded under that very name.
    const fs::path oddName = scratch.Path() / "libveldo_TL_$(VELDO_TEST_FAKE_TL_DIR).so";
    // The copy's file name contains the same reference text; the found path keeps it unexpanded,
    // and Load succeeds under that literal name.
    fs::copy_file(kFakeDir + "/libveldo_TL_FakeGigE.so", oddName);
    const std::vector<std::string> found = FindTlLibraryPaths(scratch.Path().string());
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(fs::canonical(oddName).string(), found[0]);
    Veldo::TlLibHelper library;
    EXPECT_TRUE(library.Load(found[0].c_str())) << library.LastError();
}

// The GigE fake loads and reports one info for its own class. The NoDestroy fake fails to load,
// and every later call on that helper throws LogicalErrorException, with the quoted text for
// listing. A file that does not exist fails to load and leaves a non-empty LastError.
TEST(TlLibHelper, LoadsCompleteLibrariesOnly) {
    Veldo::TlLibHelper complete;
    ASSERT_TRUE(complete.Load(Canonical("libveldo_TL_FakeGigE.so").c_str())) << complete.LastError();
    Veldo::TlInfoList infos;
    complete.GetTLInfoList(infos, true);
    ASSERT_EQ(1u, infos.size());
    EXPECT_EQ(GenICam::gcstring("KorvelGigE"), infos[0].GetDeviceClass());

    Veldo::TlLibHelper incomplete;
    EXPECT_FALSE(incomplete.Load(Canonical("libveldo_TL_FakeNoDestroy.so").c_str()));
    try {
        incomplete.GetTLInfoList(infos, true);
        ADD_FAILURE() << "no exception";
    } catch (const GenICam::LogicalErrorException& e) {
        EXPECT_STREQ("Incomplete Transportlayer: missing Info function", e.GetDescription());
    }
    EXPECT_THROW(incomplete.Create(Veldo::CTlInfo()), GenICam::LogicalErrorException);
    EXPECT_THROW(incomplete.Destroy(nullptr), GenICam::LogicalErrorException);

    Veldo::TlLibHelper missing;
    EXPECT_FALSE(missing.Load((kFakeDir + "/libveldo_TL_Absent.so").c_str()));
    EXPECT_FALSE(missing.LastError().empty());
}

}  // namespace
