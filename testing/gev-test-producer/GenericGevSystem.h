// The transport layer of ProducerGeneric.cti, the generic GigE Vision producer that
// nivraFeatureDumper loads on request: the same plain GigE Vision modules as
// ProducerGevTest.cti, under the identity of a generic producer. Its devices serve the
// camera's own GenApi document, not the Nivra host document.
#pragma once

#include "FixedInterfaceSystem.h"
#include "gev/InterfaceGEV.h"

struct GenericGevSystemDescription {
    using Interface = CInterfaceGEV;
    static constexpr const char* kSystemId = "GenTLProducerGenericGevSystem";
    static constexpr const char* kSystemDisplayName = "Generic GigE Vision";
    static constexpr const char* kModel = "Generic GigE Vision producer";
    static constexpr const char* kInterfaceId = "GEV";
    static constexpr const char* kInterfaceDisplayName = "GigE Vision";
    static constexpr const char* kTraceModuleName = "GEV";
};

using CGenericGevSystem = CFixedInterfaceSystem<GenericGevSystemDescription>;
