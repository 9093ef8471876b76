/*
 * Checks the helpers that answer one info command by filling a caller's type, buffer and size,
 * along with InfoNotImplemented and InfoToString. Each CopyCase ties one helper call to the type,
 * bytes and VERBOSE trace message it must produce. The tests run every case through a size query,
 * a short buffer, a fitting or larger buffer and captured stderr. TraceSettings swaps the global
 * trace flags and level for one scope. ScriptedInfo is a fake information object that InfoToString
 * reads; it records the command it was asked and can let its text grow between the size query and
 * the read.
 */
#include "framework/InfoCopy.h"

#include "api/GenTLTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using CopyCall = std::function<GC_ERROR(INFO_DATATYPE*, void*, size_t*)>;

// The fill byte and the two sentinels only need to differ from anything a helper writes, so a test
// can see whether the buffer, the type or the size was touched.
constexpr uint8_t kFill = 0xCC;
constexpr INFO_DATATYPE kTypeSentinel = 0x7777;
constexpr size_t kSizeSentinel = 0x5A5A;

// Copies the value's object representation in host byte order, which is what the helpers are
// expected to place in the caller's buffer.
template <typename T>
Bytes BytesOf(const T& value) {
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Keeps the terminating NUL, so "Korvel" gives 7 bytes: the size the helper reports and the "7
// size" in its trace line.
Bytes BytesOf(const char* text) {
    return Bytes(text, text + std::strlen(text) + 1);
}

// Enables exactly the info value lines and restores the process-wide settings afterwards.
class TraceSettings {
public:
    // Saves the current globals before overwriting them, and the destructor puts them back. The
    // change therefore lasts only as long as this object, and one test's settings cannot leak into
    // the next.
    TraceSettings(int32_t flags, int32_t level) : savedFlags(g_traceFlags), savedLevel(g_traceLevel) {
        g_traceFlags = flags;
        g_traceLevel = level;
    }
    ~TraceSettings() {
        g_traceFlags = savedFlags;
        g_traceLevel = savedLevel;
    }

private:
    int32_t savedFlags;
    int32_t savedLevel;
};

struct CopyCase {
    const char* label;
    CopyCall copy;
    INFO_DATATYPE type;
    Bytes value;        // what lands in the caller's buffer; its length is the needed size
    std::string trace;  // the message of the VERBOSE line, empty when nothing is traced
};

// Built fresh on each call, with one case per data type. The size_t case expects the value widened
// to a uint64_t, so 8 bytes. The pointer case uses a made-up address that is only copied, never
// dereferenced. Trace texts must match to the character, including the trailing space that all but
// the bool8 lines carry. The buffer case expects no trace at all.
std::vector<CopyCase> AllDataTypes() {
    static const uint8_t blob[] = {0x00, 0x70, 0x00, 0x00, 0x18};
    const void* const pointer = reinterpret_cast<const void*>(static_cast<uintptr_t>(0x1234));
    return {
        {"string", [](auto t, auto b, auto s) { return CopyInfoString(t, b, s, "Korvel", "PORT_INFO_VENDOR"); },
         INFO_DATATYPE_STRING, BytesOf("Korvel"),
         "Identifier 'PORT_INFO_VENDOR' (INFO_DATATYPE_STRING type, 7 size) : Korvel "},
        {"empty string", [](auto t, auto b, auto s) { return CopyInfoString(t, b, s, "", "URL_INFO_FILENAME"); },
         INFO_DATATYPE_STRING, Bytes{0}, "Identifier 'URL_INFO_FILENAME' (INFO_DATATYPE_STRING type, 1 size) :  "},
        {"int32", [](auto t, auto b, auto s) { return CopyInfoInt32(t, b, s, -7, "MODULE_PRIVATE_INFO_TL_TYPE_VALUE"); },
         INFO_DATATYPE_INT32, BytesOf(int32_t{-7}),
         "Identifier 'MODULE_PRIVATE_INFO_TL_TYPE_VALUE' (INFO_DATATYPE_INT32 type, 4 size) : -7 "},
        {"uint32",
         [](auto t, auto b, auto s) { return CopyInfoUInt32(t, b, s, 0xFFFFFFF0u, "TL_INFO_GENTL_VER_MINOR"); },
         INFO_DATATYPE_UINT32, BytesOf(uint32_t{0xFFFFFFF0u}),
         "Identifier 'TL_INFO_GENTL_VER_MINOR' (INFO_DATATYPE_UINT32 type, 4 size) : 4294967280 "},
        {"uint64",
         [](auto t, auto b, auto s) { return CopyInfoUInt64(t, b, s, 0x1122334455667788ull, "URL_INFO_FILE_SIZE"); },
         INFO_DATATYPE_UINT64, BytesOf(uint64_t{0x1122334455667788ull}),
         "Identifier 'URL_INFO_FILE_SIZE' (INFO_DATATYPE_UINT64 type, 8 size) : 1234605616436508552 "},
        {"size_t", [](auto t, auto b, auto s) { return CopyInfoSizeT(t, b, s, size_t{4096}, "BUFFER_INFO_SIZE"); },
         INFO_DATATYPE_SIZET, BytesOf(uint64_t{4096}),
         "Identifier 'BUFFER_INFO_SIZE' (INFO_DATATYPE_SIZET type, 8 size) : 4096 "},
        {"pointer", [pointer](auto t, auto b, auto s) { return CopyInfoPtr(t, b, s, pointer, "-"); },
         INFO_DATATYPE_PTR, BytesOf(pointer), "Identifier '-' (INFO_DATATYPE_PTR type, 8 size) : 0x1234 "},
        {"bool8 true", [](auto t, auto b, auto s) { return CopyInfoBool8(t, b, s, true, "PORT_INFO_ACCESS_READ"); },
         INFO_DATATYPE_BOOL8, Bytes{1}, "Identifier 'PORT_INFO_ACCESS_READ' (INFO_DATATYPE_BOOL8 type, 1 size) : 1"},
        {"bool8 false", [](auto t, auto b, auto s) { return CopyInfoBool8(t, b, s, false, "PORT_INFO_ACCESS_NA"); },
         INFO_DATATYPE_BOOL8, Bytes{0}, "Identifier 'PORT_INFO_ACCESS_NA' (INFO_DATATYPE_BOOL8 type, 1 size) : 0"},
        {"buffer", [](auto t, auto b, auto s) { return CopyInfoBuffer(t, b, s, blob, sizeof blob); },
         INFO_DATATYPE_BUFFER, Bytes(blob, blob + sizeof blob), ""},
    };
}

// Builds the expected stderr line for a message: a fixed prefix with the module name, the VERBOSE
// level and the category field as printed, then the message and a newline.
std::string TraceLine(const std::string& message) {
    return "[GenTL][" + std::string(GetTraceModuleName()) + "][VERBOSE][0x02] " + message + "\n";
}

// A null buffer is a size query. The call succeeds and writes only the type and the needed size,
// for example 7 for "Korvel" and 8 for the size_t case.
TEST(InfoCopy, SizeQueryWritesTypeAndNeededSizeOnly) {
    for (const auto& c : AllDataTypes()) {
        SCOPED_TRACE(c.label);
        INFO_DATATYPE type = kTypeSentinel;
        size_t size = kSizeSentinel;
        EXPECT_EQ(c.copy(&type, nullptr, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.value.size());
    }
}

TEST(InfoCopy, ShortBufferFailsAfterSettingTypeAndLeavesSizeAndBufferAlone) {
    for (const auto& c : AllDataTypes()) {
        SCOPED_TRACE(c.label);
        // Tries a size of zero and one byte short. For the one-byte values (the empty string and
        // both bool8 cases) both tries are 0, since 1 - 1 = 0.
        for (size_t given : {size_t{0}, c.value.size() - 1}) {
            // Four extra fill bytes show that nothing is written past the value's length either.
            Bytes buffer(c.value.size() + 4, kFill);
            INFO_DATATYPE type = kTypeSentinel;
            size_t size = given;
            EXPECT_EQ(c.copy(&type, buffer.data(), &size), GC_ERR_BUFFER_TOO_SMALL);
            EXPECT_EQ(type, c.type);
            // The size stays at what the caller gave rather than being set to the needed size.
            EXPECT_EQ(size, given);
            EXPECT_EQ(buffer, Bytes(c.value.size() + 4, kFill));
        }
    }
}

TEST(InfoCopy, FittingOrLargerBufferReceivesValueAndExactSize) {
    for (const auto& c : AllDataTypes()) {
        SCOPED_TRACE(c.label);
        // A spare of 0 is the exact fit and 9 is a larger buffer. In both cases the size comes
        // back as the value's length, not the buffer's.
        for (size_t spare : {size_t{0}, size_t{9}}) {
            Bytes buffer(c.value.size() + spare, kFill);
            INFO_DATATYPE type = kTypeSentinel;
            size_t size = buffer.size();
            EXPECT_EQ(c.copy(&type, buffer.data(), &size), GC_ERR_SUCCESS);
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(size, c.value.size());
            Bytes expected = c.value;
            // Pads the expected bytes with the fill value so the whole buffer is compared, proving
            // that the tail past the value stays untouched.
            expected.resize(buffer.size(), kFill);
            EXPECT_EQ(buffer, expected);
        }
    }
}

TEST(InfoCopy, DeliveredValueIsTracedOnceAtVerboseInResultCategory) {
    // Enables only the result category at VERBOSE for this test; the old settings return when the
    // settings object goes out of scope.
    const TraceSettings settings(TRACE_CAT_RESULT, TRACE_LEVEL_VERBOSE);
    for (const auto& c : AllDataTypes()) {
        SCOPED_TRACE(c.label);
        Bytes buffer(c.value.size());
        INFO_DATATYPE type = kTypeSentinel;

        testing::internal::CaptureStderr();
        size_t size = 0;
        // A size query, then a buffer one byte short; neither may print, so stderr must stay empty
        // across both calls.
        c.copy(&type, nullptr, &size);
        size = c.value.size() - 1;
        c.copy(&type, buffer.data(), &size);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "size queries and failures are not traced";

        testing::internal::CaptureStderr();
        size = buffer.size();
        c.copy(&type, buffer.data(), &size);
        // Expects exactly one line per delivered value, or nothing for the buffer case, whose
        // trace text is empty.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.trace.empty() ? "" : TraceLine(c.trace));
    }
}

TEST(InfoCopy, NothingIsTracedBelowVerboseOrWithoutResultCategory) {
    using Settings = std::pair<int32_t, int32_t>;
    // First the result category at INFO, which is below VERBOSE, then every category except result
    // at DEBUG; each setting must suppress the line.
    for (const auto& [flags, level] : {Settings{TRACE_CAT_RESULT, TRACE_LEVEL_INFO},
                                       Settings{~TRACE_CAT_RESULT, TRACE_LEVEL_DEBUG}}) {
        const TraceSettings settings(flags, level);
        char buffer[8];
        INFO_DATATYPE type = kTypeSentinel;
        // Eight bytes hold "abc" and its NUL, so the call succeeds and the empty stderr comes from
        // the settings alone.
        size_t size = sizeof buffer;
        testing::internal::CaptureStderr();
        EXPECT_EQ(CopyInfoString(&type, buffer, &size, "abc", "TL_INFO_VENDOR"), GC_ERR_SUCCESS);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

// The answer to an unknown command overwrites both sentinels: the type becomes
// INFO_DATATYPE_UNKNOWN and the size becomes 0.
TEST(InfoCopy, UnknownCommandAnswerClearsTypeAndSize) {
    INFO_DATATYPE type = kTypeSentinel;
    size_t size = kSizeSentinel;
    EXPECT_EQ(InfoNotImplemented(&type, &size), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(type, INFO_DATATYPE_UNKNOWN);
    EXPECT_EQ(size, 0u);
}

// Answers every command with a scripted status, type and text the way an information
// object does (a null buffer is a size query), and records what it was asked with. The
// text can grow once after the first size query, as a device's name may.
class ScriptedInfo : public IEnumerationInfo {
public:
    GC_ERROR status = GC_ERR_SUCCESS;
    INFO_DATATYPE type = INFO_DATATYPE_STRING;
    std::string text;  // without the terminating NUL
    std::string grownText;
    // Makes a successful answer report a needed size of 0, as if the text had no NUL at all.
    bool claimsSizeZero = false;

    // Written by GetInfo: the last command asked and the count of size queries, which also
    // triggers the growth of the text.
    uint32_t askedCommand = 0;
    int sizeQueries = 0;

    // The type is written before the status check, so a failed answer still reports a type. A null
    // buffer reports the needed size and, on the first query only, swaps in grownText. With "ab"
    // and "abcdef", the query answers 3, and a read into 3 bytes then fails with
    // GC_ERR_BUFFER_TOO_SMALL because 7 bytes are now needed.
    GC_ERROR GetInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override {
        askedCommand = iInfoCmd;
        *piType = type;
        if (status != GC_ERR_SUCCESS)
            return status;
        const size_t needed = claimsSizeZero ? 0 : text.size() + 1;
        if (!pBuffer) {
            *piSize = needed;
            if (++sizeQueries == 1 && !grownText.empty())
                text = grownText;
            return GC_ERR_SUCCESS;
        }
        // A short buffer returns without touching the size.
        if (*piSize < needed)
            return GC_ERR_BUFFER_TOO_SMALL;
        // Copies the needed bytes, the text plus its NUL, straight from c_str.
        std::memcpy(pBuffer, text.c_str(), needed);
        *piSize = needed;
        return GC_ERR_SUCCESS;
    }
    GC_ERROR GetPrivateInfo(uint32_t, INFO_DATATYPE*, void*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    const char* GetID() override { return ""; }
    // The copy carries all scripted state, the counters included.
    std::shared_ptr<IEnumerationInfo> Clone() override { return std::make_shared<ScriptedInfo>(*this); }
};

// Only a successful answer of type string gives text. A failed status, a non-string type or a
// claimed size of 0 all give an empty result. The 5000-character case rules out a fixed-size read.
// The growing case expects the grown text, so InfoToString must still succeed when the read no
// longer fits the queried size.
TEST(InfoToString, ReadsTextsOfAnyLengthAndOnlySuccessfulTextAnswers) {
    struct Case {
        const char* label;
        GC_ERROR status;
        INFO_DATATYPE type;
        std::string text;
        std::string grownText;
        bool claimsSizeZero;
        std::string expected;
    };
    const std::string longText(5000, 'x');
    const Case cases[] = {
        {"text", GC_ERR_SUCCESS, INFO_DATATYPE_STRING, "GEV", "", false, "GEV"},
        {"empty text", GC_ERR_SUCCESS, INFO_DATATYPE_STRING, "", "", false, ""},
        {"not a text", GC_ERR_SUCCESS, INFO_DATATYPE_INT32, "abcd", "", false, ""},
        {"failed", GC_ERR_NOT_AVAILABLE, INFO_DATATYPE_STRING, "abc", "", false, ""},
        {"size zero", GC_ERR_SUCCESS, INFO_DATATYPE_STRING, "abc", "", true, ""},
        {"longer than any fixed buffer", GC_ERR_SUCCESS, INFO_DATATYPE_STRING, longText, "", false, longText},
        {"grows after the size query", GC_ERR_SUCCESS, INFO_DATATYPE_STRING, "ab", "abcdef", false, "abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto info = std::make_shared<ScriptedInfo>();
        info->status = c.status;
        info->type = c.type;
        info->text = c.text;
        info->grownText = c.grownText;
        info->claimsSizeZero = c.claimsSizeZero;
        // Checks through askedCommand that the command number reaches GetInfo unchanged.
        EXPECT_EQ(InfoToString(info, 7), c.expected);
        EXPECT_EQ(info->askedCommand, 7u);
    }
}

// A null object yields an empty string rather than an error.
TEST(InfoToString, NoObjectGivesEmptyText) {
    EXPECT_EQ(InfoToString(nullptr, 0), "");
}

}  // namespace
