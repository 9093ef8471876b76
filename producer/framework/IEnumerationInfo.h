#pragma once

#include <gentl/GenTL.h>

#include <cstddef>
#include <cstdint>
#include <memory>

// Information about a port, URL, transport layer, interface, device or stream, answered
// by the info copy rule.
class IEnumerationInfo {
public:
    virtual ~IEnumerationInfo() = default;
    virtual GC_ERROR GetInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) = 0;
    // Producer-private commands; GC_ERR_NOT_IMPLEMENTED for those the class does not answer.
    virtual GC_ERROR GetPrivateInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) = 0;
    // Owned by the object, valid while it lives.
    virtual const char* GetID() = 0;
    virtual std::shared_ptr<IEnumerationInfo> Clone() = 0;
};
