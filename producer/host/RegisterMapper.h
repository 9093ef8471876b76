// Which camera register a host register forwards to.
//
// A host register and the camera register it forwards to bear the same GenApi node name;
// their addresses come from the host document and from the camera's own document. Four
// host names have a second camera name to try, and nine optional camera registers have
// a default value that stands in when the camera's document lacks them. A mapper is
// complete when constructed and never changes, so any thread may use it without a lock.
#pragma once

#include "host/RegisterForwarding.h"
#include "host/RegisterTable.h"

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>

namespace ProducerHost {

class RegisterMapper final : public RegisterTables {
public:
    // Throws GenTLException -1001 for a document that is refused, and the standard
    // conversion's exceptions for an Address without a number (see parseRegisterTable).
    RegisterMapper(const std::string& cameraXml, const std::string& hostXml);
    RegisterMapper(std::istream& cameraXml, std::istream& hostXml);

    // The camera address of the host register at exactly `hostAddress`, found by its name
    // or by its alias. Otherwise an INFO trace line, the last error -1010 and
    // GenTLException -1015.
    uint64_t mapAddress(uint64_t hostAddress) const;
    // Whether the camera's document has the node of the host register at exactly
    // `hostAddress`, by its name or by its alias; when not, reads get the stand-in value.
    bool mapsAddress(uint64_t hostAddress) const noexcept;

    // The default value of the host register at `hostAddress`, 0 when it has none.
    uint32_t readUnmapped(uint64_t hostAddress) const noexcept;

    // Accepts, without effect, a write of the register's default value. Otherwise throws
    // GenTLException -1019 (a value other than the default) or -1015 (no default).
    void writeUnmapped(uint64_t hostAddress, int32_t value) const;

    // Exact lookups in one table; no alias applies. False when the table is absent.
    bool hasDeviceRegister(const std::string& name) const override;
    bool isDeviceAddress(uint64_t address) const override;
    bool hasHostRegister(const std::string& name) const override;
    bool isHostAddress(uint64_t address) const override;
    // True and the address when the table has the name; `address` is untouched otherwise.
    bool getDeviceRegisterAddress(const std::string& name, uint64_t& address) const override;
    bool getHostRegisterAddress(const std::string& name, uint64_t& address) const;

private:
    void initialize(std::istream& cameraXml, std::istream& hostXml);
    const RegisterEntry* findHostEntry(uint64_t hostAddress) const;
    const uint32_t* findDefault(const std::string& hostName) const;
    const RegisterEntry* findCameraEntry(const RegisterEntry& host) const;

    std::unique_ptr<RegisterTable> cameraTable_;
    std::unique_ptr<RegisterTable> hostTable_;
    std::map<std::string, std::string> aliases_;  // host name -> camera name tried next
    std::map<std::string, uint32_t> defaults_;    // host name -> value when the camera lacks it
};

}  // namespace ProducerHost
