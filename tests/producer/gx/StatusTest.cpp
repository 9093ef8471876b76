/*
 * These tests pin down how library statuses are built, tested and turned into text. Device status
 * codes from a camera, system error numbers and library codes map onto one status layout whose top
 * two bits mark an error. GxDecodeStatus and GxImp::DecodeStatus look the text up, with a size
 * query followed by a copy. Further tests cover the UTF-8 escaping of invalid bytes, the version
 * query and the parsing of receive buffer sizes.
 */
#include "gx/GvcpStatusName.h"
#include "gx/GxLibrary.h"
#include "gx/GxStatus.h"
#include "gx/StatusMessages.h"
#include "gx/Utf8Validation.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace {

// The low 16 bits keep the device code and its top bit decides severity: 0x8006 becomes an error
// status, while 0x0100 and 0x7FFF become non-error statuses. Device status 0 maps to GX_S_OK, and
// each mapping must also convert back.
TEST(GxStatusConversion, DeviceStatusesKeepTheirCodeAndSeverity) {
    const struct {
        uint16_t device;
        GxStatus expected;
    } cases[] = {
        {0x0000, GX_S_OK},      {0x8001, 0xE1018001}, {0x8006, 0xE1018006},
        {0x0100, 0x61010100},   {0x8FFF, 0xE1018FFF}, {0x7FFF, 0x61017FFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(GxStatusFromDeviceStatus(c.device), c.expected);
        EXPECT_EQ(GxStatusToDeviceStatus(c.expected), c.device);
    }
    EXPECT_FALSE(GxIsError(GxStatusFromDeviceStatus(0x0100)));
    EXPECT_TRUE(GxIsError(GxStatusFromDeviceStatus(0x8006)));
}

// Any status that did not come from a device, whether success, time-out or system error, maps back
// to the single device status 0x8008.
TEST(GxStatusConversion, OtherStatusesAnswerAGenericDeviceError) {
    for (GxStatus status : {GX_E_TIMEOUT, GX_S_FALSE, GxStatusFromErrno(EPERM)})
        EXPECT_EQ(GxStatusToDeviceStatus(status), 0x8008) << std::hex << status;
}

TEST(GxStatusConversion, ErrorNumbersBecomeSystemFacilityErrors) {
    EXPECT_EQ(GxStatusFromErrno(ETIMEDOUT), 0xE102006Eu);
    // Only the low 16 bits of the error number survive: 0x12345 becomes 0xE1022345.
    EXPECT_EQ(GxStatusFromErrno(0x12345), 0xE1022345u);
    EXPECT_TRUE(GxIsError(GxStatusFromErrno(EINTR)));
    EXPECT_EQ(GxFacility(GxStatusFromErrno(EINTR)), Gx::kFacilitySystem);
}

// Both of the top two bits must be set. 0xBFFFFFFF lacks the second one and is not an error, while
// 0xC0000000 has both.
TEST(GxStatusConversion, OnlyBothSeverityBitsMakeAnError) {
    EXPECT_FALSE(GxIsError(0xBFFFFFFF));
    EXPECT_TRUE(GxIsError(0xC0000000));
    EXPECT_FALSE(GxIsError(GX_S_FALSE));
}

struct DecodeCase {
    GxStatus code;
    char* buffer;
    size_t size;
    GxStatus expectedStatus;
    size_t expectedLength;
};

// The reported length is the size the text needs. A null buffer of size 0 only queries it, a
// buffer of exactly that size succeeds, and one byte less gives GX_E_BUFFER_TOO_SMALL while still
// reporting the length.
TEST(GxDecodeStatus, SizesAndBuffers) {
    char small[10];
    char large[1024];
    const DecodeCase cases[] = {
        {GX_E_TIMEOUT, nullptr, 0, GX_S_OK, 35},
        {GX_E_INVALID_PARAMETER, small, sizeof small, GX_E_BUFFER_TOO_SMALL, 19},
        {GX_E_INVALID_PARAMETER, large, 19, GX_S_OK, 19},
        {GX_E_INVALID_PARAMETER, large, 18, GX_E_BUFFER_TOO_SMALL, 19},
        {GX_E_BUFFER_INCOMPLETE, large, sizeof large, GX_S_OK, 383},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << " size " << std::dec << c.size);
        size_t length = 0;
        EXPECT_EQ(GxDecodeStatus(c.code, c.buffer, c.size, &length), c.expectedStatus);
        EXPECT_EQ(length, c.expectedLength);
    }
}

