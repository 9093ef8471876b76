/*
 * Translates a host register address into the address of the camera register that bears the same
 * node name. The host table gives the name at a host address, and the camera table gives that
 * name's address, or failing that its alias's address. Both tables are parsed once in initialize,
 * together with copies of the alias and default maps, and every later method is const. mapsAddress
 * tells whether a host register forwards, and mapAddress yields the camera address or throws.
 * readUnmapped and writeUnmapped serve a host register the camera lacks from its default value,
 * and the failures of mapAddress and writeUnmapped go through Fail.
 */
#include "host/RegisterMapper.h"

#include "api/GenTLTrace.h"
#include "api/LastError.h"
#include "register_layer/GenTLException.h"

#include <gentl/GenTL.h>

#include <cinttypes>
#include <cstdio>
#include <sstream>

namespace ProducerHost {
namespace {

// Host names whose camera register may bear another name in older camera documents.
const std::map<std::string, std::string> kNameAliases = {
    {"DeviceFirmwareVersion_pValue", "DeviceFirmwareVersion_Reg"},
    {"TemporalFilter_pValue", "FilterTemporal_pValue"},
    {"TemporalFilterStrength_pValue", "FilterStrength_pValue"},
    {"SpatialFilter_pValue", "FilterSpatial_pValue"},
};

// Optional camera registers: what a camera without them behaves as.
const std::map<std::string, uint32_t> kDefaultValues = {
    {"TriggerSource_pValue", 0},
    {"TriggerSource_Software_pIsImplemented", 1},
    {"DeviceTemperatureSelector_CPU_pIsImplemented", 1},
    {"DeviceTemperatureSelector_Sensorboard_pIsImplemented", 1},
    {"DeviceTemperatureSelector_Illumination_pIsImplemented", 1},
    {"Width_pIsLocked", 1},
    {"Height_pIsLocked", 1},
    {"OffsetX_pIsLocked", 1},
    {"OffsetY_pIsLocked", 1},
};

// Pads to at least eight lowercase hexadecimal digits and prints wider addresses in full: 0x1A
// gives "0000001a" and 0x123456789 gives "123456789"; sixteen digits and the terminator fit the 24
// bytes.
std::string Hex(uint64_t address) {
    char text[24];
    std::snprintf(text, sizeof text, "%08" PRIx64, address);
    return text;
}

// Names come from the documents: they are traced as data, never as a format.
void TraceInfo(const std::string& message) {
    GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_DEVICE, "%s", message.c_str());
}

// Stored with the code it is thrown with: a register the camera lacks is no failed
// communication, and a consumer takes a communication error for a lost camera.
[[noreturn]] void Fail(const std::string& message, int32_t code) {
    TraceInfo(message);
    SetLastErrorText(code, message.c_str());
    throw GenTLException(message, code);
}

// The message is built only while INFO tracing of the device category is on, so a missing register
// costs no string work otherwise.
void logMissingRegister(const std::string& name, uint64_t hostAddress) {
    if (GenTLTraceEnabled(TRACE_LEVEL_INFO, TRACE_CAT_DEVICE))
        TraceInfo("Register 0x" + Hex(hostAddress) + " (" + name + ") is missing in device GenApi XML file.");
}

// Looks the key up in the index tagged Tag, and an absent table gives null instead of a throw. The
// pointer points into the table, which nothing changes after initialize.
template <class Tag, class Key>
const RegisterEntry* Find(const std::unique_ptr<RegisterTable>& table, const Key& key) {
    if (!table)
        return nullptr;
    const auto& index = table->get<Tag>();
    const auto found = index.find(key);
    return found == index.end() ? nullptr : &*found;
}

}  // namespace

RegisterMapper::RegisterMapper(const std::string& cameraXml, const std::string& hostXml) {
    std::istringstream camera(cameraXml);
    std::istringstream host(hostXml);
    initialize(camera, host);
}

RegisterMapper::RegisterMapper(std::istream& cameraXml, std::istream& hostXml) {
    initialize(cameraXml, hostXml);
}

void RegisterMapper::initialize(std::istream& cameraXml, std::istream& hostXml) {
    // The camera document is parsed first, so an error in it is thrown before the host document is
    // read.
    cameraTable_ = parseRegisterTable(cameraXml);
    hostTable_ = parseRegisterTable(hostXml);
    if (!cameraTable_ && !hostTable_)
        throw GenTLException("Initialization failed.", GC_ERR_ERROR);
    aliases_ = kNameAliases;
    defaults_ = kDefaultValues;
}

// Only the address a register starts at matches; an address inside a register finds nothing.
const RegisterEntry* RegisterMapper::findHostEntry(uint64_t hostAddress) const {
    return Find<ByAddress>(hostTable_, hostAddress);
}

