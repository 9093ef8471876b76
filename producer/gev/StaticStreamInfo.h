// The information of the one data stream a GigE Vision device offers before any stream is
// opened: what the device's stream list hands out.
#pragma once

#include "framework/IEnumerationInfo.h"

#include <cstdint>
#include <memory>
#include <string>

class CDefaultStaticStreamInfo : public IEnumerationInfo {
public:
    CDefaultStaticStreamInfo(std::string id, std::string tlType, int32_t tlTypeValue = 0);

    // STREAM_INFO_ID and STREAM_INFO_TLTYPE.
    GC_ERROR GetInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    // MODULE_PRIVATE_INFO_TL_TYPE_VALUE.
    GC_ERROR GetPrivateInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    const char* GetID() override { return id.c_str(); }
    std::shared_ptr<IEnumerationInfo> Clone() override;

private:
    std::string id;
    std::string tlType;
    int32_t tlTypeValue;
};
