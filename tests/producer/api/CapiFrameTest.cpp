// What the frame does with a module's status and exceptions, and the functions whose work
// goes beyond one call: the stacked port loops, the chunk-count rule, the device access
// status, TLClose and the closes through a parent.
#include "CapiDoubles.h"

#include "framework/RegisterMap.h"

#include <stdexcept>
#include <string>

namespace capi_test {
namespace {

using testing::_;
using testing::DoAll;
using testing::Invoke;
using testing::Return;
using testing::SetArgPointee;

// Each helper turns one of the fixture's registry handles into the pointer type that the exported
// function for that module takes.
class Frame : public CapiFixture {
protected:
    PORT_HANDLE Port() { return AsHandle(portHandle); }
    DS_HANDLE Stream() { return AsHandle(streamHandle); }
    DEV_HANDLE Device() { return AsHandle(deviceHandle); }
};

// Anything thrown that is not a std::exception.
struct NotAStandardException {};

// Both port doubles throw the same object in each case. GCReadPort maps invalid_argument and
// out_of_range to GC_ERR_INVALID_ADDRESS and access_error to GC_ERR_ACCESS_DENIED, while
// GCGetPortInfo turns every kind into GC_ERR_ERROR. In both, the stored text is what() unchanged,
// or "Unknown exception." for a throw that is not a std::exception. The printf directives in the
// first text would show up as a mismatch if the text ever went through a format string.
TEST_F(Frame, ExceptionsBecomeStatusesWithTheirTextStoredVerbatim) {
    struct Case {
        const char* what;
        std::function<void()> thrower;
        GC_ERROR fromPortRead;  // GCReadPort: the register-map kinds are told apart
        GC_ERROR fromPortInfo;  // GCGetPortInfo: everything is -1001
        const char* text;
    };
    const Case cases[] = {
        {"runtime_error with format characters", [] { throw std::runtime_error("100% wrong: %s %n %d"); }, GC_ERR_ERROR,
         GC_ERR_ERROR, "100% wrong: %s %n %d"},
        {"invalid_argument", [] { throw std::invalid_argument("pUiRegisterData is not valid."); },
         GC_ERR_INVALID_ADDRESS, GC_ERR_ERROR, "pUiRegisterData is not valid."},
        {"out_of_range", [] { throw std::out_of_range("no register at 0x100"); }, GC_ERR_INVALID_ADDRESS, GC_ERR_ERROR,
         "no register at 0x100"},
        {"access_error", [] { throw CRegisterMap::access_error("not readable"); }, GC_ERR_ACCESS_DENIED, GC_ERR_ERROR,
         "not readable"},
        {"something else", [] { throw NotAStandardException{}; }, GC_ERR_ERROR, GC_ERR_ERROR, "Unknown exception."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every thrower throws, so the return is never reached and only satisfies the GC_ERROR
        // signature. gmock tries newer expectations first, so each case's fresh WillOnce is
        // matched instead of the previous case's used-up one.
        EXPECT_CALL(*port, ReadPort(_, _, _)).WillOnce(Invoke([&](uint64_t, void*, size_t*) -> GC_ERROR {
            c.thrower();
            return 0;
        }));
        EXPECT_CALL(*port, GetPortInfo(_, _, _, _))
            .WillOnce(Invoke([&](PORT_INFO_CMD, INFO_DATATYPE*, void*, size_t*) -> GC_ERROR {
                c.thrower();
                return 0;
            }));
        char data[4];
        size_t size = sizeof data;
        // The double throws before touching the 4-byte buffer, so the status depends only on the
        // exception kind.
        EXPECT_EQ(GCReadPort(Port(), 0x100, data, &size), c.fromPortRead);
        LastErrorRecord last = ReadLastError();
        EXPECT_EQ(last.code, c.fromPortRead);
        EXPECT_EQ(last.text, c.text);

        // type is left unset because the double never reads or writes it.
        INFO_DATATYPE type;
        EXPECT_EQ(GCGetPortInfo(Port(), PORT_INFO_VENDOR, &type, data, &size), c.fromPortInfo);
        last = ReadLastError();
        EXPECT_EQ(last.code, c.fromPortInfo);
        EXPECT_EQ(last.text, c.text);
    }
}

// The module's status reaches the caller unchanged in every case. Whether the last error is
// written depends on the status: success and positive values leave it alone, a negative status is
// stored with GetErrorText, and GC_ERR_LAST_ERROR_STORED keeps the code and text the module stored
// itself.
TEST_F(Frame, ModuleStatusesPassThrough) {
    uint32_t count = 0;
    struct Case {
        const char* what;
        std::function<GC_ERROR()> operation;
        GC_ERROR returned;
        LastErrorRecord stored;
    };
    const Case cases[] = {
        {"success leaves the last error alone",
         [] { return GC_ERR_SUCCESS; },
         GC_ERR_SUCCESS,
         {GC_ERR_BUSY, "earlier"}},
        {"a negative status is stored with its standard text",
         [] { return GC_ERR_TIMEOUT; },
         GC_ERR_TIMEOUT,
         {GC_ERR_TIMEOUT, GetErrorText(GC_ERR_TIMEOUT)}},
        // The inner layer's own code and text survive; the consumer sees -10001.
        {"last error stored by the module",
         [] {
             SetLastErrorText(GC_ERR_IO, "link down at 50%");
             return GC_ERR_LAST_ERROR_STORED;
         },
         GC_ERR_LAST_ERROR_STORED,
         {GC_ERR_IO, "link down at 50%"}},
        {"a positive status is returned but not stored", [] { return 7; }, 7, {GC_ERR_BUSY, "earlier"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The "earlier" record is seeded before each case, so any write by the frame shows up as a
        // changed code or text.
        SetLastErrorText(GC_ERR_BUSY, "earlier");
        EXPECT_CALL(*port, GetNumPortURLs(_)).WillOnce(Invoke([&](uint32_t*) { return c.operation(); }));
        EXPECT_EQ(GCGetNumPortURLs(Port(), &count), c.returned);
        const LastErrorRecord last = ReadLastError();
        EXPECT_EQ(last.code, c.stored.code);
        EXPECT_EQ(last.text, c.stored.text);
    }
}

// Each of GCGetLastError's own refusals is reported only through its return value. The final read
// proves that the IO record survived all of them.
TEST_F(Frame, GCGetLastErrorNeverChangesTheStoredError) {
    SetLastErrorText(GC_ERR_IO, "cable unplugged");
    GC_ERROR code = 0;
    char text[64];
    size_t size = sizeof text;
    EXPECT_EQ(GCGetLastError(&code, text, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(code, GC_ERR_IO);
    EXPECT_STREQ(text, "cable unplugged");

    // 3 bytes cannot hold "cable unplugged" plus its terminator (16 bytes).
    size = 3;
    EXPECT_EQ(GCGetLastError(&code, text, &size), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(GCGetLastError(nullptr, text, &size), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(GCGetLastError(&code, text, nullptr), GC_ERR_INVALID_PARAMETER);
    // A pointer with every bit set is expected to be refused as a parameter rather than written
    // through.
    EXPECT_EQ(GCGetLastError(reinterpret_cast<GC_ERROR*>(~uintptr_t{0}), text, &size), GC_ERR_INVALID_PARAMETER);
    SetLibraryInitialised(false);
    EXPECT_EQ(GCGetLastError(&code, text, &size), GC_ERR_NOT_INITIALIZED);
    SetLibraryInitialised(true);

    const LastErrorRecord last = ReadLastError();
    EXPECT_EQ(last.code, GC_ERR_IO);
    EXPECT_EQ(last.text, "cable unplugged");
}

// A device handle is accepted where a port or an event source is expected, and each call is routed
// to the device double. The event handle comes back exactly as the double produced it.
TEST_F(Frame, ModuleHandlesAreAlsoPortsAndEventSources) {
    uint32_t count = 0;
    EXPECT_CALL(*device, GetNumPortURLs(_)).WillOnce(DoAll(SetArgPointee<0>(2u), Return(GC_ERR_SUCCESS)));
    EXPECT_EQ(GCGetNumPortURLs(Device(), &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 2u);

    EVENT_HANDLE eventOut = nullptr;
    EXPECT_CALL(*device, RegisterEvent(EVENT_NEW_BUFFER, _))
        .WillOnce(DoAll(SetArgPointee<1>(AsHandle(eventHandle)), Return(GC_ERR_SUCCESS)));
    EXPECT_EQ(GCRegisterEvent(Device(), EVENT_NEW_BUFFER, &eventOut), GC_ERR_SUCCESS);
    EXPECT_EQ(eventOut, AsHandle(eventHandle));
}

// secondBufferNull clears entry 1's pBuffer. failingStatus and secondThrows decide what the port
// does at 0x104. expected is the stacked call's return, and readCountAfter is the count that
// GCReadPortStacked leaves.
struct StackCase {
    const char* what;
    bool secondBufferNull;
    GC_ERROR failingStatus;  // status of the port at the second entry; 0: succeeds
    bool secondThrows;
    GC_ERROR expected;
    size_t readCountAfter;
};

// Traced: success processes all 3 entries. A null buffer at entry 1 stops the loop before any port
// call, giving GC_ERR_INVALID_PARAMETER with 1 complete entry. GC_ERR_IO from the port is returned
// as is, with count 1. out_of_range becomes GC_ERR_INVALID_ADDRESS, as in GCReadPort, also with
// count 1.
const StackCase kStackCases[] = {
    {"all three entries succeed", false, 0, false, GC_ERR_SUCCESS, 3},
    {"second entry has no buffer", true, 0, false, GC_ERR_INVALID_PARAMETER, 1},
    {"second entry fails", false, GC_ERR_IO, false, GC_ERR_IO, 1},
    {"second entry throws", false, 0, true, GC_ERR_INVALID_ADDRESS, 1},
};

class StackedPort : public Frame {
protected:
    // Each entry's port call sees its address and the entry's own Size field; the strict
    // port double fails any access past the point where the loop must stop.
    void ExpectAccessesUpTo(const StackCase& c, bool read) {
        // The answer checks that every entry passes its own Size of 4. Only address 0x104 can fail
        // or throw; every other address succeeds.
        auto answer = [&c](uint64_t address, size_t* size) -> GC_ERROR {
            EXPECT_EQ(*size, 4u);
            if (address == 0x104 && c.secondThrows)
                throw std::out_of_range("beyond the register");
            return address == 0x104 ? c.failingStatus : GC_ERR_SUCCESS;
        };
        // Entry 1 reaches the port unless its buffer is null, because the null check comes first.
        // Entry 2 is expected only when the whole stack succeeds, so any call at 0x108 after a
        // failure hits the strict double and fails the test.
        const bool secondReached = !c.secondBufferNull;
        const bool thirdReached = c.expected == GC_ERR_SUCCESS;
        if (read) {
            // The action copies answer, which still refers to c, an element of the namespace-scope
            // kStackCases.
            auto readAnswer = [=](uint64_t a, void*, size_t* s) { return answer(a, s); };
            EXPECT_CALL(*port, ReadPort(0x100, _, _)).WillOnce(Invoke(readAnswer));
            if (secondReached)
                EXPECT_CALL(*port, ReadPort(0x104, _, _)).WillOnce(Invoke(readAnswer));
            if (thirdReached)
                EXPECT_CALL(*port, ReadPort(0x108, _, _)).WillOnce(Return(GC_ERR_SUCCESS));
        } else {
            auto writeAnswer = [=](uint64_t a, const void*, size_t* s) { return answer(a, s); };
            EXPECT_CALL(*port, WritePort(0x100, _, _)).WillOnce(Invoke(writeAnswer));
            if (secondReached)
                EXPECT_CALL(*port, WritePort(0x104, _, _)).WillOnce(Invoke(writeAnswer));
            if (thirdReached)
                EXPECT_CALL(*port, WritePort(0x108, _, _)).WillOnce(Return(GC_ERR_SUCCESS));
        }
    }
    // Entry i gets address 0x100+4i and the 4-byte slice data+4i; for example, i=2 gives 0x108 and
    // data+8.
    void Fill(PORT_REGISTER_STACK_ENTRY (&entries)[3], const StackCase& c) {
        for (size_t i = 0; i < 3; ++i)
            entries[i] = {0x100 + 4 * i, data + 4 * i, 4};
        if (c.secondBufferNull)
            entries[1].pBuffer = nullptr;
    }
    char data[12] = {};
};

// The count goes in as 3 and comes back as the number of entries read completely before the loop
// stopped.
TEST_F(StackedPort, ReadReportsHowManyEntriesWereReadCompletely) {
    for (const auto& c : kStackCases) {
        SCOPED_TRACE(c.what);
        PORT_REGISTER_STACK_ENTRY entries[3];
        Fill(entries, c);
        ExpectAccessesUpTo(c, true);
        size_t count = 3;
        EXPECT_EQ(GCReadPortStacked(Port(), entries, &count), c.expected);
        EXPECT_EQ(count, c.readCountAfter);
        // This checks that every expected access happened and drops the expectations, so the next
        // case starts with none left over.
        testing::Mock::VerifyAndClearExpectations(port.get());
    }
}

// The statuses match the read case, but the write never updates the count.
TEST_F(StackedPort, WriteLeavesTheCountAsPassed) {
    for (const auto& c : kStackCases) {
        SCOPED_TRACE(c.what);
        PORT_REGISTER_STACK_ENTRY entries[3];
        Fill(entries, c);
        ExpectAccessesUpTo(c, false);
        size_t count = 3;
        EXPECT_EQ(GCWritePortStacked(Port(), entries, &count), c.expected);
        EXPECT_EQ(count, 3u);
        testing::Mock::VerifyAndClearExpectations(port.get());
    }
}

// With a count of 0, both calls succeed without touching the strict port double. The handle from
// BufferHandle(2) and an uninitialised library are both refused before the loop, and the read
// count is then set to 0.
TEST_F(StackedPort, RefusalsAndEmptyStacks) {
    PORT_REGISTER_STACK_ENTRY entries[1] = {{0x100, data, 4}};
    size_t count = 0;
    EXPECT_EQ(GCReadPortStacked(Port(), entries, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(GCWritePortStacked(Port(), entries, &count), GC_ERR_SUCCESS);

    // Refused before the loop: the read count is reset to 0, whatever was passed.
    count = 1;
    EXPECT_EQ(GCReadPortStacked(AsHandle(BufferHandle(2)), entries, &count), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(count, 0u);
    count = 1;
    SetLibraryInitialised(false);
    EXPECT_EQ(GCReadPortStacked(Port(), entries, &count), GC_ERR_NOT_INITIALIZED);
    SetLibraryInitialised(true);
    EXPECT_EQ(count, 0u);
}

// When the stream reports no chunks, success becomes GC_ERR_NO_DATA and so does an exception. A
// failing status is kept, and so is an exception's GC_ERR_ERROR with its text when chunks remain.
// Success with chunks leaves the last error alone.
TEST_F(Frame, ChunkDataWithoutChunksIsNoData) {
    struct Case {
        const char* what;
        GC_ERROR streamStatus;
        bool streamThrows;
        size_t chunksLeft;
        GC_ERROR expected;
        LastErrorRecord stored;
    };
    const Case cases[] = {
        {"chunks found", GC_ERR_SUCCESS, false, 2, GC_ERR_SUCCESS, {GC_ERR_BUSY, "earlier"}},
        {"success without chunks",
         GC_ERR_SUCCESS,
         false,
         0,
         GC_ERR_NO_DATA,
         {GC_ERR_NO_DATA, GetErrorText(GC_ERR_NO_DATA)}},
        {"failure without chunks keeps the stream's status",
         GC_ERR_INVALID_BUFFER,
         false,
         0,
         GC_ERR_INVALID_BUFFER,
         {GC_ERR_INVALID_BUFFER, GetErrorText(GC_ERR_INVALID_BUFFER)}},
        {"exception with chunks left", 0, true, 3, GC_ERR_ERROR, {GC_ERR_ERROR, "no chunk layout"}},
        {"exception without chunks is no data",
         0,
         true,
         0,
         GC_ERR_NO_DATA,
         {GC_ERR_NO_DATA, GetErrorText(GC_ERR_NO_DATA)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastErrorText(GC_ERR_BUSY, "earlier");
        EXPECT_CALL(*stream, GetBufferChunkData(_, _, _))
            .WillOnce(Invoke([&](BUFFER_HANDLE, SINGLE_CHUNK_DATA*, size_t* count) -> GC_ERROR {
                *count = c.chunksLeft;
                if (c.streamThrows)
                    throw std::runtime_error("no chunk layout");
                return c.streamStatus;
            }));
        // The frame gets 5 as the caller's count and a null chunk array.
        size_t count = 5;
        EXPECT_EQ(DSGetBufferChunkData(Stream(), AsHandle(BufferHandle(0)), nullptr, &count), c.expected);
        const LastErrorRecord last = ReadLastError();
        EXPECT_EQ(last.code, c.stored.code);
        EXPECT_EQ(last.text, c.stored.text);
        testing::Mock::VerifyAndClearExpectations(stream.get());
    }
}

// The parent handle 0x7fff0 is not in the registry. WillRepeatedly is used because every
// DevGetInfo call looks up the parent.
TEST_F(Frame, DeviceAccessStatusIsAnsweredFromTheDevice) {
    // The parent is looked up for every command but not needed for this one.
    EXPECT_CALL(*device, GetParent()).WillRepeatedly(Return(GenTLHandle{0x7fff0}));
    EXPECT_CALL(*device, GetAccessStatus()).WillRepeatedly(Return(DEVICE_ACCESS_STATUS_READWRITE));

    INFO_DATATYPE type = 0;
    size_t size = 0;
    // A null buffer asks only for the type and the size, which are INT32 and 4.
    EXPECT_EQ(DevGetInfo(Device(), DEVICE_INFO_ACCESS_STATUS, &type, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(type, INFO_DATATYPE_INT32);
    EXPECT_EQ(size, 4u);

    type = 0;
    size = 3;
    int32_t value = -1;
    // 3 bytes are too few for 4. The type is still written, the size and value stay as passed, and
    // the refusal is stored.
    EXPECT_EQ(DevGetInfo(Device(), DEVICE_INFO_ACCESS_STATUS, &type, &value, &size), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(type, INFO_DATATYPE_INT32);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(ReadLastError().code, GC_ERR_BUFFER_TOO_SMALL);

    size = 8;
    // A larger buffer is accepted, and the size is cut down to the 4 bytes written.
    EXPECT_EQ(DevGetInfo(Device(), DEVICE_INFO_ACCESS_STATUS, &type, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(value, DEVICE_ACCESS_STATUS_READWRITE);
    EXPECT_EQ(size, 4u);

    // Any other command needs the parent interface.
    EXPECT_EQ(DevGetInfo(Device(), DEVICE_INFO_MODEL, &type, &value, &size), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(ReadLastError().code, GC_ERR_INVALID_HANDLE);
}

// Each call asks its own double once and writes the returned registry handle out as a pointer.
TEST_F(Frame, ParentHandlesAreWrittenOut) {
    EXPECT_CALL(*iface, GetParent()).WillOnce(Return(systemHandle));
    EXPECT_CALL(*device, GetParent()).WillOnce(Return(interfaceHandle));
    EXPECT_CALL(*stream, GetParent()).WillOnce(Return(deviceHandle));
    void* parent = nullptr;
    EXPECT_EQ(IFGetParentTL(AsHandle(interfaceHandle), &parent), GC_ERR_SUCCESS);
    EXPECT_EQ(parent, AsHandle(systemHandle));
    EXPECT_EQ(DevGetParentIF(Device(), &parent), GC_ERR_SUCCESS);
    EXPECT_EQ(parent, AsHandle(interfaceHandle));
    EXPECT_EQ(DSGetParentDev(Stream(), &parent), GC_ERR_SUCCESS);
    EXPECT_EQ(parent, AsHandle(deviceHandle));
}

// DSClose asks the parent device to close the stream by its ID, and the double removes the
// stream's registry entry. After that, every function given the old handle refuses it.
TEST_F(Frame, ClosingThroughTheParentInvalidatesTheHandle) {
    EXPECT_CALL(*stream, GetParent()).WillOnce(Return(deviceHandle));
    EXPECT_CALL(*stream, GetID()).WillOnce(Return("Stream0"));
    EXPECT_CALL(*device, CloseDataStream(testing::StrEq("Stream0"))).WillOnce(Invoke([&](const char*) {
        HandleRegistry::Instance().Remove(streamHandle);
        return GC_ERR_SUCCESS;
    }));
    EXPECT_EQ(DSClose(Stream()), GC_ERR_SUCCESS);
    EXPECT_EQ(DSClose(Stream()), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(DSStopAcquisition(Stream(), 0), GC_ERR_INVALID_HANDLE);

    // A device whose interface has gone cannot be closed through it.
    EXPECT_CALL(*device, GetParent()).WillOnce(Return(interfaceHandle));
    // Removing the interface leaves the device's parent lookup with nothing to find.
    HandleRegistry::Instance().Remove(interfaceHandle);
    EXPECT_EQ(DevClose(Device()), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(ReadLastError().code, GC_ERR_INVALID_HANDLE);
}

// Close sees the transport-layer handle already at 0, so TLClose clears it before calling Close
// and a throw cannot leave it set. The runtime_error becomes GC_ERR_ERROR with its text.
TEST_F(Frame, TLCloseLeavesNoTransportLayerEvenWhenCloseThrows) {
    EXPECT_CALL(*system, Close()).WillOnce(Invoke([&] {
        EXPECT_EQ(TransportLayerHandle(), 0u);
        throw std::runtime_error("interface would not close");
    }));
    EXPECT_EQ(TLClose(AsHandle(systemHandle)), GC_ERR_ERROR);
    EXPECT_EQ(TransportLayerHandle(), 0u);
    EXPECT_EQ(ReadLastError().text, "interface would not close");
}

}  // namespace
}  // namespace capi_test
