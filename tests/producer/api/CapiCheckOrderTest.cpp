// Which argument check of an exported function wins, what it returns, whether the status
// becomes the thread's last error and whether the module is reached. Every double is
// strict, so a row that must not reach the module fails if it does.
#include "CapiDoubles.h"

#include "api/Handle.h"

#include "framework/SystemInfo.h"

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace capi_test {
namespace {

using testing::_;
using testing::Return;

// Distinct from every code a check produces, so a row that reaches the module shows it.
constexpr GC_ERROR kModuleStatus = GC_ERR_IO;
// Stored as the thread's last error before each call, so a row that must not store can be told
// apart from one that stores; no row expects this code as its status.
constexpr GC_ERROR kSentinelCode = GC_ERR_INVALID_INDEX;
const char* const kSentinelText = "before the call";

// The handles the fixture registered for each module kind; Function::ownHandle and HandleOf pick
// one of them by member pointer.
struct Handles {
    GenTLHandle system, iface, device, stream, port, event;
};

// Every argument any function of a family takes, valid by default.
struct Args {
    // handle starts as the function's own module handle. entries describe two 4-byte port accesses
    // at 0x100 and 0x104, backed by consecutive parts of data, the addresses the stacked read and
    // write expectations name.
    Args(const Handles& handles, GenTLHandle own) : h(handles), handle(AsHandle(own)) {
        entries[0] = {0x100, data, 4};
        entries[1] = {0x104, data + 4, 4};
    }
    // Copying is deleted because the pointer members point into this object's own fields, and a
    // copy would still point at the original.
    Args(const Args&) = delete;
    Args& operator=(const Args&) = delete;

    // Held by value, so a spoil can change which handle is passed without touching the fixture's
    // handles.
    Handles h;
    // The handle passed as the first argument; spoils replace it with null, another module's
    // handle or a raw value.
    void* handle;
    void* hBuffer = AsHandle(BufferHandle(1));
    INFO_DATATYPE type = 0;
    // Each out-pointer defaults to its own field, so Null or AllOnes changes only the pointer and
    // never the pointee.
    INFO_DATATYPE* piType = &type;
    size_t size = 8;
    size_t* piSize = &size;
    // Backs pBuffer, sText, pIn and both stacked entries; its 64 bytes cover the 8 that size and
    // iSize claim.
    char data[64] = {};
    void* pBuffer = data;
    char* sText = data;
    const void* pIn = data;
    size_t iSize = 8;
    const char* id = "ID0";
    void* out = nullptr;
    void** phOut = &out;
    uint32_t count = 0;
    uint32_t* piCount = &count;
    bool8_t changed = 0;
    bool8_t* pbChanged = &changed;
    int32_t flags = 0;
    PORT_REGISTER_STACK_ENTRY entries[2] = {};
    PORT_REGISTER_STACK_ENTRY* pEntries = entries;
    size_t numEntries = 2;
    size_t* piNumEntries = &numEntries;
    DS_BUFFER_INFO_STACKED infos[1] = {};
    DS_BUFFER_PART_INFO_STACKED partInfos[1] = {};
    size_t numInfos = 1;
    // Not call arguments: Run turns these two into library state before the call, so a Spoil can
    // express "not initialised" or "no TL" like any wrong argument.
    bool initialised = true;
    bool transportLayerOpen = true;
};

using Spoil = std::function<void(Args&)>;

// One case: what is wrong, how to make it wrong, the status expected, whether that status must
// become the last error, and whether the call must reach a module double.
struct Row {
    const char* wrong;
    Spoil spoil;
    GC_ERROR status;
    // Defaults to true because most refusals are stored. Only rows built by NotInitialised and the
    // void-result Reaches rows set it false.
    bool stored = true;
    // Defaults to false; Run then arms no expectation, so a strict double fails on any call the
    // row makes.
    bool reaches = false;
};

// One exported function under test. ownHandle picks the valid handle Args starts with, call
// invokes the function with Args' fields, and rows lists the cases, each checked independently.
struct Function {
    const char* name;
    GenTLHandle Handles::*ownHandle;
    std::function<GC_ERROR(Args&)> call;
    // Sets the expectations of a call that reaches the module.
    std::function<void()> expectOperation;
    std::vector<Row> rows;
};

// Spoil factories each return a closure that changes one member of Args, so a row is built once
// and applied to a fresh Args every run.
template <typename Pointer>
Spoil Null(Pointer Args::*member) {
    return [member](Args& a) { a.*member = nullptr; };
}
template <typename Pointer>
Spoil AllOnes(Pointer Args::*member) {
    // An all-ones address: non-null but not the address of any Args field, used to show which
    // functions check more than null.
    return [member](Args& a) { a.*member = reinterpret_cast<Pointer>(~uintptr_t{0}); };
}
// The value converts to the member's type rather than taking part in deduction.
template <typename Value>
Spoil Set(Value Args::*member, typename std::common_type<Value>::type value) {
    return [member, value](Args& a) { a.*member = value; };
}
// Takes another registered handle from the fixture, letting a row pass a valid handle of the wrong
// module kind.
Spoil HandleOf(GenTLHandle Handles::*which) {
    return [which](Args& a) { a.handle = AsHandle(a.h.*which); };
}
// For handle values the fixture never registered.
Spoil RawHandle(GenTLHandle value) {
    return [value](Args& a) { a.handle = AsHandle(value); };
}
// Applies several spoils in order, for rows that test which of two wrong arguments is reported; a
// later spoil on the same member overwrites an earlier one.
Spoil All(std::vector<Spoil> spoils) {
    return [spoils](Args& a) {
        for (const auto& spoil : spoils)
            spoil(a);
    };
}

const Spoil kNothing = [](Args&) {};
// These two flip fields that Run turns into library state, not arguments.
const Spoil kNotInitialised = Set(&Args::initialised, false);
const Spoil kNoTransportLayer = Set(&Args::transportLayerOpen, false);
const Spoil kNullHandle = Null(&Args::handle);
// Tag 0, never issued by these tests.
const Spoil kUnregistered = RawHandle(0x7fff0);

// stored is false: the not-initialised refusal leaves the sentinel last error in place.
Row NotInitialised() { return {"library not initialised", kNotInitialised, GC_ERR_NOT_INITIALIZED, false}; }
// Not initialised wins over everything else that is wrong, and is never stored.
Row NotInitialisedAndAllWrong() {
    return {"not initialised, no TL, null handle", All({kNotInitialised, kNoTransportLayer, kNullHandle}),
            GC_ERR_NOT_INITIALIZED, false};
}
// The defaults describe a clean call that reaches the module and returns kModuleStatus, which must
// be stored. Operations with no result pass GC_ERR_SUCCESS and false instead.
Row Reaches(const char* what = "nothing wrong", Spoil spoil = kNothing, GC_ERROR status = kModuleStatus,
            bool stored = true) {
    return {what, std::move(spoil), status, stored, true};
}

// CapiFixture supplies the strict module doubles and the handles registered for them that Run
// uses.
class CheckOrder : public CapiFixture {
protected:
    // Each row runs on a fresh Args. The spoil is applied, expectations are armed only for rows
    // that reach the module, the sentinel and library state are set, and the function is called.
    // Library state is restored before the checks, so one row's state never leaks into the next.
    void Run(const std::vector<Function>& functions) {
        // Read from the fixture inside the test, so Args holds the handles registered for this
        // test.
        const Handles handles{systemHandle, interfaceHandle, deviceHandle, streamHandle, portHandle, eventHandle};
        for (const auto& function : functions) {
            for (const auto& row : function.rows) {
                SCOPED_TRACE(std::string(function.name) + ", " + row.wrong);
                // handles.*function.ownHandle selects, for example, the port handle for
                // GCReadPort.
                Args args(handles, handles.*function.ownHandle);
                row.spoil(args);
                // Must precede the call, since a strict double with no expectation fails on any
                // call.
                if (row.reaches)
                    function.expectOperation();
                // The sentinel tells "nothing stored" apart from "stored a status equal to the
                // previous one".
                SetLastErrorText(kSentinelCode, kSentinelText);
                SetLibraryInitialised(args.initialised);
                // 0 stands for no open transport layer.
                SetTransportLayerHandle(args.transportLayerOpen ? systemHandle : 0);

                // The only call into the library per row; its effects are observed through the
                // status, the last-error record and the doubles.
                const GC_ERROR status = function.call(args);

                // Restored immediately after the call, so the checks and the next row see an
                // initialised library with the system as its TL.
                SetLibraryInitialised(true);
                SetTransportLayerHandle(systemHandle);
                EXPECT_EQ(status, row.status);
                const LastErrorRecord last = ReadLastError();
                // A stored status must also carry the library's text for that code, as
                // GetErrorText gives it.
                if (row.stored) {
                    EXPECT_EQ(last.code, row.status);
                    EXPECT_EQ(last.text, GetErrorText(row.status));
                } else {
                    EXPECT_EQ(last.code, kSentinelCode);
                    EXPECT_EQ(last.text, kSentinelText);
                }
                // Verifies and clears after every row, so an unmet or extra call is reported under
                // this row's trace and no expectation carries into the next.
                VerifyDoubles();
            }
        }
    }

    // Covers all six doubles, because a row can reach a module other than its own; IFClose, for
    // example, must reach the system double.
    void VerifyDoubles() {
        testing::Mock::VerifyAndClearExpectations(system.get());
        testing::Mock::VerifyAndClearExpectations(iface.get());
        testing::Mock::VerifyAndClearExpectations(device.get());
        testing::Mock::VerifyAndClearExpectations(stream.get());
        testing::Mock::VerifyAndClearExpectations(port.get());
        testing::Mock::VerifyAndClearExpectations(event.get());
    }
};

TEST_F(CheckOrder, TransportLayerFunctions) {
    // Shared by the functions that refuse hTL as an invalid handle; TLGetInfo reports the same
    // faults as invalid parameter instead.
    const Row otherModule{"hTL names an interface", HandleOf(&Handles::iface), GC_ERR_INVALID_HANDLE};
    const Row nullHandle{"hTL null", kNullHandle, GC_ERR_INVALID_HANDLE};
    // The missing-TL row differs across the family: TLGetInfo, TLUpdateInterfaceList and
    // TLGetNumInterfaces give GC_ERR_NOT_INITIALIZED, the others GC_ERR_INVALID_HANDLE. A null hTL
    // wins over a null piNumIfaces, and a null sIfaceID wins over a null piType as
    // GC_ERR_INVALID_ID. Null size-query buffers and a null pbChanged are passed on to the module.
    const std::vector<Function> functions = {
        {"TLGetInfo",
         &Handles::system,
         [](Args& a) { return TLGetInfo(a.handle, TL_INFO_VENDOR, a.piType, a.pBuffer, a.piSize); },
         [&] { EXPECT_CALL(*system, GetInfo(TL_INFO_VENDOR, _, _, _)).WillOnce(Return(kModuleStatus)); },
         {NotInitialised(),
          NotInitialisedAndAllWrong(),
          // TLGetInfo alone reports a missing transport layer as "not initialised", and stores it.
          {"no TL", kNoTransportLayer, GC_ERR_NOT_INITIALIZED},
          {"no TL, hTL null", All({kNoTransportLayer, kNullHandle}), GC_ERR_NOT_INITIALIZED},
          {"hTL null", kNullHandle, GC_ERR_INVALID_PARAMETER},
          {"hTL names an interface", HandleOf(&Handles::iface), GC_ERR_INVALID_PARAMETER},
          {"piType null", Null(&Args::piType), GC_ERR_INVALID_PARAMETER},
          {"piSize null", Null(&Args::piSize), GC_ERR_INVALID_PARAMETER},
          Reaches("pBuffer null (size query)", Null(&Args::pBuffer)),
          Reaches()}},
        {"TLUpdateInterfaceList",
         &Handles::system,
         [](Args& a) { return TLUpdateInterfaceList(a.handle, a.pbChanged, 100); },
         [&] { EXPECT_CALL(*system, UpdateInterfaceList(_, 100)).WillOnce(Return(kModuleStatus)); },
         {NotInitialised(),
          {"no TL", kNoTransportLayer, GC_ERR_NOT_INITIALIZED},
          {"no TL, hTL null", All({kNoTransportLayer, kNullHandle}), GC_ERR_NOT_INITIALIZED},
          nullHandle,
          otherModule,
          Reaches("pbChanged null", Null(&Args::pbChanged)),
          Reaches()}},
        {"TLGetNumInterfaces",
         &Handles::system,
         [](Args& a) { return TLGetNumInterfaces(a.handle, a.piCount); },
         [&] { EXPECT_CALL(*system, GetNumInterfaces(_)).WillOnce(Return(kModuleStatus)); },
         {NotInitialised(),
          {"no TL", kNoTransportLayer, GC_ERR_NOT_INITIALIZED},
          nullHandle,
          otherModule,
          {"piNumIfaces null", Null(&Args::piCount), GC_ERR_INVALID_PARAMETER},
          {"hTL null, piNumIfaces null", All({kNullHandle, Null(&Args::piCount)}), GC_ERR_INVALID_HANDLE},
          Reaches()}},
        {"TLGetInterfaceID",
         &Handles::system,
         [](Args& a) { return TLGetInterfaceID(a.handle, 2, a.sText, a.piSize); },
         [&] { EXPECT_CALL(*system, GetInterfaceID(2, _, _)).WillOnce(Return(kModuleStatus)); },
         {NotInitialised(),
          {"no TL", kNoTransportLayer, GC_ERR_INVALID_HANDLE},
          nullHandle,
          otherModule,
          {"piSize null", Null(&Args::piSize), GC_ERR_INVALID_PARAMETER},
          {"no TL, piSize null", All({kNoTransportLayer, Null(&Args::piSize)}), GC_ERR_INVALID_HANDLE},
          Reaches("sID null (size query)", Null(&Args::sText)),
          Reaches()}},
        {"TLGetInterfaceInfo",
         &Handles::system,
         [](Args& a) { return TLGetInterfaceInfo(a.handle, a.id, INTERFACE_INFO_ID, a.piType, a.pBuffer, a.piSize); },
         [&] {
             // StrEq matches the ID by content, not by pointer.
             EXPECT_CALL(*system, GetInterfaceInfo(testing::StrEq("ID0"), INTERFACE_INFO_ID, _, _, _))
                 .WillOnce(Return(kModuleStatus));
         },
         {NotInitialised(),
          {"no TL", kNoTransportLayer, GC_ERR_INVALID_HANDLE},
          nullHandle,
          otherModule,
          {"sIfaceID null", Null(&Args::id), GC_ERR_INVALID_ID},
          {"sIfaceID null, piType null", All({Null(&Args::id), Null(&Args::piType)}), GC_ERR_INVALID_ID},
          {"piType null", Null(&Args::piType), GC_ERR_INVALID_PARAMETER},
          {"piSize null", Null(&Args::piSize), GC_ERR_INVALID_PARAMETER},
          Reaches()}},
        {"TLOpenInterface",
         &Handles::system,
         [](Args& a) { return TLOpenInterface(a.handle, a.id, a.phOut); },
         [&] { EXPECT_CALL(*system, OpenInterface(testing::StrEq("ID0"), _)).WillOnce(Return(kModuleStatus)); },
         {NotInitialised(),
          {"no TL", kNoTransportLayer, GC_ERR_INVALID_HANDLE},
          nullHandle,
          otherModule,
          {"sIfaceID null", Null(&Args::id), GC_ERR_INVALID_PARAMETER},
          {"phIface null", Null(&Args::phOut), GC_ERR_INVALID_PARAMETER},
          Reaches()}},
        {"TLClose",
         &Handles::system,
         [](Args& a) { return TLClose(a.handle); },
         [&] { EXPECT_CALL(*system, Close()); },
         {NotInitialised(),
          {"no TL", kNoTransportLayer, GC_ERR_INVALID_HANDLE},
          nullHandle,
          otherModule,
          {"stale handle", kUnregistered, GC_ERR_INVALID_HANDLE},
          // Close has no result: success, and nothing is stored.
          Reaches("nothing wrong", kNothing, GC_ERR_SUCCESS, false)}},
    };
    Run(functions);
}

// With system information installed, initialisation is the only state in question. An open TL wins
// over a null phTL, and a null phTL is reported only when no TL is open.
TEST_F(CheckOrder, TLOpenBeforeCreatingTheSystem) {
    // Installing system information is what lets TLOpen treat the library as initialised.
    g_systemInfo = std::make_shared<CDefaultSystemInfo>("id", "vendor", "model", "1.0", "GEV", 0, "display");
    const std::vector<Function> functions = {
        {"TLOpen",
         &Handles::system,
         [](Args& a) { return TLOpen(a.phOut); },
         [] {},
         {NotInitialised(),
          {"TL already open", kNothing, GC_ERR_RESOURCE_IN_USE},
          {"TL already open, phTL null", Null(&Args::phOut), GC_ERR_RESOURCE_IN_USE},
          {"phTL null", All({kNoTransportLayer, Null(&Args::phOut)}), GC_ERR_INVALID_PARAMETER}}},
    };
    Run(functions);
    // Removing it makes the library count as not initialised for the direct call below, even
    // though Run left the initialised flag true.
    g_systemInfo.reset();
    // Without the system information the library counts as not initialised.
    SetLastErrorText(kSentinelCode, kSentinelText);
    // No TL is open, so missing system information is the only thing wrong.
    SetTransportLayerHandle(0);
    TL_HANDLE handle = nullptr;
    // Refused without storing, like the other not-initialised refusals, so the sentinel code
    // remains.
    EXPECT_EQ(TLOpen(&handle), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(ReadLastError().code, kSentinelCode);
}

// In the port family, BufferHandle(3) is refused as not implemented when a TL is open and as an
// invalid handle when none is. A null pointer argument wins over the buffer handle.
TEST_F(CheckOrder, PortFunctions) {
    const Row nullHandle{"hPort null", kNullHandle, GC_ERR_INVALID_HANDLE};
    const Row noTransportLayer{"no TL", kNoTransportLayer, GC_ERR_INVALID_HANDLE};
    const Row bufferHandle{"buffer handle", RawHandle(BufferHandle(3)), GC_ERR_NOT_IMPLEMENTED};
    const Row eventHandle{"event handle", HandleOf(&Handles::event), GC_ERR_INVALID_HANDLE};
    const Row unregistered{"unregistered handle", kUnregistered, GC_ERR_INVALID_HANDLE};
    const Row bufferHandleWithoutTransportLayer{
        "buffer handle, no TL", All({RawHandle(BufferHandle(3)), kNoTransportLayer}), GC_ERR_INVALID_HANDLE};
    // GCGetPortInfo, GCGetPortURL and GCReadPort check piSize before the TL, so a null piSize with
    // no TL gives GC_ERR_INVALID_PARAMETER; GCGetPortInfo still checks a null hPort before piSize.
    // The stacked functions and GCRegisterEvent check the TL first, and GCReadPortStacked tests
    // for a buffer handle before anything else. Only the 0x100 entry is expected in the stacked
    // calls, so a failing first entry must stop the loop.
    const std::vector<Function> functions = {
        {"GCGetPortInfo",
         &Handles::port,
         [](Args& a) { return GCGetPortInfo(a.handle, PORT_INFO_VENDOR, a.piType, a.pBuffer, a.piSize); },
         [&] { EXPECT_CALL(*port, GetPortInfo(PORT_INFO_VENDOR, _, _, _)).WillOnce(Return(kModuleStatus)); },
         {NotInitialised(),
          NotInitialisedAndAllWrong(),
          nullHandle,
          {"hPort null, piSize null", All({kNullHandle, Null(&Args::piSize)}), GC_ERR_INVALID_HANDLE},
          {"piSize null", Null(&Args::piSize), GC_ERR_INVALID_PARAMETER},
          {"piSize null, no TL", All({Null(&Args::piSize), kNoTransportLayer}), GC_ERR_INVALID_PARAMETER},
          {"piType null", Null(&Args::piType), GC_ERR_INVALID_PARAMETER},
          {"piType null, buffer handle", All({Null(&Args::piType), RawHandle(BufferHandle(3))}),
           GC_ERR_INVALID_PARAMETER},
          noTransportLayer,
          bufferHandleWithoutTransportLayer,
          bufferHandle,
          eventHandle,
          unregistered,
          Reaches("pBuffer null (size query)", Null(&Args::pBuffer)),
          Reaches()}},
        {"GCGetPortURL",
         &Handles::port,
         [](Args& a) { return GCGetPortURL(a.handle, a.sText, a.piSize); },
         [&] { EXPECT_CALL(*port, GetPortURL(_, _)).WillOnce(Return(kModuleStatus)); },
         {NotInitialised(),
          nullHandle,
          {"piSize null", Null(&Args::piSize), GC_ERR_INVALID_PARAMETER},
          {"piSize null, no TL", All({Null(&Args::piSize), kNoTransportLayer}), GC_ERR_INVALID_PARAMETER},
          noTransportLayer,
          bufferHandle,
          eventHandle,
          Reaches("sURL null (size query)", Null(&Args::sText)),
          Reaches()}},
        {"GCGetNumPortURLs",
         &Handles::port,
         [](Args& a) { return GCGetNumPortURLs(a.handle, a.piCount); },
         [&] { EXPECT_CALL(*port, GetNumPortURLs(_)).WillOnce(Return(kModuleStatus)); },
         {NotInitialised(),
          nullHandle,
          {"piNumURLs null", Null(&Args::piCount), GC_ERR_INVALID_PARAMETER},
          {"piNumURLs null, buffer handle", All({Null(&Args::piCount), RawHandle(BufferHandle(3))}),
           GC_ERR_INVALID_PARAMETER},
          noTransportLayer,
          bufferHandle,
          eventHandle,
          Reaches()}},
        {"GCGetPortURLInfo",
         &Handles::port,
         [](Args& a) { return GCGetPortURLInfo(a.handle, 1, URL_INFO_URL, a.piType, a.pBuffer, a.piSize); },
         [&] { EXPECT_CALL(*port, GetPortURLInfo(1, URL_INFO_URL, _, _, _)).WillOnce(Return(kModuleStatus)); },
         {NotInitialised(),
          nullHandle,
          {"piSize null", Null(&Args::piSize), GC_ERR_INVALID_PARAMETER},
          {"piType null", Null(&Args::piType), GC_ERR_INVALID_PARAMETER},
          noTransportLayer,
          bufferHandle,
          eventHandle,
          Reaches("pBuffer null (size query)", Null(&Args::pBuffer)),
          Reaches()}},
        {"GCReadPort",
         &Handles::port,
         [](Args& a) { return GCReadPort(a.handle, 0x100, a.pBuffer, a.piSize); },
         [&] { EXPECT_CALL(*port, ReadPort(0x100, _, _)).WillOnce(Return(kModuleStatus)); },
         {NotInitialised(),
          NotInitialisedAndAllWrong(),
          nullHandle,
          {"piSize null", Null(&Args::piSize), GC_ERR_INVALID_PARAMETER},
          {"piSize null, no TL", All({Null(&Args::piSize), kNoTransportLayer}), GC_ERR_INVALID_PARAMETER},
          {"pBuffer null", Null(&Args::pBuffer), GC_ERR_INVALID_PARAMETER},
          {"pBuffer null, buffer handle", All({Null(&Args::pBuffer), RawHandle(BufferHandle(3))}),
           GC_ERR_INVALID_PARAMETER},
          noTransportLayer,
          bufferHandleWithoutTransportLayer,
          bufferHandle,
          eventHandle,
          unregistered,
          Reaches()}},
        {"GCWritePort",
         &Handles::port,
         [](Args& a) { return GCWritePort(a.handle, 0x104, a.pBuffer, a.piSize); },
         [&] { EXPECT_CALL(*port, WritePort(0x104, _, _)).WillOnce(Return(kModuleStatus)); },
         {NotInitialised(),
          nullHandle,
          {"piSize null", Null(&Args::piSize), GC_ERR_INVALID_PARAMETER},
          {"pBuffer null", Null(&Args::pBuffer), GC_ERR_INVALID_PARAMETER},
          noTransportLayer,
          bufferHandle,
          eventHandle,
          Reaches()}},
        {"GCWritePortStacked",
         &Handles::port,
         [](Args& a) { return GCWritePortStacked(a.handle, a.pEntries, a.piNumEntries); },
         [&] { EXPECT_CALL(*port, WritePort(0x100, _, _)).WillOnce(Return(kModuleStatus)); },
         {NotInitialised(),
          nullHandle,
          {"hPort null, no TL", All({kNullHandle, kNoTransportLayer}), GC_ERR_INVALID_HANDLE},
          noTransportLayer,
          {"no TL, piNumEntries null", All({kNoTransportLayer, Null(&Args::piNumEntries)}), GC_ERR_INVALID_HANDLE},
          {"piNumEntries null", Null(&Args::piNumEntries), GC_ERR_INVALID_PARAMETER},
          {"pEntries null", Null(&Args::pEntries), GC_ERR_INVALID_PARAMETER},
          {"pEntries null, buffer handle", All({Null(&Args::pEntries), RawHandle(BufferHandle(3))}),
           GC_ERR_INVALID_PARAMETER},
          bufferHandle,
          eventHandle,
          Reaches("first write fails")}},
        {"GCReadPortStacked",
         &Handles::port,
         [](Args& a) { return GCReadPortStacked(a.handle, a.pEntries, a.piNumEntries); },
         [&] { EXPECT_CALL(*port, ReadPort(0x100, _, _)).WillOnce(Return(kModuleStatus)); },
         {NotInitialised(),
          // The buffer handle is tested first here, before the handle and the TL.
          {"buffer handle, no TL", All({RawHandle(BufferHandle(3)), kNoTransportLayer}), GC_ERR_NOT_IMPLEMENTED},
          {"buffer handle, pEntries null", All({RawHandle(BufferHandle(3)), Null(&Args::pEntries)}),
           GC_ERR_NOT_IMPLEMENTED},
          nullHandle,
          {"hPort null, no TL", All({kNullHandle, kNoTransportLayer}), GC_ERR_INVALID_HANDLE},
          noTransportLayer,
          {"no TL, pEntries null", All({kNoTransportLayer, Null(&Args::pEntries)}), GC_ERR_INVALID_HANDLE},
          {"pEntries null", Null(&Args::pEntries), GC_ERR_INVALID_PARAMETER},
          {"piNumEntries null", Null(&Args::piNumEntries), GC_ERR_INVALID_PARAMETER},
          eventHandle,
          Reaches("first read fails")}},
        {"GCRegisterEvent",
         &Handles::device,
         [](Args& a) { return GCRegisterEvent(a.handle, 0x1234, a.phOut); },
         [&] { EXPECT_CALL(*device, RegisterEvent(0x1234, _)).WillOnce(Return(kModuleStatus)); },
         {NotInitialised(),
          {"hEventSrc null", kNullHandle, GC_ERR_INVALID_HANDLE},
          noTransportLayer,
          {"no TL, phEvent null", All({kNoTransportLayer, Null(&Args::phOut)}), GC_ERR_INVALID_HANDLE},
          {"phEvent null", Null(&Args::phOut), GC_ERR_INVALID_PARAMETER},
          {"phEvent null, buffer handle", All({Null(&Args::phOut), RawHandle(BufferHandle(3))}),
           GC_ERR_INVALID_PARAMETER},
          bufferHandle,
          // A standalone port is no event source.
          {"port handle", HandleOf(&Handles::port), GC_ERR_INVALID_HANDLE},
          eventHandle,
          Reaches()}},
        {"GCUnregisterEvent",
         &Handles::stream,
         [](Args& a) { return GCUnregisterEvent(a.handle, 0x1234); },
         [&] { EXPECT_CALL(*stream, UnregisterEvent(0x1234)).WillOnce(Return(kModuleStatus)); },
         {NotInitialised(),
          {"hEventSrc null", kNullHandle, GC_ERR_INVALID_HANDLE},
          noTransportLayer,
          bufferHandleWithoutTransportLayer,
          bufferHandle,
          {"port handle", HandleOf(&Handles::port), GC_ERR_INVALID_HANDLE},
          Reaches()}},
    };
    Run(functions);
}

TEST_F(CheckOrder, InterfaceFunctions) {
    // The IF functions test the TL and the handle together, both -1006.
    const std::vector<Row> handleRows = {
        NotInitialised(),
        NotInitialisedAndAllWrong(),
        {"no TL", kNoTransportLayer, GC_ERR_INVALID_HANDLE},
        {"hIface null", kNullHandle, GC_ERR_INVALID_HANDLE},
        {"hIface names a device", HandleOf(&Handles::device), GC_ERR_INVALID_HANDLE},
        {"hIface names the system", HandleOf(&Handles::system), GC_ERR_INVALID_HANDLE},
        {"hIface unregistered", kUnregistered, GC_ERR_INVALID_HANDLE},
    };
    // Puts the shared handle rows ahead of each function's own rows, so every interface function
    // faces the same handle faults.
    auto rows = [&](std::vector<Row> own) {
        std::vector<Row> all = handleRows;
        all.insert(all.end(), own.begin(), own.end());
        return all;
    };
    // A missing TL wins over a null piNumDevices. For IFGetDeviceInfo and IFOpenDevice a null
    // pointer or bad flags wins over an unregistered handle, yet a null handle still wins over bad
    // flags. IFOpenDevice refuses flags 5 and 999 and passes 4, 1000 and -1 on to the interface.
    const std::vector<Function> functions = {
        {"IFUpdateDeviceList", &Handles::iface, [](Args& a) { return IFUpdateDeviceList(a.handle, a.pbChanged, 7); },
         [&] { EXPECT_CALL(*iface, UpdateDeviceList(_, 7)).WillOnce(Return(kModuleStatus)); },
         rows({Reaches("pbChanged null", Null(&Args::pbChanged)), Reaches()})},
        {"IFGetNumDevices", &Handles::iface, [](Args& a) { return IFGetNumDevices(a.handle, a.piCount); },
         [&] { EXPECT_CALL(*iface, GetNumDevices(_)).WillOnce(Return(kModuleStatus)); },
         rows({{"piNumDevices null", Null(&Args::piCount), GC_ERR_INVALID_PARAMETER},
               {"no TL, piNumDevices null", All({kNoTransportLayer, Null(&Args::piCount)}), GC_ERR_INVALID_HANDLE},
               Reaches()})},
        {"IFGetDeviceID", &Handles::iface, [](Args& a) { return IFGetDeviceID(a.handle, 0, a.sText, a.piSize); },
         [&] { EXPECT_CALL(*iface, GetDeviceID(0, _, _)).WillOnce(Return(kModuleStatus)); },
         rows({{"piSize null", Null(&Args::piSize), GC_ERR_INVALID_PARAMETER},
               Reaches("sIDeviceID null (size query)", Null(&Args::sText)),
               Reaches()})},
        {"IFGetDeviceInfo", &Handles::iface,
         [](Args& a) { return IFGetDeviceInfo(a.handle, a.id, DEVICE_INFO_MODEL, a.piType, a.pBuffer, a.piSize); },
         [&] {
             EXPECT_CALL(*iface, GetDeviceInfo(testing::StrEq("ID0"), DEVICE_INFO_MODEL, _, _, _))
                 .WillOnce(Return(kModuleStatus));
         },
         rows(
             {{"sDeviceID null", Null(&Args::id), GC_ERR_INVALID_PARAMETER},
              {"piType null", Null(&Args::piType), GC_ERR_INVALID_PARAMETER},
              {"piSize null", Null(&Args::piSize), GC_ERR_INVALID_PARAMETER},
              {"hIface unregistered, piSize null", All({kUnregistered, Null(&Args::piSize)}), GC_ERR_INVALID_PARAMETER},
              Reaches("pBuffer null (size query)", Null(&Args::pBuffer)),
              Reaches()})},
        {"IFOpenDevice", &Handles::iface, [](Args& a) { return IFOpenDevice(a.handle, a.id, a.flags, a.phOut); },
         [&] { EXPECT_CALL(*iface, OpenDevice(testing::StrEq("ID0"), _, _)).WillOnce(Return(kModuleStatus)); },
         rows({{"sDeviceID null", Null(&Args::id), GC_ERR_INVALID_PARAMETER},
               {"phDevice null", Null(&Args::phOut), GC_ERR_INVALID_PARAMETER},
               {"iOpenFlags 5", Set(&Args::flags, 5), GC_ERR_INVALID_PARAMETER},
               {"iOpenFlags 999", Set(&Args::flags, 999), GC_ERR_INVALID_PARAMETER},
               {"iOpenFlags 999, hIface unregistered", All({Set(&Args::flags, 999), kUnregistered}),
                GC_ERR_INVALID_PARAMETER},
               {"iOpenFlags 5, hIface null", All({Set(&Args::flags, 5), kNullHandle}), GC_ERR_INVALID_HANDLE},
               Reaches("iOpenFlags 4 (exclusive)", Set(&Args::flags, DEVICE_ACCESS_EXCLUSIVE)),
               Reaches("iOpenFlags 1000 (custom)", Set(&Args::flags, 1000)),
               Reaches("iOpenFlags -1 (custom)", Set(&Args::flags, -1))})},
        {"IFGetParentTL", &Handles::iface, [](Args& a) { return IFGetParentTL(a.handle, a.phOut); },
         [&] { EXPECT_CALL(*iface, GetParent()).WillOnce(Return(systemHandle)); },
         rows({{"phSystem null", Null(&Args::phOut), GC_ERR_INVALID_PARAMETER},
               Reaches("nothing wrong", kNothing, GC_ERR_SUCCESS, false)})},
        {"IFClose", &Handles::iface, [](Args& a) { return IFClose(a.handle); },
         [&] {
             // IFClose asks the interface for its ID and closes it through the system by that ID;
             // the system's status is returned and stored.
             EXPECT_CALL(*iface, GetID()).WillOnce(Return("IF7"));
             EXPECT_CALL(*system, CloseInterface(testing::StrEq("IF7"))).WillOnce(Return(kModuleStatus));
         },
         rows({Reaches()})},
        {"IFGetInfo", &Handles::iface,
         [](Args& a) { return IFGetInfo(a.handle, INTERFACE_INFO_TLTYPE, a.piType, a.pBuffer, a.piSize); },
         [&] {
             // Interface info is answered by the system's GetInterfaceInfo under the interface's
             // ID, not by the interface double.
             EXPECT_CALL(*iface, GetID()).WillOnce(Return("IF7"));
             EXPECT_CALL(*system, GetInterfaceInfo(testing::StrEq("IF7"), INTERFACE_INFO_TLTYPE, _, _, _))
                 .WillOnce(Return(kModuleStatus));
         },
         rows({{"piType null", Null(&Args::piType), GC_ERR_INVALID_PARAMETER},
               {"piSize null", Null(&Args::piSize), GC_ERR_INVALID_PARAMETER},
               Reaches("pBuffer null (size query)", Null(&Args::pBuffer)),
               Reaches()})},
    };
    Run(functions);
}

TEST_F(CheckOrder, DeviceFunctions) {
    // No unregistered-handle row is shared here; it appears only in DevOpenDataStream, where a
    // null phDataStream wins over it.
    const std::vector<Row> handleRows = {
        NotInitialised(),
        NotInitialisedAndAllWrong(),
        {"no TL", kNoTransportLayer, GC_ERR_INVALID_HANDLE},
        {"hDevice null", kNullHandle, GC_ERR_INVALID_HANDLE},
        {"hDevice names an interface", HandleOf(&Handles::iface), GC_ERR_INVALID_HANDLE},
        {"hDevice names a stream", HandleOf(&Handles::stream), GC_ERR_INVALID_HANDLE},
    };
    auto rows = [&](std::vector<Row> own) {
        std::vector<Row> all = handleRows;
        all.insert(all.end(), own.begin(), own.end());
        return all;
    };
    const std::vector<Function> functions = {
        {"DevGetNumDataStreams", &Handles::device, [](Args& a) { return DevGetNumDataStreams(a.handle, a.piCount); },
         [&] { EXPECT_CALL(*device, GetNumDataStreams(_)).WillOnce(Return(kModuleStatus)); },
         rows({{"piNumDataStreams null", Null(&Args::piCount), GC_ERR_INVALID_PARAMETER}, Reaches()})},
        {"DevGetDataStreamID", &Handles::device,
         [](Args& a) { return DevGetDataStreamID(a.handle, 0, a.sText, a.piSize); },
         [&] { EXPECT_CALL(*device, GetDataStreamID(0, _, _)).WillOnce(Return(kModuleStatus)); },
         rows({{"piSize null", Null(&Args::piSize), GC_ERR_INVALID_PARAMETER},
               Reaches("sDataStreamID null (size query)", Null(&Args::sText)),
               Reaches()})},
        {"DevGetPort", &Handles::device, [](Args& a) { return DevGetPort(a.handle, a.phOut); },
         [&] { EXPECT_CALL(*device, GetPort(_)).WillOnce(Return(kModuleStatus)); },
         rows({{"phRemoteDevice null", Null(&Args::phOut), GC_ERR_INVALID_PARAMETER}, Reaches()})},
        {"DevOpenDataStream", &Handles::device, [](Args& a) { return DevOpenDataStream(a.handle, a.id, a.phOut); },
         [&] { EXPECT_CALL(*device, OpenDataStream(testing::StrEq("ID0"), _)).WillOnce(Return(kModuleStatus)); },
         rows({{"sDataStreamID null", Null(&Args::id), GC_ERR_INVALID_PARAMETER},
               {"phDataStream null", Null(&Args::phOut), GC_ERR_INVALID_PARAMETER},
               {"hDevice unregistered, phDataStream null", All({kUnregistered, Null(&Args::phOut)}),
                GC_ERR_INVALID_PARAMETER},
               Reaches()})},
        {"DevGetParentIF", &Handles::device, [](Args& a) { return DevGetParentIF(a.handle, a.phOut); },
         [&] { EXPECT_CALL(*device, GetParent()).WillOnce(Return(interfaceHandle)); },
         rows({{"phIface null", Null(&Args::phOut), GC_ERR_INVALID_PARAMETER},
               Reaches("nothing wrong", kNothing, GC_ERR_SUCCESS, false)})},
        {"DevClose", &Handles::device, [](Args& a) { return DevClose(a.handle); },
         [&] {
             // DevClose finds the parent interface and the device's ID, then closes the device
             // there; the interface's status is returned and stored.
             EXPECT_CALL(*device, GetParent()).WillOnce(Return(interfaceHandle));
             EXPECT_CALL(*device, GetID()).WillOnce(Return("DEV3"));
             EXPECT_CALL(*iface, CloseDevice(testing::StrEq("DEV3"))).WillOnce(Return(kModuleStatus));
         },
         rows({Reaches()})},
        {"DevGetInfo", &Handles::device,
         [](Args& a) { return DevGetInfo(a.handle, DEVICE_INFO_VENDOR, a.piType, a.pBuffer, a.piSize); },
         [&] {
             // Like DevClose, device info comes from the parent interface under the device's ID.
             EXPECT_CALL(*device, GetParent()).WillOnce(Return(interfaceHandle));
             EXPECT_CALL(*device, GetID()).WillOnce(Return("DEV3"));
             EXPECT_CALL(*iface, GetDeviceInfo(testing::StrEq("DEV3"), DEVICE_INFO_VENDOR, _, _, _))
                 .WillOnce(Return(kModuleStatus));
         },
         rows({{"piType null", Null(&Args::piType), GC_ERR_INVALID_PARAMETER},
               {"piSize null", Null(&Args::piSize), GC_ERR_INVALID_PARAMETER},
               Reaches("pBuffer null (size query)", Null(&Args::pBuffer)),
               Reaches()})},
    };
    Run(functions);
}

TEST_F(CheckOrder, DataStreamFunctions) {
    // DSGetFlowInfo builds its own list instead of using these rows, because it does not refuse a
    // missing TL.
    const std::vector<Row> handleRows = {
        NotInitialised(),
        NotInitialisedAndAllWrong(),
        {"no TL", kNoTransportLayer, GC_ERR_INVALID_HANDLE},
        {"hDataStream null", kNullHandle, GC_ERR_INVALID_HANDLE},
        {"hDataStream names a device", HandleOf(&Handles::device), GC_ERR_INVALID_HANDLE},
    };
    auto rows = [&](std::vector<Row> own) {
        std::vector<Row> all = handleRows;
        all.insert(all.end(), own.begin(), own.end());
        return all;
    };
    // The TL is missing and every pointer a DS function checks is null, so the row passes only if
    // the TL check comes before all pointer checks.
    const Row noTlBeforeOwnChecks{"no TL, every pointer null",
                                  All({kNoTransportLayer, Null(&Args::piType), Null(&Args::piSize), Null(&Args::phOut),
                                       Null(&Args::piCount), Null(&Args::hBuffer)}),
                                  GC_ERR_INVALID_HANDLE};
    // A zero size is refused even for an unregistered stream, and DSFlushQueue passes any
    // iOperation on. DSGetBufferInfo refuses an all-ones piType or piSize, while
    // DSGetBufferPartInfo refuses only null. A null hBuffer is an invalid handle for DSQueueBuffer
    // and DSGetNumBufferSegments, an invalid parameter for DSRevokeBuffer, and passed on by
    // DSGetBufferInfo.
    const std::vector<Function> functions = {
        {"DSGetInfo", &Handles::stream,
         [](Args& a) { return DSGetInfo(a.handle, STREAM_INFO_ID, a.piType, a.pBuffer, a.piSize); },
         [&] { EXPECT_CALL(*stream, GetInfo(STREAM_INFO_ID, _, _, _)).WillOnce(Return(kModuleStatus)); },
         rows({noTlBeforeOwnChecks,
               {"piType null", Null(&Args::piType), GC_ERR_INVALID_PARAMETER},
               {"piSize null", Null(&Args::piSize), GC_ERR_INVALID_PARAMETER},
               Reaches("pBuffer null (size query)", Null(&Args::pBuffer)),
               Reaches()})},
        {"DSAllocAndAnnounceBuffer", &Handles::stream,
         [](Args& a) { return DSAllocAndAnnounceBuffer(a.handle, a.iSize, a.data, a.phOut); },
         [&] { EXPECT_CALL(*stream, AllocAndAnnounceBuffer(8, _, _)).WillOnce(Return(kModuleStatus)); },
         rows({{"phBuffer null", Null(&Args::phOut), GC_ERR_INVALID_PARAMETER},
               {"iSize 0", Set(&Args::iSize, 0), GC_ERR_INVALID_PARAMETER},
               {"iSize 0, unregistered stream", All({Set(&Args::iSize, 0), kUnregistered}), GC_ERR_INVALID_PARAMETER},
               Reaches()})},
        {"DSAnnounceBuffer", &Handles::stream,
         [](Args& a) { return DSAnnounceBuffer(a.handle, a.pBuffer, a.iSize, nullptr, a.phOut); },
         [&] { EXPECT_CALL(*stream, AnnounceBuffer(_, 8, nullptr, _)).WillOnce(Return(kModuleStatus)); },
         rows({{"phBuffer null", Null(&Args::phOut), GC_ERR_INVALID_PARAMETER},
               {"iSize 0", Set(&Args::iSize, 0), GC_ERR_INVALID_PARAMETER},
               {"pBuffer null", Null(&Args::pBuffer), GC_ERR_INVALID_PARAMETER},
               Reaches()})},
        {"DSFlushQueue", &Handles::stream, [](Args& a) { return DSFlushQueue(a.handle, a.flags); },
         [&] { EXPECT_CALL(*stream, FlushQueue(_)).WillOnce(Return(kModuleStatus)); },
         rows({Reaches("iOperation 5 (passed on)", Set(&Args::flags, 5)),
               Reaches("iOperation -1 (passed on)", Set(&Args::flags, -1))})},
        {"DSGetBufferID", &Handles::stream, [](Args& a) { return DSGetBufferID(a.handle, 0, a.phOut); },
         [&] { EXPECT_CALL(*stream, GetBufferID(0, _)).WillOnce(Return(kModuleStatus)); },
         rows({{"phBuffer null", Null(&Args::phOut), GC_ERR_INVALID_PARAMETER}, Reaches()})},
        {"DSGetBufferInfo", &Handles::stream,
         [](Args& a) { return DSGetBufferInfo(a.handle, a.hBuffer, BUFFER_INFO_BASE, a.piType, a.pBuffer, a.piSize); },
         [&] { EXPECT_CALL(*stream, GetBufferInfo(_, BUFFER_INFO_BASE, _, _, _)).WillOnce(Return(kModuleStatus)); },
         rows({{"piType null", Null(&Args::piType), GC_ERR_INVALID_PARAMETER},
               {"piType all ones", AllOnes(&Args::piType), GC_ERR_INVALID_PARAMETER},
               {"piSize null", Null(&Args::piSize), GC_ERR_INVALID_PARAMETER},
               {"piSize all ones", AllOnes(&Args::piSize), GC_ERR_INVALID_PARAMETER},
               // The buffer handle is the stream's to judge.
               Reaches("hBuffer null", Null(&Args::hBuffer)),
               Reaches()})},
        {"DSQueueBuffer", &Handles::stream, [](Args& a) { return DSQueueBuffer(a.handle, a.hBuffer); },
         [&] { EXPECT_CALL(*stream, QueueBuffer(_)).WillOnce(Return(kModuleStatus)); },
         rows({{"hBuffer null", Null(&Args::hBuffer), GC_ERR_INVALID_HANDLE}, Reaches()})},
        {"DSRevokeBuffer", &Handles::stream,
         [](Args& a) { return DSRevokeBuffer(a.handle, a.hBuffer, nullptr, nullptr); },
         [&] { EXPECT_CALL(*stream, RevokeBuffer(_, nullptr, nullptr)).WillOnce(Return(kModuleStatus)); },
         rows({{"hBuffer null", Null(&Args::hBuffer), GC_ERR_INVALID_PARAMETER}, Reaches()})},
        {"DSStartAcquisition", &Handles::stream, [](Args& a) { return DSStartAcquisition(a.handle, 0, 10); },
         [&] { EXPECT_CALL(*stream, StartAcquisition(0, 10)).WillOnce(Return(kModuleStatus)); }, rows({Reaches()})},
        {"DSStopAcquisition", &Handles::stream, [](Args& a) { return DSStopAcquisition(a.handle, 1); },
         [&] { EXPECT_CALL(*stream, StopAcquisition(1)).WillOnce(Return(kModuleStatus)); }, rows({Reaches()})},
        {"DSGetBufferChunkData", &Handles::stream,
         [](Args& a) { return DSGetBufferChunkData(a.handle, a.hBuffer, nullptr, a.piSize); },
         [&] { EXPECT_CALL(*stream, GetBufferChunkData(_, nullptr, _)).WillOnce(Return(kModuleStatus)); },
         rows({{"piNumChunks null", Null(&Args::piSize), GC_ERR_INVALID_PARAMETER}, Reaches()})},
        {"DSGetParentDev", &Handles::stream, [](Args& a) { return DSGetParentDev(a.handle, a.phOut); },
         [&] { EXPECT_CALL(*stream, GetParent()).WillOnce(Return(deviceHandle)); },
         rows({{"phDevice null", Null(&Args::phOut), GC_ERR_INVALID_PARAMETER},
               Reaches("nothing wrong", kNothing, GC_ERR_SUCCESS, false)})},
        {"DSGetNumBufferParts", &Handles::stream,
         [](Args& a) { return DSGetNumBufferParts(a.handle, a.hBuffer, a.piCount); },
         [&] { EXPECT_CALL(*stream, GetNumBufferParts(_, _)).WillOnce(Return(kModuleStatus)); },
         rows({{"piNumParts null", Null(&Args::piCount), GC_ERR_INVALID_PARAMETER}, Reaches()})},
        {"DSGetBufferPartInfo", &Handles::stream,
         [](Args& a) {
             return DSGetBufferPartInfo(a.handle, a.hBuffer, 0, BUFFER_PART_INFO_BASE, a.piType, a.pBuffer, a.piSize);
         },
         [&] {
             EXPECT_CALL(*stream, GetBufferPartInfo(_, 0, BUFFER_PART_INFO_BASE, _, _, _))
                 .WillOnce(Return(kModuleStatus));
         },
         rows({{"piType null", Null(&Args::piType), GC_ERR_INVALID_PARAMETER},
               {"piSize null", Null(&Args::piSize), GC_ERR_INVALID_PARAMETER},
               // Only null is refused here.
               Reaches("piType all ones", AllOnes(&Args::piType)),
               Reaches()})},
        {"DSAnnounceCompositeBuffer", &Handles::stream,
         [](Args& a) { return DSAnnounceCompositeBuffer(a.handle, 0, nullptr, nullptr, nullptr, nullptr); },
         [&] {
             // Beyond the shared handle rows there are no checks: every null and zero argument
             // reaches the stream.
             EXPECT_CALL(*stream, AnnounceCompositeBuffer(0, nullptr, nullptr, nullptr, nullptr))
                 .WillOnce(Return(kModuleStatus));
         },
         rows({Reaches("every argument null or 0")})},
        {"DSGetBufferInfoStacked", &Handles::stream,
         [](Args& a) {
             // pBuffer is reused as the info array, and an iNumInfos of 0 is still passed to the
             // stream.
             return DSGetBufferInfoStacked(a.handle, a.hBuffer, static_cast<DS_BUFFER_INFO_STACKED*>(a.pBuffer),
                                           a.numInfos);
         },
         [&] { EXPECT_CALL(*stream, GetBufferInfoStacked(_, _, _)).WillOnce(Return(kModuleStatus)); },
         rows({{"pInfoStacked null", Null(&Args::pBuffer), GC_ERR_INVALID_PARAMETER},
               Reaches("iNumInfos 0 (the stream decides)", Set(&Args::numInfos, 0)),
               Reaches()})},
        {"DSGetBufferPartInfoStacked", &Handles::stream,
         [](Args& a) {
             // Unlike the non-part variant, an iNumInfos of 0 is refused here, even for an
             // unregistered stream; the clean call passes 1 on.
             return DSGetBufferPartInfoStacked(a.handle, a.hBuffer,
                                               static_cast<DS_BUFFER_PART_INFO_STACKED*>(a.pBuffer), a.numInfos);
         },
         [&] { EXPECT_CALL(*stream, GetBufferPartInfoStacked(_, _, 1)).WillOnce(Return(kModuleStatus)); },
         rows({{"pInfoStacked null", Null(&Args::pBuffer), GC_ERR_INVALID_PARAMETER},
               {"iNumInfos 0", Set(&Args::numInfos, 0), GC_ERR_INVALID_PARAMETER},
               {"iNumInfos 0, unregistered stream", All({Set(&Args::numInfos, 0), kUnregistered}),
                GC_ERR_INVALID_PARAMETER},
               Reaches()})},
        {"DSGetNumFlows", &Handles::stream, [](Args& a) { return DSGetNumFlows(a.handle, a.piCount); },
         [&] { EXPECT_CALL(*stream, GetNumFlows(_)).WillOnce(Return(kModuleStatus)); },
         rows({{"piNumFlows null", Null(&Args::piCount), GC_ERR_INVALID_PARAMETER}, Reaches()})},
        {"DSGetFlowInfo",
         &Handles::stream,
         [](Args& a) { return DSGetFlowInfo(a.handle, 0, FLOW_INFO_SIZE, a.piType, a.pBuffer, a.piSize); },
         [&] { EXPECT_CALL(*stream, GetFlowInfo(0, FLOW_INFO_SIZE, _, _, _)).WillOnce(Return(kModuleStatus)); },
         {NotInitialised(),
          {"hDataStream null", kNullHandle, GC_ERR_INVALID_HANDLE},
          {"hDataStream null, no TL", All({kNullHandle, kNoTransportLayer}), GC_ERR_INVALID_HANDLE},
          {"piType null", Null(&Args::piType), GC_ERR_INVALID_PARAMETER},
          {"piType all ones", AllOnes(&Args::piType), GC_ERR_INVALID_PARAMETER},
          {"piSize all ones", AllOnes(&Args::piSize), GC_ERR_INVALID_PARAMETER},
          {"hDataStream names a device", HandleOf(&Handles::device), GC_ERR_INVALID_HANDLE},
          // The one DS function that does not need an open transport layer.
          Reaches("no TL", kNoTransportLayer),
          Reaches()}},
        {"DSGetNumBufferSegments", &Handles::stream,
         [](Args& a) { return DSGetNumBufferSegments(a.handle, a.hBuffer, a.piCount); },
         [&] { EXPECT_CALL(*stream, GetNumBufferSegments(_, _)).WillOnce(Return(kModuleStatus)); },
         rows({{"hBuffer null", Null(&Args::hBuffer), GC_ERR_INVALID_HANDLE},
               {"hBuffer null, piNumSegments null", All({Null(&Args::hBuffer), Null(&Args::piCount)}),
                GC_ERR_INVALID_HANDLE},
               {"piNumSegments null", Null(&Args::piCount), GC_ERR_INVALID_PARAMETER},
               Reaches()})},
        {"DSGetBufferSegmentInfo", &Handles::stream,
         [](Args& a) {
             return DSGetBufferSegmentInfo(a.handle, a.hBuffer, 0, SEGMENT_INFO_BASE, a.piType, a.pBuffer, a.piSize);
         },
         [&] {
             EXPECT_CALL(*stream, GetBufferSegmentInfo(_, 0, SEGMENT_INFO_BASE, _, _, _))
                 .WillOnce(Return(kModuleStatus));
         },
         rows({{"piType all ones", AllOnes(&Args::piType), GC_ERR_INVALID_PARAMETER},
               {"piSize null", Null(&Args::piSize), GC_ERR_INVALID_PARAMETER},
               {"piSize all ones", AllOnes(&Args::piSize), GC_ERR_INVALID_PARAMETER},
               Reaches()})},
        {"DSClose", &Handles::stream, [](Args& a) { return DSClose(a.handle); },
         [&] {
             // DSClose finds the parent device and the stream's ID, then closes the stream there;
             // the device's status is returned and stored.
             EXPECT_CALL(*stream, GetParent()).WillOnce(Return(deviceHandle));
             EXPECT_CALL(*stream, GetID()).WillOnce(Return("DS0"));
             EXPECT_CALL(*device, CloseDataStream(testing::StrEq("DS0"))).WillOnce(Return(kModuleStatus));
         },
         rows({Reaches()})},
    };
    Run(functions);
}

TEST_F(CheckOrder, EventFunctions) {
    const std::vector<Row> handleRows = {
        NotInitialised(),
        NotInitialisedAndAllWrong(),
        {"hEvent null", kNullHandle, GC_ERR_INVALID_HANDLE},
        {"no TL", kNoTransportLayer, GC_ERR_INVALID_HANDLE},
        {"hEvent names a module", HandleOf(&Handles::stream), GC_ERR_INVALID_HANDLE},
        {"hEvent names a port", HandleOf(&Handles::port), GC_ERR_INVALID_HANDLE},
    };
    auto rows = [&](std::vector<Row> own) {
        std::vector<Row> all = handleRows;
        all.insert(all.end(), own.begin(), own.end());
        return all;
    };
    // EventGetData and EventGetInfo pass a null pBuffer on to the event. A missing TL wins over a
    // null piSize in EventGetData. EventGetDataInfo refuses a zero iInSize even with an
    // unregistered handle.
    const std::vector<Function> functions = {
        {"EventGetData", &Handles::event, [](Args& a) { return EventGetData(a.handle, a.pBuffer, a.piSize, 500); },
         [&] { EXPECT_CALL(*event, GetData(_, _, 500)).WillOnce(Return(kModuleStatus)); },
         rows({{"piSize null", Null(&Args::piSize), GC_ERR_INVALID_PARAMETER},
               {"no TL, piSize null", All({kNoTransportLayer, Null(&Args::piSize)}), GC_ERR_INVALID_HANDLE},
               Reaches("pBuffer null", Null(&Args::pBuffer)),
               Reaches()})},
        {"EventGetInfo", &Handles::event,
         [](Args& a) { return EventGetInfo(a.handle, EVENT_EVENT_TYPE, a.piType, a.pBuffer, a.piSize); },
         [&] { EXPECT_CALL(*event, GetInfo(EVENT_EVENT_TYPE, _, _, _)).WillOnce(Return(kModuleStatus)); },
         rows({{"piSize null", Null(&Args::piSize), GC_ERR_INVALID_PARAMETER},
               {"piType null", Null(&Args::piType), GC_ERR_INVALID_PARAMETER},
               Reaches("pBuffer null", Null(&Args::pBuffer)),
               Reaches()})},
        {"EventGetDataInfo", &Handles::event,
         [](Args& a) {
             return EventGetDataInfo(a.handle, a.pIn, a.iSize, EVENT_DATA_ID, a.piType, a.pBuffer, a.piSize);
         },
         [&] { EXPECT_CALL(*event, GetDataInfo(_, 8, EVENT_DATA_ID, _, _, _)).WillOnce(Return(kModuleStatus)); },
         rows({{"piOutSize null", Null(&Args::piSize), GC_ERR_INVALID_PARAMETER},
               {"pInBuffer null", Null(&Args::pIn), GC_ERR_INVALID_PARAMETER},
               {"iInSize 0", Set(&Args::iSize, 0), GC_ERR_INVALID_PARAMETER},
               {"iInSize 0, hEvent unregistered", All({Set(&Args::iSize, 0), RawHandle(0x7fff3)}),
                GC_ERR_INVALID_PARAMETER},
               {"piType null", Null(&Args::piType), GC_ERR_INVALID_PARAMETER},
               Reaches("pOutBuffer null", Null(&Args::pBuffer)),
               Reaches()})},
        {"EventFlush", &Handles::event, [](Args& a) { return EventFlush(a.handle); },
         [&] { EXPECT_CALL(*event, Flush()).WillOnce(Return(kModuleStatus)); }, rows({Reaches()})},
        {"EventKill", &Handles::event, [](Args& a) { return EventKill(a.handle); },
         [&] { EXPECT_CALL(*event, Kill()).WillOnce(Return(kModuleStatus)); }, rows({Reaches()})},
    };
    Run(functions);
}

}  // namespace
}  // namespace capi_test
