/*
 * Fills a test device's information from a scripted device, and answers stream info with the fixed
 * ID the stream entry was given.
 */
#include "TestInfos.h"

#include "framework/InfoCopy.h"

CTestDeviceInfo::CTestDeviceInfo(const test_producer::ScriptedDevice& device) {
    vendor = device.vendor;
    model = device.model;
    tlType = "GEV";
    accessStatus = DEVICE_ACCESS_STATUS_READWRITE;
    tlTypeValue = 0;  // GigEVision
    product = device.model;
    manufacturer = "Test producer device";
    serialNumber = device.serial;
    version = "1.0.0";
    userDefinedName = device.userDefinedName;
    // Called once every field above is filled in.
    BuildID();
    BuildDisplayName();
}

CTestStreamInfo::CTestStreamInfo(std::string streamId) : id(std::move(streamId)) {}

GC_ERROR CTestStreamInfo::GetInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    if (iInfoCmd == STREAM_INFO_ID)
        return CopyInfoString(piType, pBuffer, piSize, id.c_str(), "STREAM_INFO_ID");
    // Every other command, including the stream's other standard infos, is reported as not
    // implemented.
    return InfoNotImplemented(piType, piSize);
}

GC_ERROR CTestStreamInfo::GetPrivateInfo(uint32_t, INFO_DATATYPE* piType, void*, size_t* piSize) {
    return InfoNotImplemented(piType, piSize);
}

const char* CTestStreamInfo::GetID() {
    return id.c_str();
}

std::shared_ptr<IEnumerationInfo> CTestStreamInfo::Clone() {
    // The ID is the whole state, so the clone copies only it.
    return std::make_shared<CTestStreamInfo>(id);
}
