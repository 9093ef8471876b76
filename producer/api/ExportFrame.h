// The frame shared by the exported GenTL functions.
//
// Every exported function is the same walk: entry and parameter lines, the initialised
// test, its own argument checks in its own order, then, inside an exception guard, the
// registry lookup and one module call whose status is traced and stored, and finally the
// exit and status lines. `Export` is that walk; each function states only its name, its
// parameter line, its checks and its operation. The few functions that deviate (the
// library functions, TLOpen's readiness test, the stacked port reads) are built from the
// same pieces.
#pragma once

#include "api/GenTLTrace.h"
#include "api/Handle.h"
#include "api/HandleRegistry.h"
#include "api/LastError.h"
#include "api/LibraryState.h"

#include "framework/IModule.h"
#include "framework/RegisterMap.h"

#include <gentl/GenTL.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <type_traits>

// The parameter line that follows the entry line; a separate guard test, so that its
// arguments are evaluated only when the line is written.
#define GENTL_TRACE_PARAMS(...) GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_CALL, __VA_ARGS__)

namespace capi {

// A '%s' parameter that is null prints as "NULL" rather than reaching the formatter.
inline const char* TraceText(const char* text) { return text != nullptr ? text : "NULL"; }

// Some info pointers are refused with the all-ones value as well as null, because some
// consumers pass that as "no buffer".
inline bool NullOrAllOnes(const void* pointer) {
    return pointer == nullptr || reinterpret_cast<uintptr_t>(pointer) == ~uintptr_t{0};
}

inline bool IsBufferHandlePointer(const void* handle) { return IsBufferHandle(HandleFromPointer(handle)); }

// ---------------------------------------------------------------------------------------
// Trace lines of the frame

inline void TraceEntry(const char* name) { GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_CALL, "--> Entry to %s:", name); }

inline void TraceExit(const char* name, GC_ERROR status) {
    GENTL_TRACE(TRACE_LEVEL_VERBOSE, TRACE_CAT_CALL, "<-- Exit from %s:", name);
    GENTL_TRACE(TRACE_LEVEL_VERBOSE, TRACE_CAT_CALL, "Status = 0x%08x", static_cast<unsigned>(status));
}

// The exit of the four count functions also shows the count the call left behind.
inline void TraceExitWithCount(const char* name, GC_ERROR status, const uint32_t* count) {
    GENTL_TRACE(TRACE_LEVEL_VERBOSE, TRACE_CAT_CALL, "<-- Exit from %s:", name);
    GENTL_TRACE(TRACE_LEVEL_VERBOSE, TRACE_CAT_CALL, "Status = 0x%08x  Num=%u", static_cast<unsigned>(status),
                count != nullptr ? static_cast<unsigned>(*count) : 0u);
}

inline void ErrorLine(GC_ERROR status) { GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_RESULT, "%s", GetErrorText(status)); }

// ---------------------------------------------------------------------------------------
// Statuses

// A check or lookup that fails: traced and stored without a text of its own.
inline GC_ERROR Refuse(GC_ERROR status) {
    ErrorLine(status);
    SetLastError(status);
    return status;
}

// What the frame does with an operation's status. The status is returned unchanged, so an
// inner layer's GC_ERR_LAST_ERROR_STORED reaches the consumer while its own stored code and
// text stay in place; a positive status is traced as an error but not stored.
inline GC_ERROR Settle(GC_ERROR status) {
    if (status == GC_ERR_SUCCESS) {
        GENTL_TRACE(TRACE_LEVEL_VERBOSE, TRACE_CAT_RESULT, "No Error");
        return status;
    }
    ErrorLine(status);
    if (status < 0)
        SetLastError(status);
    return status;
}

// An exception's text is trace data: it is the message itself, never a format.
inline GC_ERROR Caught(GC_ERROR status, const char* text) {
    GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_RESULT, "%s", text);
    SetLastErrorText(status, text);
    return status;
}

// Returned by an operation that has already traced and stored its outcome itself (TLClose
// writes no result line at all; TLOpen's "No Error" comes before its registration).
struct Settled {
    GC_ERROR status;
};

template <typename Result>
GC_ERROR SettleResult(Result result) {
    if constexpr (std::is_same_v<Result, Settled>)
        return result.status;
    else
        return Settle(result);
}

