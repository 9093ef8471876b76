// The enumeration information of one device (DEVICE_INFO_* and the private values the
// interface and device modules read for their registers).
//
// A transport's device information derives from it: it fills the members from the
// device's discovery answer, then calls BuildID and BuildDisplayName, answers its own
// extra commands and passes every other command on to GetInfo here.
#pragma once

#include "framework/IEnumerationInfo.h"

#include <cstdint>
#include <memory>
#include <string>

class CDefaultDeviceInfo : public IEnumerationInfo {
public:
    CDefaultDeviceInfo() = default;
    CDefaultDeviceInfo(const char* id, const char* vendor, const char* model, const char* tlType,
                       const char* displayName, int32_t accessStatus, int32_t tlTypeValue, const char* product,
                       const char* manufacturer, const char* serialNumber, const char* version,
                       const char* userDefinedName);

    GC_ERROR GetInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    GC_ERROR GetPrivateInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    const char* GetID() override;
    // Copies the members as they are now; the copy is a plain CDefaultDeviceInfo.
    std::shared_ptr<IEnumerationInfo> Clone() override;

    const std::string& Model() const { return model; }
    const std::string& Vendor() const { return vendor; }

    // "<vendor> <model> (<serial>)", unique per device as long as serial numbers are.
    void BuildID();
    // The user-defined name when it holds anything but blanks and tabs, else
    // "<model> (<serial>)".
    void BuildDisplayName();

protected:
    std::string id;
    std::string vendor;
    std::string model;
    std::string tlType;
    std::string displayName;
    int32_t accessStatus = 0;
    int32_t tlTypeValue = 0;
    std::string product;
    std::string manufacturer;
    std::string serialNumber;
    std::string version;
    std::string userDefinedName;
};
