// One camera as the interface lists it.
#pragma once

#include <string>

namespace GenTLConsumerImplHelper {

struct CameraInfo {
    std::string deviceId = "N/A";  // "N/A" also marks a record that names no device
    std::string modelName = "N/A";
    std::string displayName = "N/A";
    std::string serialNumber = "N/A";
    std::string userDefinedName = "N/A";
    std::string ipAddress = "N/A";
};

// Selects one field of CameraInfo, in member order.
enum CameraInfoField : int {
    DeviceId = 0,
    ModelName = 1,
    DisplayName = 2,
    SerialNumber = 3,
    UserDefinedName = 4,
    IpAddress = 5,
};

inline const std::string& CameraInfoFieldValue(const CameraInfo& info, int field) {
    static const std::string notAvailable = "N/A";
    switch (field) {
    case DeviceId: return info.deviceId;
    case ModelName: return info.modelName;
    case DisplayName: return info.displayName;
    case SerialNumber: return info.serialNumber;
    case UserDefinedName: return info.userDefinedName;
    case IpAddress: return info.ipAddress;
    default: return notAvailable;
    }
}

}  // namespace GenTLConsumerImplHelper
