#include "host/HostFactories.h"

#include "framework/SystemInfo.h"

#include <gentl/GenTL.h>

std::shared_ptr<CDefaultSystemInfo> createSystemInfo() {
    // TL type value 0 is GigEVision in the TLType enumeration of the System document.
    return std::make_shared<CDefaultSystemInfo>("GenTLProducerNivraSystem", "Korvel",
                                                "GenTL Producer for Korvel Nivra-Q4 cameras", "4.7.3.0", "GEV", 0,
                                                "nivra");
}
