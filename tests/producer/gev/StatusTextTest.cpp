/*
 * Checks the status-text helpers: the library message lookup, the "Error 0x…: text" form and its
 * storage as the last error. It also covers printf-style formatting with its length caps and the
 * error-severity test.
 */
#include "api/LastError.h"
#include "gev/StatusText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StatusText, IsTheLibraryMessageOfTheStatus) {
    EXPECT_EQ("The requested operation timed out.", GxStatusText(GX_E_TIMEOUT));
    // A status without a library message gives an empty string.
    EXPECT_EQ("", GxStatusText(0xE1FFFFFFu));
}

TEST(StatusText, LibraryErrorTextShowsTheStatusInLowerCaseHex) {
    // The status comes as eight lower-case hex digits, followed by the library message.
    EXPECT_EQ("Error 0xe1000007: The requested operation timed out.", LibraryErrorText(GX_E_TIMEOUT));
}

TEST(StatusText, ALibraryErrorIsStoredAsTheLastError) {
    // The stored code is the generic GC_ERR_ERROR, and the stored text is the same string
    // LibraryErrorText builds.
    EXPECT_EQ(GC_ERR_LAST_ERROR_STORED, ReportLibraryError(GX_E_TIMEOUT));
    GC_ERROR code = GC_ERR_SUCCESS;
    char text[128] = {};
    size_t size = sizeof(text);
    ASSERT_EQ(GC_ERR_SUCCESS, CopyLastError(&code, text, &size));
    EXPECT_EQ(GC_ERR_ERROR, code);
    EXPECT_STREQ("Error 0xe1000007: The requested operation timed out.", text);
}

struct FormatCase {
    const char* format;
    std::string expected;
};

// Names each parameter by its format and prints "null" for a null pointer instead of dereferencing
// it.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << (c.format ? c.format : "null"); }

class FormatStatus : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatStatus, FillsTheFormatWithTextAndStatus) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(c.expected, FormatStatusText(c.format, "Lost.", 0xE1000016u));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FormatStatus,
    ::testing::Values(FormatCase{"Failed: %s (0x%08X)", "Failed: Lost. (0xE1000016)"},
                      FormatCase{"", "error formating string "},
                      FormatCase{nullptr, "null pointer in formatString"}));

TEST(StatusText, LongOutputIsCut) {
    const std::string text(2000, 'x');
    // FormatStatusText cuts its result to 1023 characters and FormatText to 255.
    EXPECT_EQ(1023u, FormatStatusText("%s%08X", text, 1).size());
    EXPECT_EQ(255u, FormatText("%s", text.c_str()).size());
    EXPECT_EQ("Register 0x00000A00", FormatText("Register 0x%08X", 0xA00u));
}

TEST(StatusText, ErrorSeverityIsBothTopBits) {
    EXPECT_TRUE(Gev::IsErrorStatus(GX_E_TIMEOUT));
    EXPECT_FALSE(Gev::IsErrorStatus(GX_S_FALSE));
    // 0x80000000 sets only the top bit, so it is not an error; GX_E_TIMEOUT, 0xE1000007, sets
    // both.
    EXPECT_FALSE(Gev::IsErrorStatus(0x80000000u));
    EXPECT_FALSE(Gev::IsErrorStatus(GX_S_OK));
}

}  // namespace
