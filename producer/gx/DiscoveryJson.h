// The cameras of a short discovery as a JSON text: per camera its interface kind and a
// list of named properties.
#pragma once

#include "gx/DiscoveryCallee.h"
#include "gx/GxStatus.h"

#include <boost/property_tree/ptree.hpp>
#include <cstdint>
#include <string>

namespace Gx {

// The property identifier that DiscoverDevicesAsJson serves.
constexpr uint32_t kDiscoverDevicesAsJson = 0x93D1;

// Collects one device entry per answer, in arrival order.
class InfoCallee final : public Enumerator::Callee {
public:
    GxStatus operator()(const sockaddr_in& source, const GxDeviceDiscoveryData* data,
                        const sockaddr_in& adapter) override;

    const boost::property_tree::ptree& Devices() const { return devices_; }

private:
    boost::property_tree::ptree devices_;
};

// The JSON document {"Devices": ...} for a device list, pretty printed, ending in a line break.
std::string DevicesJson(const boost::property_tree::ptree& devices);

}  // namespace Gx

// Runs a 250 ms discovery (every adapter, own subnets) and writes its JSON text with its
// terminating NUL. `size` in: the buffer's size; out: the size needed. A size below the
// needed one gives GX_E_BUFFER_TOO_SMALL; a null buffer with a large enough size only
// learns the size. Other identifiers and a null size give GX_E_INVALID_PARAMETER.
GxStatus DiscoverDevicesAsJson(uint32_t property, char* buffer, uint64_t* size);
