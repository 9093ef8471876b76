/*
 * Turns the answers of a short discovery into JSON text. InfoCallee adds one ptree entry of named
 * properties per answer, DevicesJson wraps the entries under Devices and writes them, and
 * DiscoverDevicesAsJson runs the discovery and copies the text out under a size-query rule.
 */
#include "gx/DiscoveryJson.h"

#include "gx/Discovery.h"
#include "gx/GxTrace.h"

// The JSON writer alone: json_parser.hpp brings in the reader too, which includes the
// deprecated <boost/bind.hpp> in the Boost this builds with. The writer needs the error
// type declared before it.
#include <boost/property_tree/json_parser/error.hpp>
#include <boost/property_tree/json_parser/detail/write.hpp>

#include <cstdio>
#include <cstring>
#include <sstream>

namespace Gx {
namespace {

using boost::property_tree::ptree;

constexpr uint32_t kListingTimeoutMs = 250;

std::string MacText(const GxDeviceDiscoveryData& data) {
    const uint64_t mac = MacAddress(data);
    // Seventeen characters and the terminating NUL; for macHigh 0x0000A1B2 and macLow 0xC3D4E5F6
    // the text is A1:B2:C3:D4:E5:F6.
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", static_cast<unsigned>((mac >> 40) & 0xFF),
                  static_cast<unsigned>((mac >> 32) & 0xFF), static_cast<unsigned>((mac >> 24) & 0xFF),
                  static_cast<unsigned>((mac >> 16) & 0xFF), static_cast<unsigned>((mac >> 8) & 0xFF),
                  static_cast<unsigned>(mac & 0xFF));
    return text;
}

std::string DottedText(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
                  (address >> 8) & 0xFF, address & 0xFF);
    return text;
}

void AddProperty(ptree& properties, const char* name, const std::string& value) {
    ptree property;
    property.put("Name", name);
    property.put("Value", value);
    // An empty key makes the writer emit the properties as a JSON array rather than an object.
    properties.push_back(ptree::value_type("", property));
}

void AddText(ptree& properties, const char* name, const std::string& value) {
    // Empty texts are left out, while MAC, IP address and subnet mask are always written.
    if (!value.empty())
        AddProperty(properties, name, value);
}

}  // namespace

GxStatus InfoCallee::operator()(const sockaddr_in&, const GxDeviceDiscoveryData* data, const sockaddr_in&) {
    // A null record adds nothing and still lets the discovery go on.
    if (!data)
        return GX_S_OK;
    ptree properties;
    AddText(properties, "Model name", FieldText(data->modelName));
    AddText(properties, "Manufacturer name", FieldText(data->manufacturerName));
    AddText(properties, "Serial number", FieldText(data->serialNumber));
    AddProperty(properties, "MAC address", MacText(*data));
    AddProperty(properties, "IP address", DottedText(data->currentIp));
    AddProperty(properties, "Subnet mask", DottedText(data->currentSubnetMask));

    ptree device;
    device.put("Interface", "GigE Vision");
    device.add_child("Properties", properties);
    // The entry is unnamed for the same reason as a property, so Devices becomes an array in
    // arrival order.
    devices_.push_back(ptree::value_type("", device));
    return GX_S_OK;
}

std::string DevicesJson(const ptree& devices) {
    ptree document;
    document.add_child("Devices", devices);
    std::ostringstream text;
    boost::property_tree::json_parser::write_json_internal(text, document, std::string(), true);
    return text.str();
}

}  // namespace Gx

GxStatus DiscoverDevicesAsJson(uint32_t property, char* buffer, uint64_t* size) {
    if (property != Gx::kDiscoverDevicesAsJson || !size)
        return GX_E_INVALID_PARAMETER;
    Gx::InfoCallee callee;
    // Flags 0 and no target: broadcast through every adapter, answers from the own subnets only.
    // Each call runs its own discovery, so a size learned from one call fits only the answers of
    // that call.
    const GxStatus status = GxDiscoverDevicesForInfo(&callee, Gx::kListingTimeoutMs, 0, nullptr);
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Could not discover GigE devices. status = 0x%08X", status);
        return status;
    }
    const std::string text = Gx::DevicesJson(callee.Devices());
    // One more byte for the NUL: a 99-character text needs 100, so a size of 99 is answered with
    // GX_E_BUFFER_TOO_SMALL and 100 in *size.
    const uint64_t needed = text.size() + 1;
    if (*size < needed) {
        *size = needed;
        return GX_E_BUFFER_TOO_SMALL;
    }
    *size = needed;
    // With a null buffer and a large enough size only the needed size is reported.
    if (buffer)
        std::memcpy(buffer, text.c_str(), needed);
    return GX_S_OK;
}
