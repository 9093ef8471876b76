/*
 * The interface module's interface. Besides IModule's port and event-source operations, it
 * refreshes its device list within a timeout and reports whether the list changed. It lists
 * devices by index and ID, answers their information and opens and closes them by ID.
 */
#pragma once

#include "framework/IModule.h"

#include <string>

class IInterface : public IModule {
public:
    virtual GC_ERROR Initialize() = 0;
    virtual void Close() = 0;
    virtual GC_ERROR UpdateDeviceList(bool8_t* pbChanged, uint64_t iTimeout) = 0;
    virtual GC_ERROR GetNumDevices(uint32_t* piNumDevices) = 0;
    virtual GC_ERROR GetDeviceID(uint32_t iIndex, char* sIDeviceID, size_t* piSize) = 0;
    virtual GC_ERROR GetDeviceInfo(const char* sDeviceID, DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                   void* pBuffer, size_t* piSize) = 0;
    virtual GC_ERROR OpenDevice(const char* sDeviceID, DEVICE_ACCESS_FLAGS iOpenFlags, DEV_HANDLE* phDevice) = 0;
    virtual GC_ERROR CloseDevice(const char* sDeviceID) = 0;
    virtual std::string GetID() = 0;
};
