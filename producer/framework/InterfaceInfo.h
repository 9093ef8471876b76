// The information of one GenTL interface (INTERFACE_INFO_*), shared by the system's
// interface list and the interface module opened for it. Immutable once made.
#pragma once

#include "framework/IEnumerationInfo.h"

#include <cstdint>
#include <memory>
#include <string>

class CDefaultInterfaceInfo : public IEnumerationInfo {
public:
    // tlTypeValue uses the InterfaceType coding of the Interface GenApi document
    // (0 GigEVision ... 5 Custom).
    CDefaultInterfaceInfo(std::string id, std::string tlType, std::string displayName, int32_t tlTypeValue);

    GC_ERROR GetInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    // Answers MODULE_PRIVATE_INFO_TL_TYPE_VALUE only.
    GC_ERROR GetPrivateInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    const char* GetID() override;
    std::shared_ptr<IEnumerationInfo> Clone() override;

private:
    std::string id;
    std::string tlType;
    std::string displayName;
    int32_t tlTypeValue;
};
