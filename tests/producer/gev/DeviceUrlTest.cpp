/*
 * Tests ParseDeviceUrl on "local:" register URLs. It accepts the scheme in any case and an
 * optional "///", and takes the extension from the file name's last dot. It then reads an address
 * of at most eight hex digits and a hex length, each with an optional 0x or 0X. Dots in a query
 * after '?' are ignored. Other schemes, a missing scheme, a name without a dot, missing or empty
 * fields, non-hex digits and a nine-digit address are all refused.
 */
#include "gev/DeviceUrl.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct UrlCase {
    const char* text;
    bool accepted;
    const char* extension;
    uint32_t address;
    uint32_t length;
};

// gtest names each parameterized case by its URL text.
void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.text; }

class DeviceUrlParse : public ::testing::TestWithParam<UrlCase> {};

TEST_P(DeviceUrlParse, AcceptsLocalUrlsOnly) {
    const UrlCase& c = GetParam();
    Gev::DeviceUrl url;
    // Fields are compared only for accepted URLs. A refused URL makes no promise about them.
    ASSERT_EQ(c.accepted, Gev::ParseDeviceUrl(c.text, url));
    if (!c.accepted)
        return;
    EXPECT_EQ(c.extension, url.extension);
    EXPECT_EQ(c.address, url.address);
    EXPECT_EQ(c.length, url.length);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceUrlParse,
    ::testing::Values(UrlCase{"Local:Camera_v1.zip;8C400000;3A2F", true, ".zip", 0x8C400000, 0x3A2F},
                      UrlCase{"local:///camsim.xml;100000;279B", true, ".xml", 0x100000, 0x279B},
                      UrlCase{"LOCAL:c.xml;0x10;0X20", true, ".xml", 0x10, 0x20},
                      UrlCase{"local:a.b.c.zip;ffffffff;0", true, ".zip", 0xFFFFFFFF, 0},
                      // The query's dots are not the file's.
                      UrlCase{"local:Camera.zip;8C400000;3A2F?SchemaVersion=1.0.0", true, ".zip", 0x8C400000, 0x3A2F},
                      UrlCase{"local:Camera.xml;10;20?SchemaVersion=1.1.0.5", true, ".xml", 0x10, 0x20},
                      UrlCase{"file:///C:/cam.xml", false, "", 0, 0},
                      UrlCase{"http://example.org/cam.zip;10;20", false, "", 0, 0},
                      UrlCase{"loca:cam.xml;10;20", false, "", 0, 0},
                      UrlCase{"cam.xml;10;20", false, "", 0, 0},
                      UrlCase{"", false, "", 0, 0},
                      UrlCase{"local:camxml;10;20", false, "", 0, 0},
                      UrlCase{"local:cam.xml", false, "", 0, 0},
                      UrlCase{"local:cam.xml;10", false, "", 0, 0},
                      UrlCase{"local:cam.xml;1g;20", false, "", 0, 0},
                      UrlCase{"local:cam.xml;10;", false, "", 0, 0},
                      UrlCase{"local:cam.xml;100000000;20", false, "", 0, 0},
                      UrlCase{"local:cam;1.5;20", false, "", 0, 0}));

}  // namespace