// The first failing check decides; the checks are cheap tests of values the caller handed
// in, so they are all evaluated and only the order of the chain matters.
class Checks {
public:
    Checks& Fail(bool failed, GC_ERROR status) {
        if (status_ == GC_ERR_SUCCESS && failed)
            status_ = status;
        return *this;
    }
    GC_ERROR Status() const { return status_; }

private:
    GC_ERROR status_ = GC_ERR_SUCCESS;
};

// ---------------------------------------------------------------------------------------
// Exception guards around lookup, operation and result handling

struct StandardExceptions {
    template <typename Operation>
    static GC_ERROR Run(Operation&& operation) {
        try {
            return SettleResult(operation());
        } catch (const std::exception& e) {
            return Caught(GC_ERR_ERROR, e.what());
        } catch (...) {
            return Caught(GC_ERR_ERROR, "Unknown exception.");
        }
    }
};

// Register-map errors of a module's own port arrive as exceptions; the port functions
// tell a bad address from a denied access by their type.
struct PortAccessExceptions {
    template <typename Operation>
    static GC_ERROR Run(Operation&& operation) {
        try {
            return SettleResult(operation());
        } catch (const std::invalid_argument& e) {
            return Caught(GC_ERR_INVALID_ADDRESS, e.what());
        } catch (const std::out_of_range& e) {
            return Caught(GC_ERR_INVALID_ADDRESS, e.what());
        } catch (const CRegisterMap::access_error& e) {
            return Caught(GC_ERR_ACCESS_DENIED, e.what());
        } catch (const std::exception& e) {
            return Caught(GC_ERR_ERROR, e.what());
        } catch (...) {
            return Caught(GC_ERR_ERROR, "Unknown exception.");
        }
    }
};

// ---------------------------------------------------------------------------------------
// Lookups (run inside the guard)

// The module behind a handle, narrowed to the interface the function needs; empty when the
// handle is not registered or names another kind of module.
template <typename Module>
std::shared_ptr<Module> FindModuleAs(GenTLHandle handle) {
    return std::dynamic_pointer_cast<Module>(HandleRegistry::Instance().FindModule(handle));
}
template <typename Module>
std::shared_ptr<Module> FindModuleAs(const void* handle) {
    return FindModuleAs<Module>(HandleFromPointer(handle));
}

// ---------------------------------------------------------------------------------------
// The frame

struct Frame {
    const char* name;
    // The initialised test; TLOpen and GCGetInfo also need the system information.
    bool (*ready)() = &LibraryInitialised;
    // Set for the count functions, whose status line also shows the count.
    bool showsCount = false;
    const uint32_t* count = nullptr;
};

inline Frame Named(const char* name) { return Frame{name}; }
inline Frame NamedWithCount(const char* name, const uint32_t* count) {
    return Frame{name, &LibraryInitialised, true, count};
}

template <typename Guard, typename Params, typename CheckList, typename Operation>
GC_ERROR RunFrame(const Frame& frame, Params&& params, CheckList&& checks, Operation&& operation) {
    TraceEntry(frame.name);
    params();
    GC_ERROR status;
    if (!frame.ready()) {
        // Never stored: the thread keeps whatever it had before.
        status = GC_ERR_NOT_INITIALIZED;
        ErrorLine(status);
    } else if ((status = checks().Status()) != GC_ERR_SUCCESS) {
        Refuse(status);
    } else {
        status = Guard::Run(operation);
    }
    if (frame.showsCount)
        TraceExitWithCount(frame.name, status, frame.count);
    else
        TraceExit(frame.name, status);
    return status;
}

// `params` writes the parameter line (GENTL_TRACE_PARAMS), `checks` returns the function's
// Checks chain in its order, `operation` does lookup and call and returns the status (or
// Settled when it handled the outcome itself).
template <typename Params, typename CheckList, typename Operation>
GC_ERROR Export(const Frame& frame, Params&& params, CheckList&& checks, Operation&& operation) {
    return RunFrame<StandardExceptions>(frame, params, checks, operation);
}

// The four port read and write functions.
template <typename Params, typename CheckList, typename Operation>
GC_ERROR ExportPortAccess(const Frame& frame, Params&& params, CheckList&& checks, Operation&& operation) {
    return RunFrame<PortAccessExceptions>(frame, params, checks, operation);
}

}  // namespace capi
