/*
 * Builds the system module's description from the producer identity constants, as a new shared
 * object on each call.
 */
#include "framework/SystemInfo.h"
#include "host/HostFactories.h"
#include "host/ProducerIdentity.h"

std::shared_ptr<CDefaultSystemInfo> createSystemInfo() {
    return std::make_shared<CDefaultSystemInfo>(kProducerSystemId, kProducerVendor, kProducerModel, kProducerVersion,
                                                kProducerTLType, kProducerTLTypeValue, kProducerDisplayName);
}
