// The dump's own texts between double quotes, as a YAML reader must take them back: what
// YAML allows bare stays as it is, the rest becomes an escape, and bytes that are no UTF-8
// never reach the dump as they are.
#include "DumpTexts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(YamlDoubleQuoted, EscapesWhatAYamlReaderWouldNotTakeAsItIs) {
    struct Case {
        const char* name;
        std::string text;
        std::string quoted;
    };
    const Case cases[] = {
        {"plain text", "Failed: see 0x4000fc", R"("Failed: see 0x4000fc")"},
        {"nothing", "", R"("")"},
        {"quote and backslash", R"(say "C:\x")", R"("say \"C:\\x\"")"},
        {"line breaks and tab", "a\r\nb\tc", R"("a\r\nb\tc")"},
        {"NUL, other controls, DEL", std::string("a\0b\x01\x1f\x7f", 6), R"("a\0b\x01\x1F\x7F")"},
        {"C1 control and next line", "\xc2\x80\xc2\x85", R"("\x80\x85")"},
        {"letters of any script", "\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80", "\"\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80\""},
        {"line and paragraph separators", "\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
        {"byte order mark and non-characters", "\xef\xbb\xbf\xef\xbf\xbe\xef\xbf\xbf", R"("\uFEFF\uFFFE\uFFFF")"},
        {"stray continuation byte", "a\x80z", R"("a\x80z")"},
        {"sequence cut short at the end", "a\xc3", R"("a\xC3")"},
        {"sequence cut short by a letter", "\xe6\x97z", R"("\xE6\x97z")"},
        {"overlong form", "\xc0\xaf", R"("\xC0\xAF")"},
        {"surrogate", "\xed\xa0\x80", R"("\xED\xA0\x80")"},
        {"past U+10FFFF", "\xf4\x90\x80\x80\xf5", R"("\xF4\x90\x80\x80\xF5")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FeatureDumper::YamlDoubleQuoted(c.text), c.quoted);
    }
}

}  // namespace
