// The transport layer of ProducerGevTest.cti: one GigE Vision interface (CInterfaceGEV)
// that discovers on every adapter, so the plain GigE Vision modules can be listed, opened
// and grabbed through the GenTL C API. The shipped producer puts the host layer on top.
#pragma once

#include "FixedInterfaceSystem.h"
#include "gev/InterfaceGEV.h"

struct GevTestSystemDescription {
    using Interface = CInterfaceGEV;
    static constexpr const char* kSystemId = "GenTLProducerGevTestSystem";
    static constexpr const char* kSystemDisplayName = "gev-test";
    static constexpr const char* kModel = "GEV test producer";
    static constexpr const char* kInterfaceId = "GEV";
    static constexpr const char* kInterfaceDisplayName = "GigE Vision";
    static constexpr const char* kTraceModuleName = "GEV";
};

using CGevTestSystem = CFixedInterfaceSystem<GevTestSystemDescription>;