TEST(GxDecodeStatus, CopiesTheTextWithItsTerminator) {
    char buffer[64];
    // Filling with '#' makes EXPECT_STREQ fail unless a terminator was actually written.
    std::memset(buffer, '#', sizeof buffer);
    ASSERT_EQ(GxDecodeStatus(0x21000001, buffer, sizeof buffer, nullptr), GX_S_OK);
    EXPECT_STREQ(buffer, "False.");
    ASSERT_EQ(GxDecodeStatus(GX_E_UNINITIALIZED, buffer, sizeof buffer, nullptr), GX_S_OK);
    EXPECT_STREQ(buffer, "Uninitialized status");
    // This device status has a text longer than 64 bytes.
    ASSERT_EQ(GxDecodeStatus(0xE1018006, buffer, sizeof buffer, nullptr), GX_E_BUFFER_TOO_SMALL);
}

TEST(GxDecodeStatus, RejectsWhatItCannotAnswer) {
    char buffer[8];
    size_t length = 77;
    // A null buffer with a nonzero size is a parameter error.
    EXPECT_EQ(GxDecodeStatus(GX_E_TIMEOUT, nullptr, 5, &length), GX_E_INVALID_PARAMETER);
    // Codes without a text answer GX_S_FALSE and leave the length untouched, which stays 77.
    for (GxStatus unknown : {0x12345678u, 0xE1000000u, 0xE1000024u, 0xE1018018u, GxStatusFromErrno(EPERM)}) {
        EXPECT_EQ(GxDecodeStatus(unknown, buffer, sizeof buffer, &length), GX_S_FALSE) << std::hex << unknown;
        EXPECT_EQ(length, 77u);
    }
}

// A camera may answer any status GigE Vision defines: each has words, so that neither its
// trace nor its report says that the text could not be found.
TEST(GxDecodeStatus, EveryStatusGigEVisionNamesHasAText) {
    // Device codes for which GvcpStatusName has no name are skipped; every named one must decode.
    for (uint32_t code = 0x8001; code <= 0x8FFF; ++code) {
        if (GxImp::GvcpStatusName(static_cast<uint16_t>(code)).empty())
            continue;
        std::string text;
        EXPECT_EQ(GxImp::DecodeStatus(GxStatusFromDeviceStatus(static_cast<uint16_t>(code)), &text), GX_S_OK)
            << std::hex << code;
    }
}

TEST(GxDecodeStatus, TextsOfLostControlAndOfTheLaterDeviceStatuses) {
    const std::pair<GxStatus, const char*> cases[] = {
        {GX_E_CONTROL_LOST, "Control of the device was lost."},
        {GX_E_CONTROL_TAKEN, "Control of the device was lost: another application controls it."},
        {0xE101800F, "The device's current configuration does not allow the request."},
        {0xE1018010, "The requested packet is not yet available."},
        {0xE1018011, "The requested packet and the packets before it are no longer in the device's memory."},
        {0xE1018012, "The requested packet is no longer in the device's memory."},
        {0xE1018014, "The requested packet is temporarily unavailable."},
        {0xE1018017, "The leader or trailer does not fit into the packet size of the stream channel."},
    };
    for (const auto& [code, expected] : cases) {
        std::string text;
        EXPECT_EQ(GxImp::DecodeStatus(code, &text), GX_S_OK) << std::hex << code;
        EXPECT_EQ(text, expected);
    }
}

