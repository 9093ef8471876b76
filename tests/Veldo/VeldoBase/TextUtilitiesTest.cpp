// Environment expansion and the text utilities, as tables of values.
#include "Environment.h"
#include "Utilities.h"
#include "Version.h"

#include <GenICam/GCException.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using GenICam::gcstring;

// Each case runs through both the std::string and gcstring overloads, which must agree on text and
// count. The count is the number of references replaced. An unset variable still counts and
// expands to nothing, as in "$(UNSET_VELDO_VARIABLE)/x" becoming "/x" with 1.
TEST(EnvironmentExpansion, ReferencesQuirksAndResults) {
    setenv("HOME", "/home/u", 1);
    setenv("VELDO_TEST_NESTED", "$(HOME)", 1);
    unsetenv("UNSET_VELDO_VARIABLE");
    // The text between the two percent signs of "5% and 7%" is read as a variable name. Unsetting
    // it makes that case expand to just "5".
    unsetenv(" and 7");
    struct Case {
        const char* text;
        const char* expanded;
        int32_t result;
    };
    // An expanded value is not expanded again, so the nested variable yields "$(HOME)" with a
    // count of 1. An unterminated or empty $() is left as it is.
    const Case cases[] = {
        {"$(HOME)/x", "/home/u/x", 1},
        {"%HOME%/x", "/home/u/x", 1},
        {"a$$b", "a$b", 0},
        {"$(UNSET_VELDO_VARIABLE)/x", "/x", 1},
        {"$(HOME", "$(HOME", 0},
        {"$()x", "$()x", 0},
        {"100% done", "100%% done", 0},
        {"50%%", "50%%", 0},
        {"5% and 7%", "5", 1},
        {"%", "%%", 1},
        {"%x", "%%x", 1},
        {"x%", "x%%", 1},
        {"%%", "%%", 0},
        {"$$", "$$", 0},
        {"$$$", "$$", 0},
        {"$(VELDO_TEST_NESTED)", "$(HOME)", 1},
        {"plain", "plain", 0},
        {"", "", 0},
        {"$(HOME)$(HOME)", "/home/u/home/u", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string standard = c.text;
        EXPECT_EQ(Veldo::ExpandEnvironmentVariables(standard), c.result);
        EXPECT_EQ(standard, c.expanded);
        gcstring genicam = c.text;
        EXPECT_EQ(Veldo::ExpandEnvironmentVariables(genicam), c.result);
        EXPECT_EQ(genicam, c.expanded);
    }
    // A failed lookup, including one with an empty name, leaves the output unchanged. A variable
    // set to empty text is still found.
    std::string value = "kept";
    EXPECT_FALSE(Veldo::GetEnvironmentVariable("", value));
    EXPECT_FALSE(Veldo::GetEnvironmentVariable("UNSET_VELDO_VARIABLE", value));
    EXPECT_EQ(value, "kept");
    setenv("VELDO_TEST_EMPTY", "", 1);
    EXPECT_TRUE(Veldo::GetEnvironmentVariable("VELDO_TEST_EMPTY", value));
    EXPECT_EQ(value, "");
}

TEST(HexCoding, EncodesWithSeparatorsAndDecodesSkippingOtherCharacters) {
    const unsigned char bytes[] = {0x0A, 0xFF, 0x10};
    char buffer[9];
    // On success the return is the text length, 8 for "0a-ff-10". When the buffer is short the
    // return is the size needed with the terminator, 9. A null buffer of size 0 just asks for the
    // size, 6 for two bytes with ":". A null input gives 0.
    EXPECT_EQ(Veldo::HexEncode(bytes, 3, buffer, 9, "-"), 8u);
    EXPECT_STREQ(buffer, "0a-ff-10");
    EXPECT_EQ(Veldo::HexEncode(bytes, 3, buffer, 8, "-"), 9u) << "too small: the needed size";
    EXPECT_EQ(Veldo::HexEncode(bytes, 2, nullptr, 0, ":"), 6u);
    EXPECT_EQ(Veldo::HexEncode(nullptr, 2, buffer, 9, ":"), 0u);
    EXPECT_EQ(Veldo::HexEncode(bytes, 2, ":"), "0a:ff");
    EXPECT_EQ(Veldo::HexEncode(bytes, 0, ":"), "");

    unsigned char out[4] = {};
    // Decoding skips the separator and accepts both letter cases. An odd digit count yields 0. A
    // short output returns the bytes needed: 3 for "0a0b0c".
    EXPECT_EQ(Veldo::HexDecode("0a:FF", out, sizeof out), 2u);
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(Veldo::HexDecode("0a:F", out, sizeof out), 0u) << "odd digit count";
    EXPECT_EQ(Veldo::HexDecode("0a0b0c", out, 2), 3u) << "too small: the bytes needed";
    EXPECT_EQ(Veldo::HexDecode(gcstring(), out, 4), 0u);
}

TEST(Tokens, ExactDelimitersAndKeyValuePairs) {
    gcstring token = "unchanged";
    const gcstring text = "a||b|c||d";
    struct TokenCase {
        size_t index;
        bool found;
        const char* token;
    };
    // The delimiter matches only as a whole string, so the single bar in "b|c" stays inside the
    // token. Index 3 is past the last token; it fails and leaves the output empty.
    for (const TokenCase& c : {TokenCase{0, true, "a"}, TokenCase{1, true, "b|c"}, TokenCase{2, true, "d"},
                               TokenCase{3, false, ""}}) {
        EXPECT_EQ(Veldo::GetToken(token, text, c.index, "||"), c.found) << c.index;
        EXPECT_EQ(token, c.token) << c.index;
    }
    EXPECT_TRUE(Veldo::GetToken(token, "whole", 0, ","));
    EXPECT_EQ(token, "whole");
    EXPECT_TRUE(Veldo::GetToken(token, "a,,b", 1, ","));
    EXPECT_EQ(token, "") << "an empty token between two delimiters";
    // An empty delimiter finds nothing.
    EXPECT_FALSE(Veldo::GetToken(token, "a", 0, ""));

    gcstring key, value;
    const char* pairs = " Model = x1 && SerialNumber=42 ";
    // The text is split on "&", and the empty piece between the two ampersands is skipped, so
    // index 1 is the second pair. Keys and values come back trimmed.
    EXPECT_TRUE(Veldo::GetKeyValuePair(pairs, "&", 0, &key, &value));
    EXPECT_EQ(key, "Model");
    EXPECT_EQ(value, "x1");
    EXPECT_TRUE(Veldo::GetKeyValuePair(pairs, "&", 1, &key, &value));
    EXPECT_EQ(key, "SerialNumber");
    EXPECT_EQ(value, "42");
    EXPECT_FALSE(Veldo::GetKeyValuePair(pairs, "&", 2, &key, &value));
    // The value runs only up to the second "=".
    EXPECT_TRUE(Veldo::GetKeyValuePair("a=b=c", "&", 0, &key, &value));
    EXPECT_EQ(value, "b");
    // A text without "=" is a key with an empty value, while "==" has no key and fails.
    EXPECT_TRUE(Veldo::GetKeyValuePair(" lonely ", "&", 0, &key, &value));
    EXPECT_EQ(key, "lonely");
    EXPECT_EQ(value, "");
    EXPECT_FALSE(Veldo::GetKeyValuePair("==", "&", 0, &key, &value));
    EXPECT_FALSE(Veldo::GetKeyValuePair("a", "&", 0, &key, &value)) << "shorter than 2";
    // Without output pointers the call fails.
    EXPECT_FALSE(Veldo::GetKeyValuePair("a=b", "&", 0, nullptr, nullptr));

    EXPECT_TRUE(Veldo::FindKeyValue(pairs, "&", "SerialNumber", &value));
    EXPECT_EQ(value, "42");
    // Keys are matched case-sensitively.
    EXPECT_FALSE(Veldo::FindKeyValue(pairs, "&", "serialnumber", &value));
}

TEST(TextUtilities, TrimsNumbersSpacesFilesAndEnvironmentDescriptions) {
    // Spaces, tabs and newlines are trimmed from one side only.
    EXPECT_EQ(Veldo::TrimLeft(" \t x \n"), "x \n");
    EXPECT_EQ(Veldo::TrimRight(" \t x \n"), " \t x");
    EXPECT_EQ(Veldo::UIntToString(4294967295u), "4294967295");
    EXPECT_EQ(Veldo::EncodeSpaces("a b  c"), "a%20b%20%20c");
    // A null text throws InvalidArgumentException instead of returning empty text.
    EXPECT_THROW(Veldo::EncodeSpaces(nullptr), GenICam::InvalidArgumentException);

    char path[] = "/tmp/veldo-text-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    gcstring content = "old";
    Veldo::LoadTextFile(path, content);
    EXPECT_EQ(content, "") << "an empty file";
    {
        std::ofstream file(path, std::ios::binary);
        file << "line 1\n" << std::string(5000, 'x');
    }
    Veldo::LoadTextFile(path, content);
    // The first line's 7 characters plus 5000 give 5007, so the whole file is read.
    EXPECT_EQ(content.size(), 5007u);
    unlink(path);
    // A missing file throws RuntimeException.
    EXPECT_THROW(Veldo::LoadTextFile(path, content), GenICam::RuntimeException);

    setenv("VELDO_TEST_DESCRIBED", "on", 1);
    unsetenv("VELDO_TEST_MISSING");
    EXPECT_EQ(Veldo::DescribeEnvironmentVariable("VELDO_TEST_DESCRIBED"), "VELDO_TEST_DESCRIBED=on");
    // An unset variable reads as "<n/a>", and a null name gives empty text.
    EXPECT_EQ(Veldo::DescribeEnvironmentVariable("VELDO_TEST_MISSING"), "VELDO_TEST_MISSING=<n/a>");
    EXPECT_EQ(Veldo::DescribeEnvironmentVariable(nullptr), "");
}

TEST(Version, NumbersAndText) {
    uint32_t build = 0;
    // Any output pointer may be null; only the ones given are written.
    Veldo::GetVeldoVersion(nullptr, nullptr, nullptr, &build);
    EXPECT_EQ(build, 65432u);
    Veldo::GetVeldoVersion(nullptr, nullptr, nullptr, nullptr);
    uint32_t major = 0, minor = 9, sub = 9;
    // minor and sub start at 9, so the check shows both were overwritten with 0.
    Veldo::GetVeldoVersion(&major, &minor, &sub, nullptr);
    EXPECT_EQ(major, 8u);
    EXPECT_EQ(minor + sub, 0u);
    // The text joins major, minor, sub and build with dots, matching the numbers read above.
    EXPECT_STREQ(Veldo::GetVeldoVersionString(), "8.0.0.65432");
}

}  // namespace
