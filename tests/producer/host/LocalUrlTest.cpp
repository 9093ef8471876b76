/*
 * Checks parseLocalUrl on a table of URLs, each given twice: as plain text, and zero-padded the
 * way the camera's 512-byte register holds it. For every accepted URL the address, length and
 * zipped flag must come out as listed; refused URLs only need the false result. A second test pins
 * how a zero byte inside a token ends a number.
 */
#include "host/LocalUrl.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ProducerHost::parseLocalUrl;

// The URL as the camera's 512-byte register holds it: the text, then zero bytes.
std::string InRegister(const std::string& text) {
    // resize pads with '\0' to exactly 512 bytes, which the trace label tests for.
    std::string url = text;
    url.resize(512, '\0');
    return url;
}

struct UrlCase {
    const char* url;
    bool accepted;
    uint32_t address;
    uint64_t length;
    bool zipped;
};

TEST(LocalUrl, AcceptsExactlyFiveTokensOfALocalUrl) {
    // Tokens split at runs of '.', ':' and ';'. So local, camera, zip, 8000000 and 3A2C make five
    // tokens, cam.rev.zip makes one too many, cam alone one too few, and SchemaVersion=1.0.0 adds
    // two through its dots. Numbers are hex with or without 0x.
    const UrlCase cases[] = {
        {"local:camera.zip;8000000;3A2C", true, 0x8000000, 0x3A2C, true},
        {"Local:///Camera.xml;10000;fa0", true, 0x10000, 0xFA0, false},
        {"LOCAL:FILE.ZIP;1000;2000", true, 0x1000, 0x2000, true},
        {"local:file.Zip;1000;2000", true, 0x1000, 0x2000, true},
        {"local:file.XML;1000;2000", true, 0x1000, 0x2000, false},
        {"local:file.zipx;1000;2000", true, 0x1000, 0x2000, false},
        {"local:file.zip;0x1000;0x20", true, 0x1000, 0x20, true},
        {"local:file.zip;1000;2000?SchemaVersion=1", true, 0x1000, 0x2000, true},
        {"local:file.zip;123456789;10", true, 0x23456789, 0x10, true},  // address keeps its low 32 bits
        {"local:file.zip;1000;ffffffffffffffff", true, 0x1000, 0xFFFFFFFFFFFFFFFF, true},
        {"::;local:;.file..zip;;1000;;2000", true, 0x1000, 0x2000, true},  // separator runs drop out
        {"local: /dir/file.xml; 10; 20", true, 0x10, 0x20, false},
        // refused
        {"", false, 0, 0, false},
        {"local:file.zip;1000", false, 0, 0, false},
        {"local:file.zip;1000;2000?SchemaVersion=1.0.0", false, 0, 0, false},
        {"local:cam.rev.zip;1000;2000", false, 0, 0, false},
        {"local:cam;1000;2000", false, 0, 0, false},
        {"locale:file.zip;1000;2000", false, 0, 0, false},
        {"http://host/file.zip;1000;2000", false, 0, 0, false},
        {"file:///file.zip;1000;2000", false, 0, 0, false},
        {"local:file.zip;xyz;2000", false, 0, 0, false},
        {"local:file.zip;1000;xyz", false, 0, 0, false},
        {"local:file.zip;1000;1ffffffffffffffff", false, 0, 0, false},
        {"local:file.zip;1ffffffffffffffff;10", false, 0, 0, false},
    };
    for (const auto& c : cases) {
        for (const std::string& url : {std::string(c.url), InRegister(c.url)}) {
            SCOPED_TRACE(std::string(c.url) + (url.size() == 512 ? " (in register)" : ""));
            // Outputs start at values no case expects, so an accepted URL that left one of them
            // unwritten would fail.
            uint32_t address = 0xDEAD;
            uint64_t length = 0xBEEF;
            bool zipped = !c.zipped;
            ASSERT_EQ(parseLocalUrl(url, address, length, zipped), c.accepted);
            if (!c.accepted)
                continue;
            EXPECT_EQ(address, c.address);
            EXPECT_EQ(length, c.length);
            EXPECT_EQ(zipped, c.zipped);
        }
    }
}

TEST(LocalUrl, ZeroBytesBelongToTheTokens) {
    uint32_t address = 0;
    uint64_t length = 0;
    bool zipped = false;
    // A zero byte does not separate: the number ends at it and the rest of its token is ignored.
    EXPECT_TRUE(parseLocalUrl(std::string("local:file.zip;10;20\0\0" "30", 24), address, length, zipped));
    EXPECT_EQ(length, 0x20u);
    // The third token begins with a zero byte, so it has no digits and the URL is refused.
    EXPECT_FALSE(parseLocalUrl(std::string("local:file.zip;10;\0" "20", 20), address, length, zipped));
}

}  // namespace
