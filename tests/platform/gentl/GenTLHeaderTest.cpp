/*
 * Checks the GenTL header from the C++ side. At compile time it confirms that each
 * function-pointer typedef matches its declaration and that command, flag and handle types have
 * the widths passed through the C ABI. At run time it checks that key constants keep their
 * numbers, that stacked info records pack as expected, and that the C and C++ compilers report
 * identical layout facts. The layout comparison reads gentlLayoutFactsInC, which the C check fills
 * from the same GENTL_LAYOUT_FACTS list, so both sides share one order. The export tests open the
 * visibility probe with dlopen in SetUp and close it in TearDown.
 */
#include <gentl/GenTL.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "GenTLLayoutFacts.h"
#include "paths/BuildTreePath.h"

namespace {

// Each P<name> type must be exactly the type of the declared function, or a
// consumer binding by dlsym calls the producer with the wrong argument list.
#define GENTL_CHECK_POINTER_TYPE(name) \
    static_assert(std::is_same_v<decltype(&name), P##name>, "P" #name " does not match " #name);
// The macro expands once per entry of GENTL_FOR_EACH_FUNCTION, so a function added to the list
// gets its check automatically, and a mismatch stops the build rather than failing a test.
GENTL_FOR_EACH_FUNCTION(GENTL_CHECK_POINTER_TYPE)
#undef GENTL_CHECK_POINTER_TYPE

// Every command/flag type is passed by value through the C ABI as 32 bits.
static_assert(std::is_same_v<GC_ERROR, int32_t>);
// bool8_t is pinned to one unsigned byte, so a bool8_t out-parameter covers exactly one byte of
// the caller's memory.
static_assert(std::is_same_v<bool8_t, uint8_t>);
static_assert(std::is_same_v<INFO_DATATYPE, int32_t>);
static_assert(std::is_same_v<TL_INFO_CMD, int32_t> && std::is_same_v<INTERFACE_INFO_CMD, int32_t> &&
              std::is_same_v<DEVICE_INFO_CMD, int32_t> && std::is_same_v<STREAM_INFO_CMD, int32_t> &&
              std::is_same_v<BUFFER_INFO_CMD, int32_t> && std::is_same_v<BUFFER_PART_INFO_CMD, int32_t> &&
              std::is_same_v<SEGMENT_INFO_CMD, int32_t> && std::is_same_v<FLOW_INFO_CMD, int32_t> &&
              std::is_same_v<PORT_INFO_CMD, int32_t> && std::is_same_v<URL_INFO_CMD, int32_t> &&
              std::is_same_v<EVENT_INFO_CMD, int32_t> && std::is_same_v<EVENT_DATA_INFO_CMD, int32_t> &&
              std::is_same_v<EVENT_TYPE, int32_t> && std::is_same_v<DEVICE_ACCESS_FLAGS, int32_t> &&
              std::is_same_v<ACQ_QUEUE_TYPE, int32_t> && std::is_same_v<ACQ_START_FLAGS, int32_t> &&
              std::is_same_v<ACQ_STOP_FLAGS, int32_t>);
// Every handle kind is a plain void*, so the header cannot stop one kind of handle being passed
// where another is expected; the producer has to tell them apart at run time.
static_assert(std::is_same_v<TL_HANDLE, void*> && std::is_same_v<IF_HANDLE, void*> &&
              std::is_same_v<DEV_HANDLE, void*> && std::is_same_v<DS_HANDLE, void*> &&
              std::is_same_v<PORT_HANDLE, void*> && std::is_same_v<BUFFER_HANDLE, void*> &&
              std::is_same_v<EVENT_HANDLE, void*> && std::is_same_v<EVENTSRC_HANDLE, void*>);

// Pairs a constant's name with the value the header gives it and the value the test requires; long
// long holds every entry, from -12982 to 38650, without narrowing.
struct NamedValue {
    const char* name;
    long long actual;
    long long expected;
};
// Stringises the constant for the failure message and widens the header's value; expected stays as
// written in the table.
#define GENTL_VALUE(name, expected) NamedValue{#name, static_cast<long long>(name), expected}

// Values that travel between producer and consumer; a wrong one is a silent
// protocol error, so each is compared with the number it must have.
const NamedValue kKeyValues[] = {
    GENTL_VALUE(GC_ERR_SUCCESS, 0),
    GENTL_VALUE(GC_ERR_ERROR, -1001),
    GENTL_VALUE(GC_ERR_NOT_INITIALIZED, -1002),
    GENTL_VALUE(GC_ERR_NOT_IMPLEMENTED, -1003),
    GENTL_VALUE(GC_ERR_RESOURCE_IN_USE, -1004),
    GENTL_VALUE(GC_ERR_ACCESS_DENIED, -1005),
    GENTL_VALUE(GC_ERR_INVALID_HANDLE, -1006),
    GENTL_VALUE(GC_ERR_INVALID_ID, -1007),
    GENTL_VALUE(GC_ERR_NO_DATA, -1008),
    GENTL_VALUE(GC_ERR_INVALID_PARAMETER, -1009),
    GENTL_VALUE(GC_ERR_IO, -1010),
    GENTL_VALUE(GC_ERR_TIMEOUT, -1011),
    GENTL_VALUE(GC_ERR_ABORT, -1012),
    GENTL_VALUE(GC_ERR_INVALID_BUFFER, -1013),
    GENTL_VALUE(GC_ERR_NOT_AVAILABLE, -1014),
    GENTL_VALUE(GC_ERR_INVALID_ADDRESS, -1015),
    GENTL_VALUE(GC_ERR_BUFFER_TOO_SMALL, -1016),
    GENTL_VALUE(GC_ERR_INVALID_INDEX, -1017),
    GENTL_VALUE(GC_ERR_INVALID_VALUE, -1019),
    GENTL_VALUE(GC_ERR_RESOURCE_EXHAUSTED, -1020),
    GENTL_VALUE(GC_ERR_BUSY, -1022),
    GENTL_VALUE(GC_ERR_LAST_ERROR_STORED, -10001),
    GENTL_VALUE(GC_ERR_KORVEL_DECOMPRESSION, -12981),
    GENTL_VALUE(GC_ERR_KORVEL_DECOMPRESSION_STD, -12982),

    GENTL_VALUE(INFO_DATATYPE_STRING, 1),
    GENTL_VALUE(INFO_DATATYPE_INT32, 5),
    GENTL_VALUE(INFO_DATATYPE_UINT32, 6),
    GENTL_VALUE(INFO_DATATYPE_UINT64, 8),
    GENTL_VALUE(INFO_DATATYPE_PTR, 10),
    GENTL_VALUE(INFO_DATATYPE_BOOL8, 11),
    GENTL_VALUE(INFO_DATATYPE_SIZET, 12),
    GENTL_VALUE(INFO_DATATYPE_BUFFER, 13),

    GENTL_VALUE(TL_INFO_CHAR_ENCODING, 8),
    GENTL_VALUE(TL_INFO_GENTL_VER_MINOR, 10),
    GENTL_VALUE(TL_CHAR_ENCODING_UTF8, 1),
    GENTL_VALUE(MODULE_PRIVATE_INFO_TL_TYPE_VALUE, 30000),
    GENTL_VALUE(INTERFACE_INFO_TLTYPE, 2),
    GENTL_VALUE(DEVICE_INFO_ACCESS_STATUS, 5),
    GENTL_VALUE(DEVICE_INFO_TIMESTAMP_FREQUENCY, 9),
    GENTL_VALUE(DEVICE_INFO_KORVEL_IPADDR, 38645),
    GENTL_VALUE(DEVICE_INFO_KORVEL_MANUFACTURER, 38647),
    GENTL_VALUE(DEVICE_INFO_KORVEL_MACADDR, 38648),
    GENTL_VALUE(DEVICE_INFO_KORVEL_GATEWAY, 38650),
    GENTL_VALUE(DEVICE_PRIVATE_INFO_PRODUCT, 10),
    GENTL_VALUE(DEVICE_PRIVATE_INFO_MANUFACTURER, 20),
    GENTL_VALUE(DEVICE_PRIVATE_INFO_SERIAL_NUMBER, 30),
    GENTL_VALUE(DEVICE_PRIVATE_INFO_VERSION, 40),
    GENTL_VALUE(DEVICE_ACCESS_EXCLUSIVE, 4),
    GENTL_VALUE(DEVICE_ACCESS_CUSTOM_ID, 1000),
    GENTL_VALUE(DEVICE_ACCESS_STATUS_READWRITE, 1),
    GENTL_VALUE(DEVICE_ACCESS_STATUS_NOACCESS, 3),
    GENTL_VALUE(DEVICE_ACCESS_STATUS_OPEN_READWRITE, 5),
    GENTL_VALUE(DEVICE_ACCESS_STATUS_OPEN_READONLY, 6),

    GENTL_VALUE(STREAM_INFO_NUM_AWAIT_DELIVERY, 5),
    GENTL_VALUE(STREAM_INFO_BUF_ALIGNMENT, 13),
    GENTL_VALUE(STREAM_INFO_FLOW_TABLE, 14),
    GENTL_VALUE(BUFFER_INFO_IS_INCOMPLETE, 7),
    GENTL_VALUE(BUFFER_INFO_SIZE_FILLED, 9),
    GENTL_VALUE(BUFFER_INFO_PAYLOADTYPE, 19),
    GENTL_VALUE(BUFFER_INFO_PIXELFORMAT_NAMESPACE, 21),
    GENTL_VALUE(BUFFER_INFO_DATA_SIZE, 27),
    GENTL_VALUE(BUFFER_INFO_CONTAINS_CHUNKDATA, 30),
    GENTL_VALUE(BUFFER_INFO_KORVEL_XAPI_ERROR_CODE, 1001),
    GENTL_VALUE(BUFFER_INFO_KORVEL_XAPI_ERROR_MSG, 1002),
    GENTL_VALUE(BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE, 4),
    GENTL_VALUE(BUFFER_PART_INFO_SOURCE_ID, 10),
    GENTL_VALUE(BUFFER_PART_INFO_DATA_PURPOSE_ID, 13),
    GENTL_VALUE(SEGMENT_INFO_DATA_SIZE, 4),
    GENTL_VALUE(FLOW_INFO_SIZE, 0),
    GENTL_VALUE(PAYLOAD_TYPE_IMAGE, 1),
    GENTL_VALUE(PAYLOAD_TYPE_MULTI_PART, 10),
    GENTL_VALUE(PAYLOAD_TYPE_GENDC, 11),
    GENTL_VALUE(PART_DATATYPE_2D_IMAGE, 1),
    GENTL_VALUE(PART_DATATYPE_3D_IMAGE, 5),
    GENTL_VALUE(PART_DATATYPE_CONFIDENCE_MAP, 9),
    GENTL_VALUE(PIXELFORMAT_NAMESPACE_GEV, 1),
    GENTL_VALUE(PIXELFORMAT_NAMESPACE_PFNC_32BIT, 4),
    GENTL_VALUE(PIXELENDIANNESS_LITTLE, 1),

    GENTL_VALUE(ACQ_QUEUE_OUTPUT_DISCARD, 1),
    GENTL_VALUE(ACQ_QUEUE_ALL_DISCARD, 4),
    GENTL_VALUE(ACQ_START_FLAGS_DEFAULT, 0),
    GENTL_VALUE(ACQ_STOP_FLAGS_KILL, 1),
    GENTL_VALUE(EVENT_NEW_BUFFER, 1),
    GENTL_VALUE(EVENT_REMOTE_DEVICE, 4),
    GENTL_VALUE(EVENT_MODULE, 5),
    GENTL_VALUE(EVENT_INFO_DATA_SIZE_MAX, 4),
    GENTL_VALUE(EVENT_DATA_NUMID, 2),
    GENTL_VALUE(PORT_INFO_BIG_ENDIAN, 6),
    GENTL_VALUE(PORT_INFO_PORTNAME, 12),
    GENTL_VALUE(URL_INFO_FILE_SHA1_HASH, 6),
    GENTL_VALUE(URL_INFO_SCHEME, 9),
    GENTL_VALUE(URL_INFO_FILENAME, 10),
    GENTL_VALUE(URL_SCHEME_LOCAL, 0),
};
#undef GENTL_VALUE

// One loop over the table instead of one test per constant; the streamed name shows which constant
// drifted, e.g. GC_ERR_BUSY if it were no longer -1022.
TEST(GenTLHeaderValues, KeyConstantsHaveTheirWireValues) {
    for (const NamedValue& v : kKeyValues) {
        EXPECT_EQ(v.actual, v.expected) << v.name;
    }
}

// Both the type and the value are checked: the static_assert fails the build unless the constant
// is uint64_t, and the comparison requires all 64 bits set.
TEST(GenTLHeaderValues, InfiniteIsAllOnesIn64Bits) {
    static_assert(std::is_same_v<decltype(GENTL_INFINITE), uint64_t>);
    EXPECT_EQ(GENTL_INFINITE, ~uint64_t{0});
}

// Stores a little-endian value at an offset, as a consumer built by another
// compiler would lay out the record.
template <typename T>
void Put(std::vector<unsigned char>& bytes, size_t offset, T value) {
    // memcpy copies the object representation into place, so any offset works regardless of T's
    // alignment; the caller must keep offset + sizeof(T) within bytes.size().
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// A stride of 28 means DS_BUFFER_INFO_STACKED has no trailing padding up to 8-byte alignment, even
// though it holds a pointer and a uint64_t; a reader assuming 32 would take the second record from
// the wrong bytes.
TEST(GenTLRecordLayout, BufferInfoRecordsAre28BytesApartInAnArray) {
    DS_BUFFER_INFO_STACKED records[2];
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&records[1]) - reinterpret_cast<const unsigned char*>(&records[0]),
              28);

    // Two records as raw bytes: the second starts at byte 28, not 32.
    std::vector<unsigned char> wire(56, 0);
    // payload only supplies a distinct address for pBuffer to carry through the copy; nothing
    // reads through it.
    int payload = 0;
    // Record 0 fields go at offsets 0, 4, 8, 16 and 24, matching iInfoCmd, iType, pBuffer, iSize
    // and iResult as asserted below; 24 + 4 = 28 ends the record.
    Put<int32_t>(wire, 0, BUFFER_INFO_WIDTH);
    Put<int32_t>(wire, 4, INFO_DATATYPE_SIZET);
    Put<void*>(wire, 8, &payload);
    Put<uint64_t>(wire, 16, 8);
    Put<int32_t>(wire, 24, GC_ERR_NOT_IMPLEMENTED);
    // Record 1 starts at byte 28, so its iSize sits at 44 and its iResult at 52; its type and
    // pointer stay zero and are not checked.
    Put<int32_t>(wire, 28, BUFFER_INFO_HEIGHT);
    Put<uint64_t>(wire, 28 + 16, 4);
    Put<int32_t>(wire, 28 + 24, GC_ERR_BUFFER_TOO_SMALL);
    // All 56 bytes are copied over both records at once, so a stride other than 28 would shift
    // every field of records[1].
    std::memcpy(records, wire.data(), wire.size());

    EXPECT_EQ(records[0].iInfoCmd, BUFFER_INFO_WIDTH);
    EXPECT_EQ(records[0].iType, INFO_DATATYPE_SIZET);
    EXPECT_EQ(records[0].pBuffer, &payload);
    EXPECT_EQ(records[0].iSize, 8u);
    EXPECT_EQ(records[0].iResult, GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(records[1].iInfoCmd, BUFFER_INFO_HEIGHT);
    EXPECT_EQ(records[1].iSize, 4u);
    EXPECT_EQ(records[1].iResult, GC_ERR_BUFFER_TOO_SMALL);
}

// Only the second record is written. With a 32-byte stride it starts at byte 32, and the first
// record stays all zero.
TEST(GenTLRecordLayout, PartInfoRecordsAre32BytesApartInAnArray) {
    DS_BUFFER_PART_INFO_STACKED records[2];
    std::vector<unsigned char> wire(64, 0);
    // Offsets within the record: iPartIndex 0, iInfoCmd 4, iResult 8, iType 12, pBuffer 16 (left
    // null), iSize 24.
    Put<uint32_t>(wire, 32 + 0, 2);
    Put<int32_t>(wire, 32 + 4, BUFFER_PART_INFO_DATA_TYPE);
    Put<int32_t>(wire, 32 + 8, GC_ERR_INVALID_INDEX);
    Put<int32_t>(wire, 32 + 12, INFO_DATATYPE_UINT64);
    Put<uint64_t>(wire, 32 + 24, 8);
    std::memcpy(records, wire.data(), wire.size());

    EXPECT_EQ(records[1].iPartIndex, 2u);
    EXPECT_EQ(records[1].iInfoCmd, BUFFER_PART_INFO_DATA_TYPE);
    EXPECT_EQ(records[1].iResult, GC_ERR_INVALID_INDEX);
    EXPECT_EQ(records[1].iType, INFO_DATATYPE_UINT64);
    EXPECT_EQ(records[1].iSize, 8u);
}

// Each fact is paired with its source text, so a failure names the sizeof or offsetof expression
// whose C and C++ values differ.
TEST(GenTLRecordLayout, CAndCppCompilersAgreeOnEveryLayout) {
#define GENTL_FACT_ENTRY(expr) {#expr, static_cast<size_t>(expr)},
    const std::vector<std::pair<const char*, size_t>> cpp = {GENTL_LAYOUT_FACTS(GENTL_FACT_ENTRY)};
#undef GENTL_FACT_ENTRY
    // ASSERT rather than EXPECT, because indexing the C array with a longer C++ list would read
    // past its end.
    ASSERT_EQ(gentlLayoutFactCountInC, cpp.size());
    for (size_t i = 0; i < cpp.size(); ++i) {
        EXPECT_EQ(gentlLayoutFactsInC[i], cpp[i].second) << cpp[i].first;
    }
}

// Counts the X-macro list itself: 64 entries and no repeated name, so the static_asserts and the
// pointer table each cover every entry point exactly once.
TEST(GenTLFunctionList, NamesAllSixtyFourEntryPointsOnce) {
#define GENTL_NAME(name) #name,
    const std::vector<std::string> names = {GENTL_FOR_EACH_FUNCTION(GENTL_NAME)};
#undef GENTL_NAME
    const std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(names.size(), 64u);
    EXPECT_EQ(distinct.size(), names.size());
    // The list order is the binding order; a consumer initialises first.
    EXPECT_EQ(names.front(), "GCInitLib");
}

// The pointer table a consumer fills with dlsym, generated from the same list.
struct GenTLFunctions {
// Each member has its P<name> typedef and starts null, so an entry that was never bound can be
// detected before it is called.
#define GENTL_MEMBER(name) P##name name = nullptr;
    GENTL_FOR_EACH_FUNCTION(GENTL_MEMBER)
#undef GENTL_MEMBER
};

class GenTLExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves every symbol at load time, so an unresolved reference fails here
        // rather than on the first call; RTLD_LOCAL keeps the probe's symbols out of the global
        // namespace.
        handle_ = dlopen(testing_support::BuildTreePath(GENTL_VISIBILITY_PROBE_PATH), RTLD_NOW | RTLD_LOCAL);
        // dlerror() gives the reason; a fatal failure in SetUp keeps the test body from running
        // with a null handle.
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    void TearDown() override {
        // Guarded because SetUp may have failed before storing a handle.
        if (handle_ != nullptr) dlclose(handle_);
    }
    void* handle_ = nullptr;
};

// The probe is built with hidden visibility and no export decoration, so finding these unmangled
// names shows the header's declarations alone give them C linkage and default visibility. The
// results 4242 and GC_ERR_INVALID_HANDLE are what VisibilityProbe.cpp returns, so they prove the
// bound pointers call that code.
TEST_F(GenTLExportTest, DeclaredEntryPointsAreExportedUnmangledUnderHiddenVisibility) {
    GenTLFunctions f;
    f.GCInitLib = reinterpret_cast<PGCInitLib>(dlsym(handle_, "GCInitLib"));
    f.EventKill = reinterpret_cast<PEventKill>(dlsym(handle_, "EventKill"));
    ASSERT_NE(f.GCInitLib, nullptr);
    ASSERT_NE(f.EventKill, nullptr);
    EXPECT_EQ(f.GCInitLib(), 4242);
    EXPECT_EQ(f.EventKill(nullptr), GC_ERR_INVALID_HANDLE);
}

// gentlProbeHiddenHelper has C linkage but no header declaration, so hidden visibility keeps it
// out of the dynamic symbol table and dlsym returns null.
TEST_F(GenTLExportTest, UndecoratedFunctionsStayHidden) {
    EXPECT_EQ(dlsym(handle_, "gentlProbeHiddenHelper"), nullptr);
}

}  // namespace