TEST(GxDecodeStatus, EveryTextIsPlainAndNonEmpty) {
    int known = 0;
    // Every code of the two error facilities is tried, and each text found must be non-empty
    // printable ASCII.
    for (uint32_t facility : {0xE1000000u, 0xE1010000u}) {
        for (uint32_t code = 0; code <= 0x8FFF; ++code) {
            std::string text;
            if (GxImp::DecodeStatus(facility | code, &text) != GX_S_OK)
                continue;
            ++known;
            EXPECT_FALSE(text.empty());
            for (char c : text)
                EXPECT_TRUE(c >= 0x20 && c < 0x7F) << std::hex << (facility | code);
        }
    }
    // 0x21000001 is the one text outside the two error facilities.
    EXPECT_EQ(known + 1, 59);
}

// Valid sequences of one to four bytes pass unchanged, including an embedded zero. Every byte that
// is not part of a valid sequence is replaced on its own by three bytes, so the two-byte overlong
// slash grows to six.
TEST(Utf8Validation, KeepsValidSequencesAndEscapesEveryOtherByte) {
    const struct {
        const char* name;
        std::string input;
        std::string expected;
    } cases[] = {
        {"ascii", "abc", "abc"},
        {"two to four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"lone latin-1 byte", "a\xE9z", "a\xED\xB3\xA9z"},
        {"overlong slash", "\xC0\xAF", "\xED\xB3\x80\xED\xB2\xAF"},
        {"cut sequence at end", "\xE2\x82", "\xED\xB3\xA2\xED\xB2\x82"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\xED\xB3\xB4\xED\xB2\x90\xED\xB2\x80\xED\xB2\x80"},
        {"encoded surrogate", "\xED\xA0\x80", "\xED\xB3\xAD\xED\xB2\xA0\xED\xB2\x80"},
        {"embedded zero", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GxImp::ToValidatedUtf8(c.input), c.expected) << c.name;
}

TEST(GxLibrary, VersionIsFixed) {
    uint32_t parts[5] = {9, 9, 9, 9, 9};
    // Each out-parameter is preset to 9 so that the test notices any part that is not written.
    EXPECT_EQ(GxGetVersion(&parts[0], &parts[1], &parts[2], &parts[3], &parts[4]), GX_S_OK);
    EXPECT_EQ(parts[0], 4u);
    EXPECT_EQ(parts[1], 7u);
    EXPECT_EQ(parts[2], 3u);
    EXPECT_EQ(parts[3], 0u);
    EXPECT_EQ(parts[4], 0u);
    // Null out-pointers are accepted.
    EXPECT_EQ(GxGetVersion(nullptr, nullptr, nullptr, nullptr, nullptr), GX_S_OK);
    EXPECT_STREQ(GxGetVersionString(), "4.7.3.0");
}

// Leading blanks are skipped and trailing text is ignored, so "8192kB" gives 8192 and is not
// scaled. Zero, negative, non-numeric and empty input is refused, as is 4294967296 and anything
// that overflows; a null text fails as well.
TEST(GxLibrary, ReceiveBufferSizeTakesOnlyUsableNumbers) {
    const struct {
        const char* text;
        bool accepted;
        int64_t size;
    } cases[] = {
        {"131072", true, 131072}, {" 4096", true, 4096},  {"8192kB", true, 8192}, {"0", false, 0},
        {"-5", false, 0},         {"abc", false, 0},      {"", false, 0},         {"4294967296", false, 0},
        {"99999999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        int64_t size = 0;
        EXPECT_EQ(Gx::ParseReceiveBufferSize(c.text, &size), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(size, c.size) << c.text;
        }
    }
    EXPECT_FALSE(Gx::ParseReceiveBufferSize(nullptr, nullptr));
}

}  // namespace
