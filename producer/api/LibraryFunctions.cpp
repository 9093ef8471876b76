// GCInitLib, GCCloseLib, GCGetInfo and GCGetLastError.
#include "api/ExportFrame.h"

#include "framework/SystemInfo.h"
#include "host/HostFactories.h"

using namespace capi;

namespace {

// Serves as GCGetInfo's readiness test. Initialisation alone is not enough: the system information
// made by GCInitLib must exist too.
bool LibraryAndSystemInfoReady() { return LibraryInitialised() && g_systemInfo != nullptr; }

// The library functions write no parameter line and no colon after their name.
void TraceLibraryEntry(const char* name) { GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_CALL, "--> Entry to %s", name); }

}  // namespace

extern "C" GC_API GC_ERROR GCInitLib(void) {
    static const char* const kName = "GCInitLib";
    TraceLibraryEntry(kName);
    GC_ERROR status = GC_ERR_SUCCESS;
    // A second GCInitLib without a GCCloseLib in between is refused and keeps the existing system
    // information.
    if (LibraryInitialised()) {
        status = Refuse(GC_ERR_RESOURCE_IN_USE);
    } else {
        try {
            // If making the system information throws, the flag stays clear and the call returns
            // GC_ERR_ERROR, so GCInitLib can be called again.
            g_systemInfo = createSystemInfo();
        } catch (...) {
            status = GC_ERR_ERROR;
        }
        if (status == GC_ERR_SUCCESS) {
            SetLibraryInitialised(true);
            // Only the thread that first initialises the process starts clean; a later
            // GCInitLib after GCCloseLib leaves the caller's last error alone.
            if (!g_noErrorPrimed && SetLastErrorText(GC_ERR_SUCCESS, "No Error") == GC_ERR_SUCCESS)
                g_noErrorPrimed = true;
        }
    }
    TraceExit(kName, status);
    return status;
}

extern "C" GC_API GC_ERROR GCCloseLib(void) {
    static const char* const kName = "GCCloseLib";
    TraceLibraryEntry(kName);
    GC_ERROR status = GC_ERR_SUCCESS;
    if (!LibraryInitialised()) {
        status = GC_ERR_NOT_INITIALIZED;
        ErrorLine(status);
    } else {
        // Its status does not matter: the library closes whatever TLClose reports.
        if (TransportLayerOpen())
            TLClose(HandleToPointer<TL_HANDLE>(TransportLayerHandle()));
        // The flag is cleared before the system information and the registry are released. If
        // clearing the registry throws, the library is still closed but the call reports
        // GC_ERR_ERROR.
        SetLibraryInitialised(false);
        g_systemInfo.reset();
        try {
            HandleRegistry::Clear();
        } catch (...) {
            status = GC_ERR_ERROR;
        }
    }
    TraceExit(kName, status);
    return status;
}

// The body reads g_systemInfo directly and relies on the Frame's readiness test having found it
// non-null.
extern "C" GC_API GC_ERROR GCGetInfo(TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    return Export(
        Frame{"GCGetInfo", &LibraryAndSystemInfoReady},
        [&] {
            GENTL_TRACE_PARAMS("iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", static_cast<int>(iInfoCmd),
                               static_cast<void*>(piType), pBuffer, static_cast<void*>(piSize));
        },
        [&] {
            return Checks()
                .Fail(piType == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(piSize == nullptr, GC_ERR_INVALID_PARAMETER);
        },
        [&] { return g_systemInfo->GetInfo(static_cast<uint32_t>(iInfoCmd), piType, pBuffer, piSize); });
}

// Reading the last error must never change it, so nothing here is stored.
extern "C" GC_API GC_ERROR GCGetLastError(GC_ERROR* piErrorCode, char* sErrText, size_t* piSize) {
    static const char* const kName = "GCGetLastError";
    TraceEntry(kName);
    GENTL_TRACE_PARAMS("piErrorCode=%p, sErrText=%p, piSize=%p", static_cast<void*>(piErrorCode),
                       static_cast<void*>(sErrText), static_cast<void*>(piSize));
    GC_ERROR status;
    if (!LibraryInitialised()) {
        status = GC_ERR_NOT_INITIALIZED;
        ErrorLine(status);
    } else if (piErrorCode == nullptr || piSize == nullptr) {
        status = GC_ERR_INVALID_PARAMETER;
        ErrorLine(status);
    } else {
        try {
            // A non-success status from the copy, such as GC_ERR_BUFFER_TOO_SMALL, is traced but
            // stored nowhere. An exception becomes GC_ERR_ERROR with no error line.
            status = CopyLastError(piErrorCode, sErrText, piSize);
            if (status != GC_ERR_SUCCESS)
                ErrorLine(status);
        } catch (...) {
            status = GC_ERR_ERROR;
        }
    }
    TraceExit(kName, status);
    return status;
}
