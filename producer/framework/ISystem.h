#pragma once

#include "framework/IModule.h"

// The transport layer: the single system module of the process.
class ISystem : public IModule {
public:
    virtual GC_ERROR Initialize() = 0;
    // Closes open children, removes the own handle, clears register space and URLs.
    virtual void Close() = 0;
    virtual GC_ERROR GetInfo(TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) = 0;
    virtual GC_ERROR UpdateInterfaceList(bool8_t* pbChanged, uint64_t iTimeout) = 0;
    virtual GC_ERROR GetNumInterfaces(uint32_t* piNumIfaces) = 0;
    virtual GC_ERROR GetInterfaceID(uint32_t iIndex, char* sIfaceID, size_t* piSize) = 0;
    virtual GC_ERROR GetInterfaceInfo(const char* sIfaceID, INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                      void* pBuffer, size_t* piSize) = 0;
    virtual GC_ERROR OpenInterface(const char* sIfaceID, IF_HANDLE* phIface) = 0;
    virtual GC_ERROR CloseInterface(const char* sIfaceID) = 0;
};
