/*
 * Decides whether a Nivra camera may be opened by reading its firmware version and its required
 * host version through the register map and forwarder, and comparing them with the producer's
 * constants. Every refusal goes through Refuse, which traces the collected reasons and stores them
 * as the thread's last error. Any failure returns at once, except an unreadable firmware version.
 * That case is only recorded in reasons, and refuses the camera after the requirement has also
 * been checked. WriteProducerVersion, called after a passing check, writes the version text only
 * when the camera reports the feature as implemented.
 */
#include "host/DeviceVersionCheck.h"

#include "api/GenTLTrace.h"
#include "api/LastError.h"
#include "host/NivraRegisters.h"
#include "host/ProducerIdentity.h"
#include "host/RegAccessForwarder.h"
#include "version/VersionNumber.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>

namespace ProducerHost {

namespace {

// Text up to the first NUL byte, or all N bytes when there is none, so a full buffer with no
// terminator still yields a string.
template <size_t N>
std::string TextUpToNul(const std::array<unsigned char, N>& bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), 0);
    return std::string(bytes.begin(), end);
}

// Refuses the camera for `reason` after the reasons found `earlier`, each its own sentence.
GC_ERROR Refuse(const std::string& earlier, const std::string& reason = {}) {
    // A space is added only when both parts are non-empty: earlier "A." and reason "B." give "A.
    // B.", while an empty reason leaves earlier unchanged.
    const std::string reasons = earlier.empty() || reason.empty() ? earlier + reason : earlier + " " + reason;
    // Camera texts are data, never a format.
    GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE, "%s", reasons.c_str());
    SetLastErrorText(GC_ERR_ERROR, reasons.c_str());
    return GC_ERR_LAST_ERROR_STORED;
}

}  // namespace

GC_ERROR CheckCameraVersions(NivraRegisters& registers, RegAccessForwarder& forwarder) {
    std::string reasons;

    std::array<unsigned char, 256> firmwareBytes{};
    // A failed read does not return, so the requirement check still runs and can add its own
    // reason.
    if (!registers.DeviceFirmwareVersion_pValue->get(firmwareBytes)) {
        reasons += "Failed to retrieve the device firmware version.";
    } else if (!forwarder.forwards(registers.DeviceFirmwareVersion_pValue->address())) {
        // The read gave the stand-in of a missing node, not a text the camera reported: what
        // is wrong is the camera's document, and that is what the consumer must be told.
        return Refuse(reasons, std::string("The camera's GenApi document lacks the firmware version node ") +
                      kFirmwareVersionNode + ".");
    } else {
        const std::string firmwareText = TextUpToNul(firmwareBytes);
        const VersionNumber firmware(firmwareText, nullptr, nullptr);
        if (!firmware.isValid())
            return Refuse(reasons, "Unexpected format of device firmware version. Device returned " + firmwareText +
                          " as version.");
        if (firmware < VersionNumber(kMinimumFirmwareVersion))
            return Refuse(reasons, "Device is not supported. Firmware " + firmware.text() +
                          " is too old. Minimum required firmware version is " + kMinimumFirmwareVersion + ".");
    }

    uint64_t requirementAddress = 0;
    // A camera whose document has no requirement node is treated as too old.
    if (!registers.getDeviceRegisterAddress(kRequiredHostVersionNode, requirementAddress))
        return Refuse(reasons, "Firmware version is too old, required version information is not provided.");
    std::array<unsigned char, 32> requirementBytes{};
    try {
        // The requirement is read as 32 raw bytes; a read that throws becomes a refusal instead of
        // propagating.
        requirementBytes = forwarder.readDevice<std::array<unsigned char, 32>>(requirementAddress);
    } catch (const std::exception&) {
        return Refuse(reasons, "Failed to retrieve information about required host software version.");
    }
    const std::string requirementText = TextUpToNul(requirementBytes);
    const VersionNumber requirement(requirementText, nullptr, nullptr);
    if (!requirement.isValid())
        return Refuse(reasons, "Unexpected format of host software version requirements. Device returned " +
                      requirementText + " as version.");
    // Only a requirement above kProducerVersion refuses; an equal version passes.
    if (requirement > VersionNumber(kProducerVersion))
        return Refuse(reasons, std::string("Device is not supported. Transport layer version ") + kProducerVersion +
                      " is too old. Update to version " + requirement.text() + " or newer.");

    // The requirement is met, but a firmware that could not be read is not known to be new
    // enough: the open is refused and the consumer is told why.
    if (!reasons.empty())
        return Refuse(reasons);
    return GC_ERR_SUCCESS;
}

GC_ERROR WriteProducerVersion(NivraRegisters& registers, RegAccessForwarder& forwarder) {
    uint64_t implementedAddress = 0;
    uint32_t implemented = 0;
    // A missing node is not an error: implemented stays 0 and the next test returns
    // GC_ERR_NOT_IMPLEMENTED. Only a node that exists but cannot be read fails with a stored
    // error.
    if (registers.getDeviceRegisterAddress(kProducerVersionImplementedNode, implementedAddress) &&
        !registers.readDeviceRegister(implementedAddress, implemented)) {
        static const char* const kText = "Failed to read the 'NivraGenTLProducerSoftwareVersion_pIsImplemented' register";
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE, "%s", kText);
        SetLastErrorText(GC_ERR_ERROR, kText);
        return GC_ERR_LAST_ERROR_STORED;
    }
    if (implemented == 0) {
        GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_DEVICE, "Device does not support 'NivraGenTLProducerSoftwareVersion' feature");
        return GC_ERR_NOT_IMPLEMENTED;
    }
    uint64_t versionAddress = 0;
    if (!registers.getDeviceRegisterAddress(kProducerVersionNode, versionAddress)) {
        GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_DEVICE,
                    "Device does not support the 'NivraGenTLProducerSoftwareVersion_pValue' register");
        return GC_ERR_NOT_IMPLEMENTED;
    }
    std::array<unsigned char, 16> version{};
    // The buffer starts zero-filled and at most 15 characters are copied, so the last byte always
    // stays NUL; a 20-character version would be cut to its first 15.
    std::memcpy(version.data(), kProducerVersion, std::min(std::strlen(kProducerVersion), version.size() - 1));
    try {
        // Initialize ignores this function's result, so a failed write shows only in the trace and
        // the thread's last error.
        forwarder.writeDevice(versionAddress, version);
        return GC_ERR_SUCCESS;
    } catch (const std::exception&) {
        static const char* const kText = "Failed to write the 'NivraGenTLProducerSoftwareVersion_pValue' register";
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE, "%s", kText);
        SetLastErrorText(GC_ERR_ERROR, kText);
        return GC_ERR_LAST_ERROR_STORED;
    }
}

}  // namespace ProducerHost
