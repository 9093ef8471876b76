/*
 * Exercises the per-thread last-error record. SetLastError and SetLastErrorText store a code with
 * an optional text and return a status. CopyLastError hands back the code and text through a
 * size-in, size-out protocol, LastErrorStoreCount counts stores, and GetErrorText maps a code to
 * its standard text. A thread sees only what it stored itself, so each scenario that needs an
 * empty record runs on a new thread. ReadLastError is the common reader: it checks that
 * CopyLastError succeeds and returns both parts.
 */
#include "api/LastError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

struct Reported {
    // Starts at 1, which is not GC_ERR_SUCCESS, so a CopyLastError that left the code unwritten
    // would fail the fresh-thread check.
    GC_ERROR code = 1;
    std::string text;
};

Reported ReadLastError() {
    Reported r;
    // Zeroed and offered whole, so any text shorter than 512 bytes fits with its terminator.
    char text[512] = {};
    size_t size = sizeof text;
    EXPECT_EQ(CopyLastError(&r.code, text, &size), GC_ERR_SUCCESS);
    r.text = text;
    return r;
}

// The record is per thread, so every scenario gets a thread of its own.
template <typename Body>
void OnFreshThread(Body body) {
    // Joining before returning makes the body's expectations finish inside the calling test; the
    // new thread starts with no stored error.
    std::thread(body).join();
}

TEST(LastError, FreshThreadReadsNoError) {
    OnFreshThread([] {
        const Reported r = ReadLastError();
        EXPECT_EQ(r.code, GC_ERR_SUCCESS);
        EXPECT_EQ(r.text, "No Error");
    });
}

struct StoredCase {
    const char* name;
    bool storeFirst;
    int32_t firstCode;
    const char* firstText;
    bool secondWithText;
    int32_t expectedReturn;
    int32_t expectedCode;
    const char* expectedText;
};

// A store of GC_ERR_LAST_ERROR_STORED never overwrites what an inner layer stored.
TEST(LastError, StoringLastErrorStoredKeepsTheRecord) {
    // With nothing stored, the call returns GC_ERR_LAST_ERROR_STORED and the record stays at no
    // error. After GC_ERR_IO with text, both store variants return GC_ERR_IO and keep the stored
    // text, ignoring "other". After a stored success, the call returns GC_ERR_ERROR while the
    // record still holds success.
    const StoredCase cases[] = {
        {"nothing stored yet", false, 0, nullptr, false, GC_ERR_LAST_ERROR_STORED, 0, "No Error"},
        {"code and text kept", true, GC_ERR_IO, "link down", false, GC_ERR_IO, GC_ERR_IO, "link down"},
        {"text variant keeps too", true, GC_ERR_IO, "link down", true, GC_ERR_IO, GC_ERR_IO, "link down"},
        {"stored success reads as error", true, GC_ERR_SUCCESS, nullptr, false, GC_ERR_ERROR, GC_ERR_SUCCESS,
         "No Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OnFreshThread([&c] {
            if (c.storeFirst)
                SetLastErrorText(c.firstCode, c.firstText);
            const int32_t returned = c.secondWithText ? SetLastErrorText(GC_ERR_LAST_ERROR_STORED, "other")
                                                      : SetLastError(GC_ERR_LAST_ERROR_STORED);
            EXPECT_EQ(returned, c.expectedReturn);
            const Reported r = ReadLastError();
            EXPECT_EQ(r.code, c.expectedCode);
            EXPECT_EQ(r.text, c.expectedText);
        });
    }
}

// A caller tells by the count whether a call it made stored an error of its own, also when
// the call stored the very code and text an earlier one had left.
TEST(LastError, TheStoreCountGrowsWithEveryStoreButNotWithLastErrorStored) {
    OnFreshThread([] {
        // The start value is read rather than assumed to be zero. An identical code and text still
        // count, as does a store of success, so three stores give start + 3; the two
        // GC_ERR_LAST_ERROR_STORED calls add nothing.
        const uint64_t start = LastErrorStoreCount();
        SetLastErrorText(GC_ERR_IO, "link down");
        EXPECT_EQ(LastErrorStoreCount(), start + 1);
        SetLastErrorText(GC_ERR_IO, "link down");
        SetLastError(GC_ERR_SUCCESS);
        EXPECT_EQ(LastErrorStoreCount(), start + 3);
        SetLastError(GC_ERR_LAST_ERROR_STORED);
        SetLastErrorText(GC_ERR_LAST_ERROR_STORED, "other");
        EXPECT_EQ(LastErrorStoreCount(), start + 3);
    });
}

