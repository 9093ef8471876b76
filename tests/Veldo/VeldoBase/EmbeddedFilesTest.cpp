// The embedded-file table: exact names, sizes with and without the added zero, and the
// digest the build computed, checked against sha1sum.
#include "EmbeddedFiles.h"
#include "paths/BuildTreePath.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Runs sha1sum through the shell and keeps at most 40 characters of its output, the hex digest. It
// returns an empty string if the command cannot start or prints nothing, and pclose runs when the
// pointer goes out of scope.
std::string Sha1sum(const char* path) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((std::string("sha1sum '") + path + "'").c_str(), "r"), pclose);
    std::array<char, 41> digest{};
    if (!pipe || !fgets(digest.data(), digest.size(), pipe.get()))
        return std::string();
    return digest.data();
}

TEST(EmbeddedFiles, ServesTheIconByItsExactNameWithItsDigest) {
    // Size starts at 7, so a value left unchanged would show.
    size_t size = 7;
    const void* file = Veldo::GetEmbeddedFile("nivra.ico", &size);
    ASSERT_NE(file, nullptr);
    // The file size counts the appended zero, which is checked as the last byte; the text form
    // reports one byte less.
    EXPECT_EQ(size, 106202u);
    EXPECT_EQ(static_cast<const unsigned char*>(file)[size - 1], 0);
    EXPECT_NE(Veldo::GetEmbeddedText("nivra.ico", &size), nullptr);
    EXPECT_EQ(size, 106201u);
    EXPECT_EQ(std::string(Veldo::GetEmbeddedFileDigest("nivra.ico").c_str()),
              Sha1sum(testing_support::BuildTreePath(NIVRA_ICO_PATH)));

    size = 7;
    // Lookup is by exact name, so a change of case finds nothing, and none of the other names is
    // in the table. A missing name also has an empty digest.
    for (const char* missing : {"NIVRA.ICO", "ConfigFileRegistryStandardRules", "DefaultTransportLayerParams.zip"}) {
        EXPECT_EQ(Veldo::GetEmbeddedFile(missing, &size), nullptr) << missing;
        EXPECT_EQ(Veldo::GetEmbeddedFileDigest(missing), "") << missing;
    }
    EXPECT_EQ(Veldo::GetEmbeddedFile(nullptr, &size), nullptr);
    EXPECT_EQ(size, 7u) << "the size is left alone";
}

}  // namespace
