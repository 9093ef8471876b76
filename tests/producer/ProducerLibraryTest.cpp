// The producer file as its consumers meet it: loaded by path, entered only through the
// GenTL functions it exports.
#include "process/ChildProcess.h"
#include "paths/BuildTreePath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;
using testing_support::RunProcess;
using testing_support::SplitLines;

// Returns the file's non-empty lines as a set, so order and duplicates in the expected-exports
// file do not matter; a file that cannot be opened yields an empty set.
std::set<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::set<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.insert(line);
    return lines;
}

// "key: value" lines of the probe.
std::map<std::string, std::string> Fields(const std::string& output) {
    std::map<std::string, std::string> fields;
    for (const auto& line : SplitLines(output)) {
        // Splits at the first ": ", so a value may itself contain ": ". Lines without it are
        // skipped, and a repeated key keeps its last value.
        const auto colon = line.find(": ");
        if (colon != std::string::npos)
            fields[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return fields;
}

std::string Sha1Of(const fs::path& file) {
    const ProcessResult result = RunProcess("/usr/bin/sha1sum", {file.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // sha1sum prints the digest, a space and the file name; the text up to the first space is the
    // digest.
    return result.out.substr(0, result.out.find(' '));
}

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "producer-test-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in the pattern buffer in place and creates the directory,
        // which is why the pattern is a writable std::string.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing if removal fails.
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(ProducerLibrary, ExportsExactlyTheGenTLFunctions) {
    // nm -D --defined-only lists the dynamic symbols the file itself defines, one per line as
    // address, type letter and name.
    const ProcessResult nm =
        RunProcess("/usr/bin/nm", {"-D", "--defined-only", testing_support::BuildTreePath(PRODUCER_PATH)});
    ASSERT_EQ(nm.exitCode, 0) << nm.err;
    std::set<std::string> exported;
    for (const auto& line : SplitLines(nm.out)) {
        std::istringstream fields(line);
        std::string address, kind, name;
        fields >> address >> kind >> name;
        // A line with fewer than three fields leaves name empty and is skipped.
        if (!name.empty())
            exported.insert(name);
    }
    // Set equality fails both on a missing GenTL function and on any extra exported symbol.
    EXPECT_EQ(exported, ReadLines(testing_support::BuildTreePath(EXPECTED_EXPORTS_PATH)));
}

TEST(ProducerLibrary, ProbeSeesTheTransportLayerAndItsDocument) {
    TempDir dir;
    const fs::path dumped = dir.path() / "system.xml";
    const ProcessResult probe =
        RunProcess(testing_support::BuildTreePath(GENTL_PROBE_PATH),
                   {testing_support::BuildTreePath(PRODUCER_PATH), "--dump-xml", dumped.string()});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    auto fields = Fields(probe.out);

    EXPECT_EQ(fields["TL_INFO_ID"], "ProducerKorvelNivraVeldo.cti");
    EXPECT_EQ(fields["TL_INFO_VENDOR"], "Korvel");
    EXPECT_EQ(fields["TL_INFO_MODEL"], "GenTL Producer for Korvel Nivra-Q4 cameras");
    EXPECT_EQ(fields["TL_INFO_VERSION"], "4.7.3.0");
    EXPECT_EQ(fields["TL_INFO_TLTYPE"], "GEV");
    EXPECT_EQ(fields["TL_INFO_DISPLAYNAME"], "nivra");
    EXPECT_EQ(fields["TL_INFO_NAME"], "ProducerKorvelNivraVeldo.cti");
    EXPECT_EQ(fs::path(fields["TL_INFO_PATHNAME"]), fs::canonical(testing_support::BuildTreePath(PRODUCER_PATH)));
    EXPECT_EQ(fields["TL_INFO_GENTL_VER_MAJOR"], "1");
    EXPECT_EQ(fields["TL_INFO_GENTL_VER_MINOR"], "6");

    // The probe dumps the document text. The URL and URL_INFO_FILE_SIZE both report one byte more
    // than the dump, and the URL carries that size in hexadecimal.
    const uintmax_t textSize = fs::file_size(dumped);
    char expectedUrl[128];
    // %jx prints the uintmax_t size in lowercase hexadecimal, e.g. a 4095-byte dump gives 1000.
    std::snprintf(expectedUrl, sizeof expectedUrl, "local:///GenTLSystem.xml;944;%jx", textSize + 1);
    EXPECT_EQ(fields["URL"], expectedUrl);
    EXPECT_EQ(fields["URL_INFO_FILE_SIZE"], std::to_string(textSize + 1));
    // The hash the producer reports must equal the digest sha1sum computes independently from the
    // dumped file.
    EXPECT_EQ(fields["URL_INFO_FILE_SHA1_HASH"], Sha1Of(dumped));

    // One interface, the host interface, filled in by the first update only.
    EXPECT_EQ(fields["Interface list update 1 changed"], "1");
    // The second update finds nothing new, so its changed flag is 0.
    EXPECT_EQ(fields["Interface list update 2 changed"], "0");
    EXPECT_EQ(fields["Interfaces"], "1");
    EXPECT_EQ(fields["Interface 0"], "Korvel nivra GenTL Interface Module");
}

// TL_INFO_ID drops a version from the file name; the name and path follow the file.
TEST(ProducerLibrary, IdentityFollowsTheFileItWasLoadedFrom) {
    TempDir dir;
    // Copying into a fresh directory changes both the file name and the path, so each field shows
    // whether it follows the loaded file.
    const fs::path renamed = dir.path() / "ProducerKorvelNivraVeldo-1.2.3.cti";
    fs::copy_file(testing_support::BuildTreePath(PRODUCER_PATH), renamed);
    const ProcessResult probe = RunProcess(testing_support::BuildTreePath(GENTL_PROBE_PATH), {renamed.string()});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    auto fields = Fields(probe.out);
    EXPECT_EQ(fields["TL_INFO_ID"], "ProducerKorvelNivraVeldo.cti");
    EXPECT_EQ(fields["TL_INFO_NAME"], "ProducerKorvelNivraVeldo-1.2.3.cti");
    EXPECT_EQ(fields["TL_INFO_PATHNAME"], renamed.string());
}

TEST(ProducerLibrary, ProbeNamesWhatIsMissing) {
    const ProcessResult probe =
        RunProcess(testing_support::BuildTreePath(GENTL_PROBE_PATH), {"/nonexistent/Producer.cti"});
    // A path that cannot be loaded gives exit code 1 and a message naming that path on stderr.
    EXPECT_EQ(probe.exitCode, 1);
    EXPECT_NE(probe.err.find("cannot load /nonexistent/Producer.cti"), std::string::npos) << probe.err;

    // Any shared object without the GenTL functions: the probe lists what it lacks.
    const ProcessResult libc = RunProcess(testing_support::BuildTreePath(GENTL_PROBE_PATH), {"libc.so.6"});
    EXPECT_EQ(libc.exitCode, 1);
    // The missing functions are listed in a fixed order beginning with GCInitLib, GCCloseLib, so
    // the prefix can be matched as one string.
    EXPECT_NE(libc.err.find("lacks the GenTL function(s) GCInitLib, GCCloseLib"), std::string::npos) << libc.err;
}

}  // namespace
