#include "version/VersionNumber.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
// GCC 12 warns falsely inside <regex> when built with the sanitizers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#else
#include <regex>
#endif
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using ProducerHost::VersionNumber;

namespace {

// Reads the first count components by index; the cases below check separately that component gives
// 0 past the end.
std::vector<uint32_t> componentsOf(const VersionNumber& version, size_t count) {
    std::vector<uint32_t> components;
    for (size_t i = 0; i < count; ++i)
        components.push_back(version.component(i));
    return components;
}

struct StrictCase {
    std::string input;
    bool valid;
    std::string text;
    std::vector<uint32_t> components;  // checked as far as given, then one 0 beyond
};

// gtest calls this overload to print a failing parameter, so a case shows up by its input text.
void PrintTo(const StrictCase& c, std::ostream* os) { *os << '"' << c.input << '"'; }

class StrictParse : public testing::TestWithParam<StrictCase> {};

TEST_P(StrictParse, GivesComponentsAndCanonicalText) {
    const StrictCase& c = GetParam();
    const VersionNumber version(c.input);
    EXPECT_EQ(version.isValid(), c.valid);
    EXPECT_EQ(version.text(), c.text);
    std::ostringstream printed;
    printed << version;
    EXPECT_EQ(printed.str(), c.text);
    EXPECT_EQ(componentsOf(version, c.components.size()), c.components);
    // The component just past the listed ones and the one at index 1000 must both be 0.
    EXPECT_EQ(version.component(c.components.size()), 0u);
    EXPECT_EQ(version.component(1000), 0u);

    // Assigning a text to a version that holds 9.9.9 must replace it completely, validity
    // included.
    VersionNumber assigned(9, 9, 9);
    assigned = c.input;
    EXPECT_EQ(assigned.isValid(), c.valid);
    EXPECT_EQ(assigned.text(), c.text);
}

// 4294967296 is 2^32, whose low 32 bits are 0, giving "1.0". 18446744073709551615 is 2^64-1 and
// keeps 4294967295, while 4294967297 is 2^32+1 and keeps 1. 18446744073709551616 is 2^64, one past
// what 64 bits hold, so that whole version is invalid. Surrounding whitespace, signs, letters, a
// comma, an embedded NUL or a single component each make a text invalid.
INSTANTIATE_TEST_SUITE_P(
    Texts, StrictParse,
    testing::Values(StrictCase{"3.0.1", true, "3.0.1", {3, 0, 1}}, StrictCase{"4.7.3.0", true, "4.7.3.0", {4, 7, 3, 0}},
                    StrictCase{"1.2", true, "1.2", {1, 2}}, StrictCase{"007.010", true, "7.10", {7, 10}},
                    StrictCase{"03.0.01", true, "3.0.1", {3, 0, 1}},
                    StrictCase{"1.2.3.4.5.6.7", true, "1.2.3.4.5.6.7", {1, 2, 3, 4, 5, 6, 7}},
                    StrictCase{"4294967295.1", true, "4294967295.1", {4294967295u, 1}},
                    // Only the low 32 bits of a component are kept.
                    StrictCase{"1.4294967296", true, "1.0", {1, 0}},
                    StrictCase{"18446744073709551615.4294967297", true, "4294967295.1", {4294967295u, 1}},
                    StrictCase{"00000000000000000000000000000002.3", true, "2.3", {2, 3}},
                    // Beyond 64 bits the whole version is refused.
                    StrictCase{"1.18446744073709551616", false, "0.0.0.0", {}},
                    StrictCase{"99999999999999999999999.1", false, "0.0.0.0", {}},
                    StrictCase{"", false, "0.0.0.0", {}}, StrictCase{"3", false, "0.0.0.0", {}},
                    StrictCase{"3.", false, "0.0.0.0", {}}, StrictCase{".3", false, "0.0.0.0", {}},
                    StrictCase{"3..1", false, "0.0.0.0", {}}, StrictCase{"3.0.1 ", false, "0.0.0.0", {}},
                    StrictCase{" 3.0.1", false, "0.0.0.0", {}}, StrictCase{"3.0.1\n", false, "0.0.0.0", {}},
                    StrictCase{"v3.0.1", false, "0.0.0.0", {}}, StrictCase{"-3.0", false, "0.0.0.0", {}},
                    StrictCase{"+3.0", false, "0.0.0.0", {}}, StrictCase{"3.0a", false, "0.0.0.0", {}},
                    StrictCase{"3,0", false, "0.0.0.0", {}}, StrictCase{".", false, "0.0.0.0", {}},
                    StrictCase{std::string("3.0\0.1", 6), false, "0.0.0.0", {}}));

TEST(VersionNumberConstruction, FromIntegersKeepsEveryArgument) {
    EXPECT_EQ(VersionNumber(3, 0).text(), "3.0");
    EXPECT_EQ(VersionNumber(3, 0, 1).text(), "3.0.1");
    EXPECT_EQ(VersionNumber(4, 7, 3, 0).text(), "4.7.3.0");
    EXPECT_EQ(VersionNumber(1, 2, 3, 4, 4294967295u).text(), "1.2.3.4.4294967295");
    EXPECT_TRUE(VersionNumber(0, 0).isValid());
    // Literal texts take the text operators.
    EXPECT_TRUE(VersionNumber(4, 7, 3) == "4.7.3.0");
    EXPECT_TRUE("3.0.0" < VersionNumber(3, 0, 1));
}

struct CompareCase {
    VersionNumber left;
    std::string right;
    // -1, 0 or 1 from left.compare(right).
    int expected;
};

void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.left << " vs \"" << c.right << '"'; }

