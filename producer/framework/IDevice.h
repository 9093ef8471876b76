/*
 * The device module's interface. Besides IModule's port and event-source operations, it opens and
 * closes its data streams by ID, lists them by index, hands out the remote device port and reports
 * its access status.
 */
#pragma once

#include "framework/IModule.h"

#include <string>

class IDevice : public IModule {
public:
    virtual GC_ERROR Initialize() = 0;
    virtual void Close() = 0;
    virtual GC_ERROR GetNumDataStreams(uint32_t* piNumDataStreams) = 0;
    virtual GC_ERROR GetDataStreamID(uint32_t iIndex, char* sDataStreamID, size_t* piSize) = 0;
    // The handle of the remote device port.
    virtual GC_ERROR GetPort(PORT_HANDLE* phRemoteDevice) = 0;
    virtual GC_ERROR OpenDataStream(const char* sDataStreamID, DS_HANDLE* phDataStream) = 0;
    virtual GC_ERROR CloseDataStream(const char* sDataStreamID) = 0;
    // A DEVICE_ACCESS_STATUS value.
    virtual int32_t GetAccessStatus() = 0;
    virtual std::string GetID() = 0;
};
