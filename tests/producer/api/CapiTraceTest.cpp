// The call-tracing lines of the exported functions, compared line by line. Trace settings
// are read when the library loads, so the calls run in a probe process of their own.
#include "process/ChildProcess.h"
#include "paths/BuildTreePath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::ProcessResult;
using testing_support::RunProcess;
using testing_support::SplitLines;

// Both variables are passed to every RunProcess call next to the explicit settings. The
// default-settings case sets neither and expects no call or result lines.
const std::vector<std::string> kTraceVariables = {"GENTL_TRACE_FLAGS", "GENTL_TRACE_LEVEL"};

// The lines for one traced call are the entry line and the parameter line at INFO, then the given
// result lines, then the exit line and the status line at VERBOSE, all tagged 0x400. For example,
// an empty result list gives four lines.
std::vector<std::string> Call(const std::string& name, const std::string& params,
                              const std::vector<std::string>& result, const std::string& status) {
    std::vector<std::string> lines = {"[GenTL][Base][INFO][0x400] --> Entry to " + name + ":",
                                      "[GenTL][Base][INFO][0x400] " + params};
    lines.insert(lines.end(), result.begin(), result.end());
    lines.push_back("[GenTL][Base][VERBOSE][0x400] <-- Exit from " + name + ":");
    lines.push_back("[GenTL][Base][VERBOSE][0x400] Status = " + status);
    return lines;
}

// Result lines that carry an error text use level ERROR and the tag 0x02.
std::string Error(const std::string& text) { return "[GenTL][Base][ERROR][0x02] " + text; }

TEST(CapiTrace, CallTracingLinesOfRepresentativeFunctions) {
    // The probe's stderr must match the expected list exactly, line by line and in call order.
    const ProcessResult result = RunProcess(testing_support::BuildTreePath(CAPI_TRACE_PROBE_PATH), {},
                                            {"GENTL_TRACE_FLAGS=0x402", "GENTL_TRACE_LEVEL=5"}, kTraceVariables);
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const std::string invalidHandle = Error("Given handle does not support the operation");
    std::vector<std::string> expected;
    auto add = [&](const std::vector<std::string>& lines) {
        expected.insert(expected.end(), lines.begin(), lines.end());
    };
    add(Call("GCGetLastError", "piErrorCode=(nil), sErrText=(nil), piSize=(nil)", {Error("Module not initialized")},
             "0xfffffc16"));
    // The library functions have no colon and no parameter line.
    add({"[GenTL][Base][INFO][0x400] --> Entry to GCInitLib", "[GenTL][Base][VERBOSE][0x400] <-- Exit from GCInitLib:",
         "[GenTL][Base][VERBOSE][0x400] Status = 0x00000000"});
    add(Call("TLGetInterfaceInfo", "hTL=(nil), sIfaceID='NULL', iInfoCmd=0, piType=(nil), pBuffer=(nil), piSize=(nil)",
             {invalidHandle}, "0xfffffc12"));
    add(Call("GCReadPort", "hPort=(nil), iAddress=0x1000, pBuffer=0x2000, iSize=-1", {invalidHandle}, "0xfffffc12"));
    add(Call("DSFlushQueue", "hDataStream=(nil), iOperation=5:<...>", {invalidHandle}, "0xfffffc12"));
    add(Call("DSStartAcquisition", "hDataStream=(nil), iStartFlags0, iNumToAcquire=10", {invalidHandle}, "0xfffffc12"));
    // Count functions add the count after the status value.
    add(Call("IFGetNumDevices", "hIface=(nil), piNumDevices=(nil)", {invalidHandle}, "0xfffffc12  Num=0"));
    add(Call("TLUpdateInterfaceList", "hTL=0x10, pbChanged=(nil), iTimeout=250",
             {"[GenTL][Base][VERBOSE][0x02] No Error"}, "0x00000000"));
    add(Call("TLGetNumInterfaces", "hTL=0x10, piNumIfaces=(nil)",
             {Error("One of the parameter given was not valid or out of range")}, "0xfffffc0f  Num=0"));
    // The exception's text is the message itself, format characters and all.
    add(Call("GCUnregisterEvent", "hEventSrc=0x10, iEventID=7", {Error("50% of %s failed")}, "0xfffffc17"));
    // GCCloseLib closes the open transport layer; TLClose writes no result line.
    add({"[GenTL][Base][INFO][0x400] --> Entry to GCCloseLib"});
    add(Call("TLClose", "hTL=0x10", {}, "0x00000000"));
    add({"[GenTL][Base][VERBOSE][0x400] <-- Exit from GCCloseLib:",
         "[GenTL][Base][VERBOSE][0x400] Status = 0x00000000"});

    // Any extra, missing or reordered line makes the vectors differ.
    EXPECT_EQ(SplitLines(result.err), expected);
}

// Without settings, no stderr line may carry either tag; other lines are allowed.
TEST(CapiTrace, DefaultSettingsWriteNoCallOrResultLines) {
    const ProcessResult result =
        RunProcess(testing_support::BuildTreePath(CAPI_TRACE_PROBE_PATH), {}, {}, kTraceVariables);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const auto& line : SplitLines(result.err)) {
        EXPECT_EQ(line.find("][0x400]"), std::string::npos) << line;
        EXPECT_EQ(line.find("][0x02]"), std::string::npos) << line;
    }
}

}  // namespace