const uint32_t* RegisterMapper::findDefault(const std::string& hostName) const {
    const auto found = defaults_.find(hostName);
    return found == defaults_.end() ? nullptr : &found->second;
}

// The exact name wins, and the alias is tried only when the camera has no node of that name. With
// host TemporalFilter_pValue and a camera document holding only FilterTemporal_pValue, the result
// is the latter's entry.
const RegisterEntry* RegisterMapper::findCameraEntry(const RegisterEntry& host) const {
    if (const RegisterEntry* camera = Find<ByName>(cameraTable_, host.name))
        return camera;
    const auto alias = aliases_.find(host.name);
    return alias == aliases_.end() ? nullptr : Find<ByName>(cameraTable_, alias->second);
}

bool RegisterMapper::mapsAddress(uint64_t hostAddress) const noexcept {
    const RegisterEntry* host = findHostEntry(hostAddress);
    return host != nullptr && findCameraEntry(*host) != nullptr;
}

uint64_t RegisterMapper::mapAddress(uint64_t hostAddress) const {
    const RegisterEntry* host = findHostEntry(hostAddress);
    // An unknown host address and a known host register without a camera node both throw
    // GC_ERR_INVALID_ADDRESS; only the second message can name the register.
    if (host == nullptr)
        Fail("Address mapping failed. Register 0x" + Hex(hostAddress) + " not found in device GenApi XML file.",
             GC_ERR_INVALID_ADDRESS);
    if (const RegisterEntry* camera = findCameraEntry(*host))
        return camera->address;
    Fail("Address mapping failed. Register " + host->name + " (0x" + Hex(hostAddress) +
             ") not found in device GenApi XML file",
         GC_ERR_INVALID_ADDRESS);
}

// Gives 0 for an unknown host address, traced with a placeholder name, and 0 for a register
// without a default; otherwise it gives the default, so Width_pIsLocked reads 1 and
// TriggerSource_pValue reads 0.
uint32_t RegisterMapper::readUnmapped(uint64_t hostAddress) const noexcept {
    try {
        const RegisterEntry* host = findHostEntry(hostAddress);
        if (host == nullptr) {
            logMissingRegister("NO NAME IN XML", hostAddress);
            return 0;
        }
        logMissingRegister(host->name, hostAddress);
        const uint32_t* value = findDefault(host->name);
        return value ? *value : 0;
    } catch (...) {  // only the trace text's allocation can fail
        return 0;
    }
}

void RegisterMapper::writeUnmapped(uint64_t hostAddress, int32_t value) const {
    const RegisterEntry* host = findHostEntry(hostAddress);
    // An unknown host address throws before any missing-register trace.
    if (host == nullptr)
        Fail("Register 0x" + Hex(hostAddress) + " not found GenApi XML file", GC_ERR_INVALID_ADDRESS);
    logMissingRegister(host->name, hostAddress);
    // The value is compared as uint32_t, so a write of -1 would match a default of 0xFFFFFFFF.
    // Writing 1 to Width_pIsLocked returns silently, while writing 0 throws GC_ERR_INVALID_VALUE.
    if (const uint32_t* defaultValue = findDefault(host->name)) {
        if (static_cast<uint32_t>(value) == *defaultValue)
            return;
        Fail("Register " + host->name + " (0x" + Hex(hostAddress) + ") is not writeable", GC_ERR_INVALID_VALUE);
    }
    // The write names the register the camera lacks, as a read of it would be traced.
    Fail("Register " + host->name + " (0x" + Hex(hostAddress) + ") not found in device GenApi XML file",
         GC_ERR_INVALID_ADDRESS);
}

bool RegisterMapper::hasDeviceRegister(const std::string& name) const {
    return Find<ByName>(cameraTable_, name) != nullptr;
}

bool RegisterMapper::isDeviceAddress(uint64_t address) const {
    return Find<ByAddress>(cameraTable_, address) != nullptr;
}

bool RegisterMapper::hasHostRegister(const std::string& name) const {
    return Find<ByName>(hostTable_, name) != nullptr;
}

bool RegisterMapper::isHostAddress(uint64_t address) const {
    return Find<ByAddress>(hostTable_, address) != nullptr;
}

bool RegisterMapper::getDeviceRegisterAddress(const std::string& name, uint64_t& address) const {
    const RegisterEntry* entry = Find<ByName>(cameraTable_, name);
    if (entry != nullptr)
        address = entry->address;
    return entry != nullptr;
}

bool RegisterMapper::getHostRegisterAddress(const std::string& name, uint64_t& address) const {
    const RegisterEntry* entry = Find<ByName>(hostTable_, name);
    if (entry != nullptr)
        address = entry->address;
    return entry != nullptr;
}

}  // namespace ProducerHost
