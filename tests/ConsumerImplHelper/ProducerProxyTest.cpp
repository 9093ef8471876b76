// Loading and binding a producer file, the error text of a failed call, and reading a
// port's GenApi document through its local URL.
#include "ConsumerTestSupport.h"
#include "paths/BuildTreePath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

using namespace consumer_tests;
using GenTLConsumerImplHelper::CProducerProxy;

namespace {

// The search path has empty pieces between colons, a directory that does not exist, and a last
// directory ending in '/'. A bare name must pass all of these and still be found in the build-tree
// directory.
TEST(ProducerProxyLoad, BareNameIsLookedForInTheSearchPathSkippingEmptyPieces) {
    const std::string searchPath =
        std::string("::/nonexistent-nivra-dir::") + testing_support::BuildTreePath(TEST_PRODUCER_DIR) + "/:";
    setenv("GENICAM_GENTL64_PATH", searchPath.c_str(), 1);
    Proxy local;
    EXPECT_TRUE(local.Load(kTestProducerName));
    EXPECT_TRUE(local.IsLoaded());
}

TEST(ProducerProxyLoad, DirectoryEndingInBackslashGetsNoSlash) {
    // On Linux a backslash is an ordinary file-name character: the candidate
    // "<dir>/x\ProducerTest.cti" only exists when no '/' was put between.
    char folder[] = "/tmp/nivra-consumer-XXXXXX";
    // mkdtemp rewrites the XXXXXX in folder in place, so folder holds the real directory name
    // afterwards. It returns null when the directory could not be made.
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string link = std::string(folder) + "/x\\" + kTestProducerName;
    ASSERT_EQ(::symlink(testing_support::BuildTreePath(TEST_PRODUCER_PATH), link.c_str()), 0);
    // The search path entry ends in the backslash itself, so appending the name with nothing in
    // between gives exactly the link's path.
    const std::string searchPath = std::string(folder) + "/x\\";
    setenv("GENICAM_GENTL64_PATH", searchPath.c_str(), 1);
    Proxy local;
    // EXPECT rather than ASSERT lets the test go on, so the link and directory below are removed
    // even when the load fails.
    EXPECT_TRUE(local.Load(kTestProducerName));
    ::unlink(link.c_str());
    ::rmdir(folder);
}

// A name that has a directory part is tried only as given. A valid search path must not rescue it,
// and the loader error must name the path that failed.
TEST(ProducerProxyLoad, NameWithDirectoryIsNotRetriedInTheSearchPath) {
    setenv("GENICAM_GENTL64_PATH", testing_support::BuildTreePath(TEST_PRODUCER_DIR), 1);
    Proxy local;
    EXPECT_FALSE(local.Load("./nowhere/ProducerTest.cti"));
    EXPECT_NE(local.LastLoaderError().find("./nowhere/ProducerTest.cti"), std::string::npos);
}

TEST(ProducerProxyInit, FailuresNameTheirCause) {
    // With no search path, the bare name can only be looked up through the dynamic loader's own
    // path, where it does not exist.
    unsetenv("GENICAM_GENTL64_PATH");
    {
        Proxy local;
        const std::string text = DescriptionOf<GenICam::RuntimeException>([&] { local.Init("NoSuchProducer.cti"); });
        // rfind(prefix, 0) == 0 checks that the text starts with the prefix. The next line
        // requires loader text after the colon.
        EXPECT_EQ(text.rfind("Failed to load the producer file NoSuchProducer.cti: ", 0), 0u) << text;
        EXPECT_GT(text.size(), std::strlen("Failed to load the producer file NoSuchProducer.cti: "));
        EXPECT_FALSE(local.isInitialized);
    }
    {
        // A real library that is no producer: refused at the first function.
        Proxy local;
        // libz loads as a shared library but has no GCInitLib. The file therefore stays loaded
        // while isInitialized stays false.
        EXPECT_EQ(DescriptionOf<GenICam::RuntimeException>([&] { local.Init("libz.so.1"); }),
                  "Invalid GenTL producer that doesn't export the GCInitLib function.");
        EXPECT_TRUE(local.IsLoaded());
        EXPECT_FALSE(local.isInitialized);
    }
    {
        // Bound up to the one before it, then refused.
        Proxy local;
        // The pointers checked below show that binding stops at the first missing function.
        // DSGetNumBufferSegments before it is bound, while DSGetBufferSegmentInfo and EventGetData
        // stay null.
        EXPECT_EQ(DescriptionOf<GenICam::RuntimeException>(
                      [&] { local.Init(testing_support::BuildTreePath(FAKE_PRODUCER_NO_SEGMENT_INFO_PATH)); }),
                  "Invalid GenTL producer that doesn't export the DSGetBufferSegmentInfo function.");
        EXPECT_NE(local.DSGetNumBufferSegments, nullptr);
        EXPECT_EQ(local.DSGetBufferSegmentInfo, nullptr);
        EXPECT_EQ(local.EventGetData, nullptr);
    }
    {
        Proxy local;
        // Here every function binds, EventKill included, but the producer's own initialization
        // returns an error. That code appears in hex at the end of the text, and the library stays
        // loaded.
        EXPECT_EQ(DescriptionOf<GenICam::RuntimeException>(
                      [&] { local.Init(testing_support::BuildTreePath(FAKE_PRODUCER_PATH)); }),
                  "Failed to initialize GenTL producer: fffffc14");
        EXPECT_FALSE(local.isInitialized);
        EXPECT_TRUE(local.IsLoaded());
        EXPECT_NE(local.EventKill, nullptr);
    }
    {
        Proxy local;
        local.Init(testing_support::BuildTreePath(TEST_PRODUCER_PATH));
        EXPECT_TRUE(local.isInitialized);
        EXPECT_NE(local.DSGetBufferSegmentInfo, nullptr);
        EXPECT_NE(local.EventKill, nullptr);
    }
}

// Address and length are read as hex even without "0x", so "10000;2F00" gives 0x10000 and 0x2F00.
// Leading "///" is stripped, anything after '?' is ignored, and a space before a number is
// accepted but one after it is not. The file name is filled in even when the parse fails.
TEST(ProducerProxyUrl, LocalUrlsParseAsTheyShould) {
    struct Case {
        const char* location;
        bool ok;
        const char* file;
        uint64_t address;
        uint64_t length;
    };
    const Case cases[] = {
        {"///Device.zip;10000;2F00", true, "Device.zip", 0x10000, 0x2F00},
        {"Device.xml;0x8000000;0x3A2C?SchemaVersion=1.1.0", true, "Device.xml", 0x8000000, 0x3A2C},
        {"Device.xml; 10;20", true, "Device.xml", 0x10, 0x20},
        {"Device.xml;10", false, "Device.xml", 7, 7},
        {"Device.xml;10 ;20", false, "Device.xml", 7, 7},
        {"Device.xml;;20", false, "Device.xml", 7, 7},
        {"Device.xml", false, "Device.xml", 7, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        std::string file;
        // The sentinel 7 shows that a failed parse leaves address and length untouched.
        uint64_t address = 7;
        uint64_t length = 7;
        EXPECT_EQ(Proxy::ParseLocalUrl(c.location, file, address, length), c.ok);
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(length, c.length);
    }
}

// A port that the test scripts: its URL, and how many bytes a read reports.
struct ScriptedPort {
    // These are static because plain function pointers cannot capture state. SetUp resets the read
    // script before each test.
    static std::string url;
    static size_t reportedRead;  // 0: as asked
    // readAddress and readSize record what the last Read was asked for. bufferFill is how many 'x'
    // bytes Read writes.
    static uint64_t readAddress;
    static size_t readSize;
    static size_t bufferFill;

    static GC_ERROR NumUrls(PORT_HANDLE, uint32_t* count) {
        *count = 1;
        return GC_ERR_SUCCESS;
    }
    static GC_ERROR UrlInfo(PORT_HANDLE, uint32_t, URL_INFO_CMD, INFO_DATATYPE*, void* buffer, size_t* size) {
        // This is a two-call size protocol. A short buffer gets back the needed size, including
        // the terminating zero, along with GC_ERR_BUFFER_TOO_SMALL, so the caller can ask again at
        // that size.
        if (*size < url.size() + 1) {
            *size = url.size() + 1;
            return GC_ERR_BUFFER_TOO_SMALL;
        }
        std::memcpy(buffer, url.c_str(), url.size() + 1);
        *size = url.size() + 1;
        return GC_ERR_SUCCESS;
    }
    static GC_ERROR Read(PORT_HANDLE, uint64_t address, void* buffer, size_t* size) {
        readAddress = address;
        readSize = *size;
        // The min keeps the write inside the buffer the caller passed, whatever bufferFill says.
        const size_t fill = std::min(*size, bufferFill);
        std::memset(buffer, 'x', fill);
        // A nonzero reportedRead replaces the size the caller gets back, which simulates short or
        // overlong read claims.
        if (reportedRead)
            *size = reportedRead;
        return GC_ERR_SUCCESS;
    }
    // Every failure therefore ends in ": scripted". The size 9 is the eight letters plus the zero.
    static GC_ERROR LastError(GC_ERROR* code, char* text, size_t* size) {
        *code = GC_ERR_ERROR;
        std::snprintf(text, *size, "scripted");
        *size = 9;
        return GC_ERR_SUCCESS;
    }
};
std::string ScriptedPort::url;
size_t ScriptedPort::reportedRead = 0;
uint64_t ScriptedPort::readAddress = 0;
size_t ScriptedPort::readSize = 0;
size_t ScriptedPort::bufferFill = 0;

class ProducerProxyDocument : public ::testing::Test {
protected:
    // The function pointers are set directly on the object, so no producer file is loaded for
    // these tests.
    void SetUp() override {
        local.GCGetNumPortURLs = &ScriptedPort::NumUrls;
        local.GCGetPortURLInfo = &ScriptedPort::UrlInfo;
        local.GCReadPort = &ScriptedPort::Read;
        local.GCGetLastError = &ScriptedPort::LastError;
        ScriptedPort::reportedRead = 0;
        ScriptedPort::bufferFill = 0;
    }
    Proxy local;
};

// "10000;2F00" reads 0x2F00 bytes at 0x10000 and returns 0x2F01 bytes, one more for the
// terminating zero. The scheme matches in any case. Zipped follows the last extension in any case,
// so "zipped.zip.xml" is not zipped.
TEST_F(ProducerProxyDocument, ReadsTheLengthTheUrlNames) {
    struct Case {
        const char* url;
        uint64_t address;
        size_t length;
        bool zipped;
    };
    const Case cases[] = {
        {"Local:///Device.zip;10000;2F00", 0x10000, 0x2F00, true},
        {"local:///Device.ZIP;10000;10", 0x10000, 0x10, true},
        {"LOCAL:Device.xml;0x400;0x20?SchemaVersion=1.0.0", 0x400, 0x20, false},
        {"local:///zipped.zip.xml;0;8", 0, 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        ScriptedPort::url = c.url;
        // Starting from the opposite of the expected value proves that RetrieveXml wrote zipped.
        bool zipped = !c.zipped;
        const std::vector<char> document = local.RetrieveXml(nullptr, &zipped);
        EXPECT_EQ(ScriptedPort::readAddress, c.address);
        EXPECT_EQ(ScriptedPort::readSize, c.length);
        EXPECT_EQ(document.size(), c.length + 1);
        EXPECT_EQ(zipped, c.zipped);
    }
}

// The URL is longer than the first buffer offered, so the call must be repeated at the size
// UrlInfo reports. Length 4 then yields 5 bytes.
TEST_F(ProducerProxyDocument, LongUrlIsAskedForAgainAtTheReportedSize) {
    ScriptedPort::url = "local:///" + std::string(3000, 'd') + ".xml;0;4";
    EXPECT_EQ(local.RetrieveXml(nullptr).size(), 5u);
}

// Each URL is refused before any port read: an unsupported scheme, a missing length, and lengths
// above the 0x1000000 cap.
TEST_F(ProducerProxyDocument, UnusableUrlsAreRefused) {
    struct Case {
        std::string url;
        std::string description;
    };
    const Case cases[] = {
        {"file:///C:/Device.xml", "The URL file:///C:/Device.xmlis not supported."},
        {"local:///Device.xml;10000", "Failed to get length and or address from URL local:///Device.xml;10000"},
        // "length + 1" would wrap to an empty buffer that the read then overruns.
        {"local:///Device.xml;0;FFFFFFFFFFFFFFFF",
         "The XML file named by URL local:///Device.xml;0;FFFFFFFFFFFFFFFF is too large: "
         "at most 0x1000000 bytes are accepted."},
        {"local:///Device.xml;0;8000000",
         "The XML file named by URL local:///Device.xml;0;8000000 is too large: "
         "at most 0x1000000 bytes are accepted."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        ScriptedPort::url = c.url;
        EXPECT_EQ(DescriptionOf<GenICam::RuntimeException>([&] { local.RetrieveXml(nullptr); }), c.description);
    }
}

// The URL names 0x10 bytes and Read fills all 0x10, so the result is always 0x11 bytes. The zero
// lands after the reported size: a report of 4 gives text of 4, and 0x1000 is held to 0x10.
// strnlen keeps the check itself inside the buffer.
TEST_F(ProducerProxyDocument, ShortAndOverlongReadsEndInsideTheBuffer) {
    ScriptedPort::url = "local:///Device.xml;0;10";
    ScriptedPort::bufferFill = 0x10;
    struct Case {
        size_t reported;
        size_t textLength;
    };
    // A producer that claims more than it was asked for must not move the terminating
    // zero past the buffer.
    for (const Case c : {Case{4, 4}, Case{0x10, 0x10}, Case{0x1000, 0x10}}) {
        SCOPED_TRACE(c.reported);
        ScriptedPort::reportedRead = c.reported;
        const std::vector<char> document = local.RetrieveXml(nullptr);
        ASSERT_EQ(document.size(), 0x11u);
        EXPECT_EQ(strnlen(document.data(), document.size()), c.textLength);
    }
}

// Each step's message is followed by ": " and the producer's last-error text. Zero URLs fails even
// though the call succeeded. Each function is restored before the next one is broken, so every
// case fails at exactly one step.
TEST_F(ProducerProxyDocument, FailedCallsCarryTheProducerText) {
    local.GCGetNumPortURLs = [](PORT_HANDLE, uint32_t* count) -> GC_ERROR {
        *count = 0;
        return GC_ERR_SUCCESS;
    };
    EXPECT_EQ(DescriptionOf<GenICam::RuntimeException>([&] { local.RetrieveXml(nullptr); }),
              "Port doesn't provide any provide URL for an XML file.: scripted");
    local.GCGetNumPortURLs = [](PORT_HANDLE, uint32_t*) -> GC_ERROR { return GC_ERR_INVALID_HANDLE; };
    EXPECT_EQ(DescriptionOf<GenICam::RuntimeException>([&] { local.RetrieveXml(nullptr); }),
              "GCGetNumPortURLs failed: scripted");
    local.GCGetNumPortURLs = &ScriptedPort::NumUrls;
    local.GCGetPortURLInfo = [](PORT_HANDLE, uint32_t, URL_INFO_CMD, INFO_DATATYPE*, void*, size_t*) -> GC_ERROR {
        return GC_ERR_ERROR;
    };
    EXPECT_EQ(DescriptionOf<GenICam::RuntimeException>([&] { local.RetrieveXml(nullptr); }),
              "Failed to retrieve information about the XML File URL: scripted");
    local.GCGetPortURLInfo = &ScriptedPort::UrlInfo;
    ScriptedPort::url = "local:///Device.xml;0;10";
    local.GCReadPort = [](PORT_HANDLE, uint64_t, void*, size_t*) -> GC_ERROR { return GC_ERR_IO; };
    EXPECT_EQ(DescriptionOf<GenICam::RuntimeException>([&] { local.RetrieveXml(nullptr); }),
              "Reading from XML file failed: scripted");
}

// GetLastErrorText gives "Call: <text>", or "Call (Unknown reason)." when the text cannot be read
// or the stored code is success.
TEST(ProducerProxyErrorText, LastErrorIsReadBounded) {
    Proxy local;
    struct Case {
        PGCGetLastError function;
        std::string expected;
    };
    const Case cases[] = {
        {[](GC_ERROR*, char*, size_t*) -> GC_ERROR { return GC_ERR_NOT_INITIALIZED; }, "Call (Unknown reason)."},
        // Nothing stored on this thread: the text of "no error" explains no failure.
        {[](GC_ERROR* code, char* text, size_t* size) -> GC_ERROR {
             *code = GC_ERR_SUCCESS;
             *size = static_cast<size_t>(std::snprintf(text, *size, "No Error")) + 1;
             return GC_ERR_SUCCESS;
         },
         "Call (Unknown reason)."},
        // A text without its terminating zero that fills the whole buffer.
        {[](GC_ERROR* code, char* text, size_t* size) -> GC_ERROR {
             *code = GC_ERR_IO;
             // An unterminated text filling the whole first buffer comes out as exactly 1024
             // characters, so the reader cuts it at the buffer's end.
             std::memset(text, 'e', *size);
             return GC_ERR_SUCCESS;
         },
         "Call: " + std::string(1024, 'e')},
        // Too long at first; asked for again at the size the producer names.
        {[](GC_ERROR* code, char* text, size_t* size) -> GC_ERROR {
             *code = GC_ERR_IO;
             // A first buffer smaller than 2001 is refused, and the second request at 2001 bytes
             // gets all 2000 characters.
             if (*size < 2001) {
                 *size = 2001;
                 return GC_ERR_BUFFER_TOO_SMALL;
             }
             std::memset(text, 'l', 2000);
             text[2000] = '\0';
             return GC_ERR_SUCCESS;
         },
         "Call: " + std::string(2000, 'l')},
        // An absurd size is not allocated.
        {[](GC_ERROR*, char*, size_t* size) -> GC_ERROR {
             *size = SIZE_MAX;
             // A size of SIZE_MAX is refused instead of being allocated, which gives the
             // unknown-reason text.
             return GC_ERR_BUFFER_TOO_SMALL;
         },
         "Call (Unknown reason)."},
    };
    for (const auto& c : cases) {
        local.GCGetLastError = c.function;
        EXPECT_EQ(std::string(local.GetLastErrorText("Call").c_str()), c.expected);
    }
}

}  // namespace
