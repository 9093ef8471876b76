// GCInitLib, GCCloseLib and TLOpen/TLClose with the real host layer. The library state is
// process-wide and the first initialisation of a process behaves differently, so every
// scenario runs in a fresh process (a threadsafe death test re-executes this binary).
#include "api/HandleRegistry.h"
#include "api/LastError.h"
#include "api/LibraryState.h"

#include <gentl/GenTL.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct Record {
    GC_ERROR code = 0;
    std::string text;
};

Record Last() {
    Record record;
    char text[256] = {};
    size_t size = sizeof text;
    CopyLastError(&record.code, text, &size);
    record.text = text;
    return record;
}

// Inside the child a failed check must end the process with a message, not just mark the
// test failed: only the exit code reaches the parent.
#define REQUIRE(condition)                                                       \
    do {                                                                         \
        if (!(condition)) {                                                      \
            std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition); \
            std::_Exit(1);                                                       \
        }                                                                        \
    } while (0)

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Lifecycle, FirstInitialisationPrimesOnlyItsOwnThread) {
    EXPECT_EXIT(
        {
            // This thread loaded the library: it starts with "not initialised".
            Record loaded = Last();
            REQUIRE(loaded.code == GC_ERR_NOT_INITIALIZED);
            REQUIRE(loaded.text == "Module not initialized");

            // Before GCInitLib everything else is refused, and the refusal is not stored.
            SetLastErrorText(GC_ERR_IO, "kept");
            GC_ERROR code = 0;
            size_t size = 0;
            REQUIRE(GCGetLastError(&code, nullptr, &size) == GC_ERR_NOT_INITIALIZED);
            REQUIRE(GCCloseLib() == GC_ERR_NOT_INITIALIZED);
            TL_HANDLE tl = nullptr;
            REQUIRE(TLOpen(&tl) == GC_ERR_NOT_INITIALIZED);
            REQUIRE(Last().code == GC_ERR_IO && Last().text == "kept");
            SetLastError(GC_ERR_NOT_INITIALIZED);

            Record initialiser;
            GC_ERROR initStatus = -1;
            std::thread other([&] {
                initStatus = GCInitLib();
                initialiser = Last();
            });
            other.join();
            REQUIRE(initStatus == GC_ERR_SUCCESS);
            REQUIRE(initialiser.code == GC_ERR_SUCCESS);
            REQUIRE(initialiser.text == "No Error");
            REQUIRE(Last().code == GC_ERR_NOT_INITIALIZED);

            // A second initialisation is refused and stored.
            REQUIRE(GCInitLib() == GC_ERR_RESOURCE_IN_USE);
            REQUIRE(Last().code == GC_ERR_RESOURCE_IN_USE);

            // Closing and initialising again leaves the caller's last error alone.
            REQUIRE(GCCloseLib() == GC_ERR_SUCCESS);
            REQUIRE(GCCloseLib() == GC_ERR_NOT_INITIALIZED);
            SetLastErrorText(GC_ERR_TIMEOUT, "from before");
            REQUIRE(GCInitLib() == GC_ERR_SUCCESS);
            REQUIRE(Last().code == GC_ERR_TIMEOUT && Last().text == "from before");
            REQUIRE(GCCloseLib() == GC_ERR_SUCCESS);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Lifecycle, GetInfoWorksWithoutTransportLayer) {
    EXPECT_EXIT(
        {
            REQUIRE(GCInitLib() == GC_ERR_SUCCESS);
            INFO_DATATYPE type = 0;
            size_t size = 0;
            REQUIRE(GCGetInfo(TL_INFO_VENDOR, &type, nullptr, &size) == GC_ERR_SUCCESS);
            REQUIRE(type == INFO_DATATYPE_STRING && size > 1);

            REQUIRE(GCGetInfo(TL_INFO_VENDOR, nullptr, nullptr, &size) == GC_ERR_INVALID_PARAMETER);
            GC_ERROR code = 0;
            char text[128];
            size_t textSize = sizeof text;
            REQUIRE(GCGetLastError(&code, text, &textSize) == GC_ERR_SUCCESS);
            REQUIRE(code == GC_ERR_INVALID_PARAMETER);
            REQUIRE(std::strcmp(text, "One of the parameter given was not valid or out of range") == 0);
            REQUIRE(GCCloseLib() == GC_ERR_SUCCESS);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Lifecycle, TransportLayerOpenCloseAndReopen) {
    EXPECT_EXIT(
        {
            REQUIRE(GCInitLib() == GC_ERR_SUCCESS);
            TL_HANDLE first = nullptr;
            REQUIRE(TLOpen(&first) == GC_ERR_SUCCESS);
            REQUIRE(first != nullptr);
            REQUIRE(HandleFromPointer(first) == TransportLayerHandle());

            TL_HANDLE again = nullptr;
            REQUIRE(TLOpen(&again) == GC_ERR_RESOURCE_IN_USE);
            REQUIRE(again == nullptr);
            REQUIRE(TLClose(reinterpret_cast<TL_HANDLE>(0x7fff0)) == GC_ERR_INVALID_HANDLE);
            REQUIRE(TransportLayerHandle() == HandleFromPointer(first));

            REQUIRE(TLClose(first) == GC_ERR_SUCCESS);
            REQUIRE(TransportLayerHandle() == 0);
            REQUIRE(!HandleRegistry::Instance().FindModule(HandleFromPointer(first)));
            TL_HANDLE second = nullptr;
            REQUIRE(TLOpen(&second) == GC_ERR_SUCCESS);
            REQUIRE(HandleFromPointer(second) > HandleFromPointer(first));

            // Closing the library closes the open transport layer and forgets every handle.
            REQUIRE(GCCloseLib() == GC_ERR_SUCCESS);
            REQUIRE(TransportLayerHandle() == 0);
            REQUIRE(GCInitLib() == GC_ERR_SUCCESS);
            REQUIRE(!HandleRegistry::Instance().FindModule(HandleFromPointer(second)));
            TL_HANDLE third = nullptr;
            REQUIRE(TLOpen(&third) == GC_ERR_SUCCESS);
            REQUIRE(HandleFromPointer(third) > HandleFromPointer(second));
            REQUIRE(GCCloseLib() == GC_ERR_SUCCESS);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