class Compare : public testing::TestWithParam<CompareCase> {};

TEST_P(Compare, ComponentWiseWithMissingComponentsZero) {
    const CompareCase& c = GetParam();
    // right is parsed from the text, so the operators are checked against both the parsed version
    // and the raw string, and the reversed compare must give the negated result.
    const VersionNumber right(c.right);
    ASSERT_TRUE(right.isValid());
    EXPECT_EQ(c.left.compare(right), c.expected);
    EXPECT_EQ(right.compare(c.left), -c.expected);

    // The same relation through all 18 operators, text on either side.
    EXPECT_EQ(c.left == right, c.expected == 0);
    EXPECT_EQ(c.left != right, c.expected != 0);
    EXPECT_EQ(c.left < right, c.expected < 0);
    EXPECT_EQ(c.left > right, c.expected > 0);
    EXPECT_EQ(c.left <= right, c.expected <= 0);
    EXPECT_EQ(c.left >= right, c.expected >= 0);
    EXPECT_EQ(c.left == c.right, c.expected == 0);
    EXPECT_EQ(c.left != c.right, c.expected != 0);
    EXPECT_EQ(c.left < c.right, c.expected < 0);
    EXPECT_EQ(c.left > c.right, c.expected > 0);
    EXPECT_EQ(c.left <= c.right, c.expected <= 0);
    EXPECT_EQ(c.left >= c.right, c.expected >= 0);
    EXPECT_EQ(c.right == c.left, c.expected == 0);
    EXPECT_EQ(c.right != c.left, c.expected != 0);
    // With the text on the left the relation mirrors, so right > left must agree with left <
    // right.
    EXPECT_EQ(c.right > c.left, c.expected < 0);
    EXPECT_EQ(c.right < c.left, c.expected > 0);
    EXPECT_EQ(c.right >= c.left, c.expected <= 0);
    EXPECT_EQ(c.right <= c.left, c.expected >= 0);
}

