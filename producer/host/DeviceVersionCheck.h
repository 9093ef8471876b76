// What a Nivra camera must satisfy before the producer takes control of it: firmware at
// least kMinimumFirmwareVersion, and a host-software requirement the producer meets. And the
// producer version a controlling open writes into the camera.
#pragma once

#include <gentl/GenTL.h>

#include <string>

namespace ProducerHost {

class NivraRegisters;
class RegAccessForwarder;

constexpr const char* kMinimumFirmwareVersion = "3.0.1";
constexpr const char* kFirmwareVersionNode = "DeviceFirmwareVersion_pValue";
constexpr const char* kRequiredHostVersionNode = "RequiredHostSoftwareVersion_pValue";
constexpr const char* kProducerVersionNode = "NivraGenTLProducerSoftwareVersion_pValue";
constexpr const char* kProducerVersionImplementedNode = "NivraGenTLProducerSoftwareVersion_pIsImplemented";

// 0 when the camera may be opened. Otherwise GC_ERR_LAST_ERROR_STORED with the thread's last
// error GC_ERR_ERROR and the reasons run together as its text (also traced). A firmware
// version that cannot be read refuses the camera too: its age cannot be checked.
GC_ERROR CheckCameraVersions(NivraRegisters& registers, RegAccessForwarder& forwarder);

// Writes the producer version into the camera. GC_ERR_NOT_IMPLEMENTED when the camera does
// not take it; GC_ERR_LAST_ERROR_STORED when reading or writing the camera failed.
GC_ERROR WriteProducerVersion(NivraRegisters& registers, RegAccessForwarder& forwarder);

}  // namespace ProducerHost
