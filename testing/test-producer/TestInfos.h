// Information objects of the test producer's devices and streams.
#pragma once

#include "TestScript.h"

#include "framework/DeviceInfo.h"
#include "framework/IEnumerationInfo.h"

#include <memory>
#include <string>

// A device of the script, with the ID and display name that a transport builds.
class CTestDeviceInfo : public CDefaultDeviceInfo {
public:
    explicit CTestDeviceInfo(const test_producer::ScriptedDevice& device);
};

// A data stream entry: answers STREAM_INFO_ID only.
class CTestStreamInfo : public IEnumerationInfo {
public:
    explicit CTestStreamInfo(std::string streamId);
    GC_ERROR GetInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    GC_ERROR GetPrivateInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    const char* GetID() override;
    std::shared_ptr<IEnumerationInfo> Clone() override;

private:
    std::string id;
};