// 3.0.1 is below 3.0.10 because components compare as numbers, 1 < 10, not as text. 4.7.3 equals
// 4.7.3.0.0 because missing components count as 0, while 4.7.3.0.1 is above it. 10.0 beats 9.99 on
// the first component.
INSTANTIATE_TEST_SUITE_P(
    Pairs, Compare,
    testing::Values(CompareCase{VersionNumber(3, 0, 1), "3.0.10", -1}, CompareCase{VersionNumber(3, 0, 9), "3.0.10", -1},
                    CompareCase{VersionNumber(3, 0, 1), "3.0.1.0", 0}, CompareCase{VersionNumber(4, 7, 3, 0), "4.7.3.1", -1},
                    CompareCase{VersionNumber(4, 7, 3), "4.7.3.0", 0}, CompareCase{VersionNumber(4, 7, 3), "4.7.3.0.0", 0},
                    CompareCase{VersionNumber(4, 7, 3, 1), "4.7.3", 1}, CompareCase{VersionNumber(4, 7, 3), "4.7.3.0.1", -1},
                    CompareCase{VersionNumber(2, 9, 9, 9), "3.0", -1}, CompareCase{VersionNumber(10, 0), "9.99", 1},
                    CompareCase{VersionNumber(0, 0), "0.0.0.0", 0},
                    CompareCase{VersionNumber(4294967295u, 0), "4294967294.4294967295", 1}));

TEST(VersionNumberCompare, InvalidOperandThrowsAndEveryOperatorIsFalse) {
    const VersionNumber valid(0, 0, 0, 0);
    for (const std::string text : {"", "3", "3.", ".3", "3..1", "3.0.1 ", "a3.0.1", "1.99999999999999999999"}) {
        SCOPED_TRACE(text);
        const VersionNumber invalid(text);
        EXPECT_EQ(invalid.text(), "0.0.0.0");
        try {
            (void)invalid.compare(valid);
            ADD_FAILURE() << "compare accepted an invalid version";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Comparison of invalid version numbers is not defined.");
        }
        EXPECT_THROW((void)valid.compare(invalid), std::runtime_error);

        // The standard function objects call the operators; each must return false, so equal and
        // not-equal are both false and an invalid version is not even equal to itself.
        const std::vector<std::function<bool(const VersionNumber&, const VersionNumber&)>> relations = {
            std::equal_to<VersionNumber>(), std::not_equal_to<VersionNumber>(), std::less<VersionNumber>(),
            std::greater<VersionNumber>(), std::less_equal<VersionNumber>(), std::greater_equal<VersionNumber>()};
        for (const auto& relation : relations) {
            EXPECT_FALSE(relation(invalid, valid));
            EXPECT_FALSE(relation(valid, invalid));
            EXPECT_FALSE(relation(invalid, invalid));
        }
        // Text operands: an invalid text on either side, and "0.0.0.0" against an invalid version.
        EXPECT_FALSE(valid == text);
        EXPECT_FALSE(valid != text);
        EXPECT_FALSE(valid < text);
        EXPECT_FALSE(valid > text);
        EXPECT_FALSE(valid <= text);
        EXPECT_FALSE(valid >= text);
        EXPECT_FALSE(text == valid);
        EXPECT_FALSE(text != valid);
        EXPECT_FALSE(text < valid);
        EXPECT_FALSE(text > valid);
        EXPECT_FALSE(text <= valid);
        EXPECT_FALSE(text >= valid);
        EXPECT_FALSE(invalid == std::string("0.0.0.0"));
        EXPECT_FALSE(std::string("0.0.0.0") != invalid);
    }
}

struct SearchCase {
    std::string input;
    std::string text;  // "0.0.0.0" and not valid when nothing is found
    std::string prefix;
    std::string suffix;
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << '"' << c.input << '"'; }

class SearchingParse : public testing::TestWithParam<SearchCase> {};

TEST_P(SearchingParse, FindsTheFirstVersionText) {
    const SearchCase& c = GetParam();
    // The outs start as marker texts, so a case can show that they were left alone when nothing is
    // found.
    std::string prefix = "untouched prefix";
    std::string suffix = "untouched suffix";
    const VersionNumber version(c.input, &prefix, &suffix);
    EXPECT_EQ(version.text(), c.text);
    EXPECT_EQ(prefix, c.prefix);
    EXPECT_EQ(suffix, c.suffix);
    // Null outs are allowed and change nothing else.
    EXPECT_EQ(VersionNumber(c.input, nullptr, nullptr).text(), c.text);
    EXPECT_EQ(VersionNumber(c.input, &prefix, nullptr).text(), c.text);
}