TEST(LastError, NullTextFallsBackToStandardTextButEmptyTextIsKept) {
    OnFreshThread([] {
        // With null text the record takes the code's standard text, the same one GetErrorText
        // returns for GC_ERR_ACCESS_DENIED.
        EXPECT_EQ(SetLastErrorText(GC_ERR_ACCESS_DENIED, nullptr), GC_ERR_ACCESS_DENIED);
        EXPECT_EQ(ReadLastError().text, "Requested operation is not allowed");

        SetLastErrorText(GC_ERR_ACCESS_DENIED, "");
        GC_ERROR code = 0;
        size_t size = 0;
        // An empty text is stored as given: the size query with no buffer reports 1, only the
        // terminator.
        EXPECT_EQ(CopyLastError(&code, nullptr, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(size, 1u);
        EXPECT_EQ(ReadLastError().text, "");

        // A later store without text drops the earlier text.
        SetLastErrorText(GC_ERR_IO, "cable");
        SetLastError(GC_ERR_TIMEOUT);
        EXPECT_EQ(ReadLastError().text, GetErrorText(GC_ERR_TIMEOUT));
    });
}

TEST(LastError, ThreadsDoNotSeeEachOthersError) {
    // Stored on the test's own thread. The fresh thread below still reads success, and its own
    // timeout does not replace this record.
    SetLastErrorText(GC_ERR_IO, "main thread failure");
    OnFreshThread([] {
        EXPECT_EQ(ReadLastError().code, GC_ERR_SUCCESS);
        SetLastError(GC_ERR_TIMEOUT);
    });
    const Reported r = ReadLastError();
    EXPECT_EQ(r.code, GC_ERR_IO);
    EXPECT_EQ(r.text, "main thread failure");
}

TEST(LastError, StandardTexts) {
    // The named codes run from -1001 to -1023. The unnamed range from -1024 down to -9999, and
    // -1000, read as unknown. Codes of -10000 and below are implementation specific, and a
    // positive code is invalid.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "No Error"},
        {-1001, "Unspecified runtime error"},
        {-1002, "Module not initialized"},
        {-1003, "Requested operation is not implemented"},
        {-1004, "Requested resource is already in use"},
        {-1005, "Requested operation is not allowed"},
        {-1006, "Given handle does not support the operation"},
        {-1007, "ID could not be connected to a resource"},
        {-1008, "The function has no data to work on"},
        {-1009, "One of the parameter given was not valid or out of range"},
        {-1010, "Communication error has occurred"},
        {-1011, "An operation's timeout time expired before it could be completed"},
        {-1012, "An operation has been aborted before it could be completed"},
        {-1013, "No Buffer announced or one or more buffers with invalid buffer size"},
        {-1014, "Resource or information is not available at a given time in a current state"},
        {-1015, "A given address is out of range or invalid for internal reasons"},
        {-1016, "The buffer given is too small for the data"},
        {-1017, "A given index is out of range"},
        {-1018, "The chunk data of a buffer could not be parsed"},
        {-1019, "A value to be written is not valid"},
        {-1020, "A requested resource is exhausted"},
        {-1021, "The system ran out of memory"},
        {-1022, "The module or device is busy and cannot carry out the operation now"},
        {-1023, "The operation cannot be carried out unambiguously in the current context"},
        {-1024, "Unknown error"},
        {-9999, "Unknown error"},
        {-10000, "Implementation specific error occurred"},
        {-10001, "Implementation specific error occurred"},
        {-12981, "Implementation specific error occurred"},
        {1, "Invalid error code"},
        {-1000, "Unknown error"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_STREQ(GetErrorText(code), text) << code;
}

struct CopyCase {
    const char* name;
    size_t givenSize;
    bool withBuffer;
    int32_t expectedStatus;
    size_t expectedSize;
    const char* expectedText;  // null: buffer untouched
};

TEST(LastError, CopyHonoursTheGivenSize) {
    // "Module not initialized" needs 23 bytes.
    const CopyCase cases[] = {
        {"size query", 0, false, GC_ERR_SUCCESS, 23, nullptr},
        {"query with smaller size writes that size back", 5, false, GC_ERR_SUCCESS, 5, nullptr},
        {"zero size with buffer", 0, true, GC_ERR_BUFFER_TOO_SMALL, 23, nullptr},
        {"short buffer gets a terminated prefix", 5, true, GC_ERR_BUFFER_TOO_SMALL, 5, "Modu"},
        {"exact fit", 23, true, GC_ERR_SUCCESS, 23, "Module not initialized"},
        {"larger buffer", 100, true, GC_ERR_SUCCESS, 23, "Module not initialized"},
    };
    // Each case runs on a fresh thread with GC_ERR_NOT_INITIALIZED stored. A null buffer is a size
    // query: size 0 is answered with 23, while a nonzero size comes back unchanged. With a buffer,
    // a size below 23 gives GC_ERR_BUFFER_TOO_SMALL: size 0 leaves the buffer untouched and
    // reports 23, and size 5 gets a 4-character prefix plus terminator and keeps 5. Sizes of 23 or
    // more succeed and report 23.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OnFreshThread([&c] {
            SetLastError(GC_ERR_NOT_INITIALIZED);
            char buffer[128];
            // Filled with '#' so the first byte shows whether CopyLastError wrote anything.
            std::memset(buffer, '#', sizeof buffer);
            GC_ERROR code = 0;
            size_t size = c.givenSize;
            EXPECT_EQ(CopyLastError(&code, c.withBuffer ? buffer : nullptr, &size), c.expectedStatus);
            // The code is handed back in every case, even when the text does not fit.
            EXPECT_EQ(code, GC_ERR_NOT_INITIALIZED);
            EXPECT_EQ(size, c.expectedSize);
            if (c.expectedText)
                EXPECT_STREQ(buffer, c.expectedText);
            else
                EXPECT_EQ(buffer[0], '#');
            // Reading never changes what is stored.
            EXPECT_EQ(ReadLastError().code, GC_ERR_NOT_INITIALIZED);
        });
    }
}

TEST(LastError, CopyRefusesAllOnesPointers) {
    auto* allOnes = reinterpret_cast<size_t*>(~uintptr_t{0});
    GC_ERROR code = 0;
    // Both calls return GC_ERR_INVALID_PARAMETER: the first with an all-ones size pointer, the
    // second with an all-ones code pointer and a null size pointer.
    EXPECT_EQ(CopyLastError(&code, nullptr, allOnes), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(CopyLastError(reinterpret_cast<GC_ERROR*>(allOnes), nullptr, nullptr), GC_ERR_INVALID_PARAMETER);
}

}  // namespace
