#pragma once

#include <gentl/GenTL.h>

#include <cstddef>
#include <cstdint>

// A GenTL port: an address space with GenApi XML URLs describing it. Every module is one;
// a device's remote device port is one on its own.
class IPort {
public:
    virtual ~IPort() = default;
    virtual GC_ERROR GetNumPortURLs(uint32_t* piNumURLs) = 0;
    virtual GC_ERROR GetPortInfo(PORT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                 size_t* piSize) = 0;
    // All URL texts, each NUL-terminated, then one more NUL; a null sURL asks for the size.
    virtual GC_ERROR GetPortURL(char* sURL, size_t* piSize) = 0;
    virtual GC_ERROR GetPortURLInfo(uint32_t iURLIndex, URL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                    void* pBuffer, size_t* piSize) = 0;
    virtual GC_ERROR WritePort(uint64_t iAddress, const void* pBuffer, size_t* piSize) = 0;
    virtual GC_ERROR ReadPort(uint64_t iAddress, void* pBuffer, size_t* piSize) = 0;
};