// The found version is the first run of two or more digit groups joined by single dots. In
// "a1..2.3b" the "1." before a second dot is not a version, so 2.3 is found. A trailing dot goes
// to the suffix, and "build 12" has no dot and is skipped.
INSTANTIATE_TEST_SUITE_P(
    Texts, SearchingParse,
    testing::Values(SearchCase{"V3.0.1-beta", "3.0.1", "V", "-beta"}, SearchCase{"firmware 3.2.0-rc1", "3.2.0", "firmware ", "-rc1"},
                    SearchCase{"1.2.3.", "1.2.3", "", "."}, SearchCase{"4.7.3.0", "4.7.3.0", "", ""},
                    SearchCase{"build 12 version 1.10 (2.0)", "1.10", "build 12 version ", " (2.0)"},
                    SearchCase{"a1..2.3b", "2.3", "a1..", "b"}, SearchCase{"x.1.2", "1.2", "x.", ""},
                    SearchCase{"7.8\n", "7.8", "", "\n"}, SearchCase{"01.002 rest", "1.2", "", " rest"},
                    // Found, but a component beyond 64 bits makes it invalid; the outs still show where.
                    SearchCase{"v1.99999999999999999999!", "0.0.0.0", "v", "!"},
                    // Nothing found: invalid, outs as they were.
                    SearchCase{"release 42", "0.0.0.0", "untouched prefix", "untouched suffix"},
                    SearchCase{"", "0.0.0.0", "untouched prefix", "untouched suffix"},
                    SearchCase{"3. 1", "0.0.0.0", "untouched prefix", "untouched suffix"},
                    SearchCase{".5.", "0.0.0.0", "untouched prefix", "untouched suffix"}));

// Every text of up to six characters over digits, dots, a letter and a blank, against
// the grammar written as regular expressions (ECMAScript, whose leftmost greedy search
// is the one wanted here).
TEST(VersionNumberGrammar, AgreesWithTheRegularExpressionsOnEveryShortText) {
    // whole is the strict grammar and must match the entire text. inside is the searched form, for
    // which regex_search takes the leftmost match and extends it greedily.
    const std::regex whole("([0-9]+\\.)+[0-9]+");
    const std::regex inside("[0-9]+\\.[0-9]+(\\.[0-9]+)*");
    // Five characters over lengths 0 to 6 give 1+5+25+125+625+3125+15625 = 19531 texts.
    const std::string alphabet = "09.a ";
    std::vector<std::string> texts = {""};
    for (size_t length = 1; length <= 6; ++length) {
        // The size is taken before appending, so each round extends only texts of the previous
        // length and never the ones it just added.
        const size_t previous = texts.size();
        for (size_t i = 0; i < previous; ++i)
            if (texts[i].size() == length - 1)
                for (char c : alphabet)
                    texts.push_back(texts[i] + c);
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE("text \"" + text + "\"");
        const bool wellFormed = std::regex_match(text, whole);
        EXPECT_EQ(VersionNumber(text).isValid(), wellFormed);

        std::smatch match;
        const bool found = std::regex_search(text, match, inside);
        std::string prefix = "-";
        std::string suffix = "-";
        const VersionNumber searched(text, &prefix, &suffix);
        EXPECT_EQ(searched.isValid(), found);
        if (found) {
            // Prefix and suffix must be exactly the text before and after the regex match.
            EXPECT_EQ(prefix, match.prefix().str());
            EXPECT_EQ(suffix, match.suffix().str());
            // The found version must equal the strict parse of the matched text.
            EXPECT_EQ(searched, VersionNumber(match.str()));
        } else {
            // No match leaves both outs at their "-" marker.
            EXPECT_EQ(prefix, "-");
            EXPECT_EQ(suffix, "-");
        }
    }
}

}  // namespace
