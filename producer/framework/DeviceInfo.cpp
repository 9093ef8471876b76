/*
 * Holds one device's enumeration values as strings and integers and answers the public DEVICE_INFO
 * commands in GetInfo and the private ones in GetPrivateInfo, each by copying a member out through
 * the InfoCopy helpers. Serial number and version are answered by both. BuildID and
 * BuildDisplayName derive the ID and display name from the vendor, model, serial and user-defined
 * name, so they must run after those members are filled.
 */
#include "framework/DeviceInfo.h"

#include "framework/InfoCopy.h"

// Each argument is copied into its std::string member, so the caller's strings need not outlive
// the object.
CDefaultDeviceInfo::CDefaultDeviceInfo(const char* id, const char* vendor, const char* model, const char* tlType,
                                       const char* displayName, int32_t accessStatus, int32_t tlTypeValue,
                                       const char* product, const char* manufacturer, const char* serialNumber,
                                       const char* version, const char* userDefinedName)
    : id(id),
      vendor(vendor),
      model(model),
      tlType(tlType),
      displayName(displayName),
      accessStatus(accessStatus),
      tlTypeValue(tlTypeValue),
      product(product),
      manufacturer(manufacturer),
      serialNumber(serialNumber),
      version(version),
      userDefinedName(userDefinedName) {}

// Each string case hands CopyInfoString the member's C string and the command's name; access
// status goes out as a 32-bit integer.
GC_ERROR CDefaultDeviceInfo::GetInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    switch (iInfoCmd) {
    case DEVICE_INFO_ID: return CopyInfoString(piType, pBuffer, piSize, id.c_str(), "DEVICE_INFO_ID");
    case DEVICE_INFO_VENDOR: return CopyInfoString(piType, pBuffer, piSize, vendor.c_str(), "DEVICE_INFO_VENDOR");
    case DEVICE_INFO_MODEL: return CopyInfoString(piType, pBuffer, piSize, model.c_str(), "DEVICE_INFO_MODEL");
    case DEVICE_INFO_TLTYPE: return CopyInfoString(piType, pBuffer, piSize, tlType.c_str(), "DEVICE_INFO_TLTYPE");
    case DEVICE_INFO_DISPLAYNAME:
        return CopyInfoString(piType, pBuffer, piSize, displayName.c_str(), "DEVICE_INFO_DISPLAYNAME");
    case DEVICE_INFO_ACCESS_STATUS:
        return CopyInfoInt32(piType, pBuffer, piSize, accessStatus, "DEVICE_INFO_ACCESS_STATUS");
    case DEVICE_INFO_USER_DEFINED_NAME:
        return CopyInfoString(piType, pBuffer, piSize, userDefinedName.c_str(), "DEVICE_INFO_USER_DEFINED_NAME");
    case DEVICE_INFO_SERIAL_NUMBER:
        return CopyInfoString(piType, pBuffer, piSize, serialNumber.c_str(), "DEVICE_INFO_SERIAL_NUMBER");
    case DEVICE_INFO_VERSION: return CopyInfoString(piType, pBuffer, piSize, version.c_str(), "DEVICE_INFO_VERSION");
    // Known but without a value here; type and size stay as the caller set them so that
    // a transport answering it can tell its own answer from ours.
    case DEVICE_INFO_TIMESTAMP_FREQUENCY: return GC_ERR_NOT_IMPLEMENTED;
    // Unknown commands go through InfoNotImplemented, which receives the type and size pointers,
    // unlike the timestamp case above.
    default: return InfoNotImplemented(piType, piSize);
    }
}

GC_ERROR CDefaultDeviceInfo::GetPrivateInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                            size_t* piSize) {
    switch (iInfoCmd) {
    case DEVICE_PRIVATE_INFO_PRODUCT:
        return CopyInfoString(piType, pBuffer, piSize, product.c_str(), "DEVICE_PRIVATE_INFO_PRODUCT");
    case DEVICE_PRIVATE_INFO_MANUFACTURER:
        return CopyInfoString(piType, pBuffer, piSize, manufacturer.c_str(), "DEVICE_PRIVATE_INFO_MANUFACTURER");
    case DEVICE_PRIVATE_INFO_SERIAL_NUMBER:
        return CopyInfoString(piType, pBuffer, piSize, serialNumber.c_str(), "DEVICE_PRIVATE_INFO_SERIAL_NUMBER");
    case DEVICE_PRIVATE_INFO_VERSION:
        return CopyInfoString(piType, pBuffer, piSize, version.c_str(), "DEVICE_PRIVATE_INFO_VERSION");
    // The transport type is kept as both text (tlType, public) and a number (tlTypeValue, private
    // only).
    case MODULE_PRIVATE_INFO_TL_TYPE_VALUE:
        return CopyInfoInt32(piType, pBuffer, piSize, tlTypeValue, "MODULE_PRIVATE_INFO_TL_TYPE_VALUE");
    default: return InfoNotImplemented(piType, piSize);
    }
}

const char* CDefaultDeviceInfo::GetID() {
    return id.c_str();
}

std::shared_ptr<IEnumerationInfo> CDefaultDeviceInfo::Clone() {
    // A subclass that answers further commands and wants them in its clone overrides this.
    return std::make_shared<CDefaultDeviceInfo>(*this);
}

void CDefaultDeviceInfo::BuildID() {
    // Example: vendor "V", model "M1" and serial "123" give the ID "V M1 (123)".
    id = vendor + " " + model + " (" + serialNumber + ")";
}

void CDefaultDeviceInfo::BuildDisplayName() {
    // An empty name or one such as " \t " has no other character, so it falls back; "Cam A" is
    // used as it is. With model "M1" and serial "123" the fallback is "M1 (123)".
    if (userDefinedName.find_first_not_of(" \t") != std::string::npos)
        displayName = userDefinedName;
    else
        displayName = model + " (" + serialNumber + ")";
}
