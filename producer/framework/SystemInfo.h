// The transport layer's own information (TL_INFO_*), and where the producer's file lives.
//
// One object is made when the library is initialised and shared by the library state and
// the open system module. It never changes, so it needs no lock.
#pragma once

#include "framework/IEnumerationInfo.h"

#include <cstdint>
#include <memory>
#include <string>

enum class ProducerPathForm {
    FullPath,
    Directory,
    FileName,
};

// The producer's path as the dynamic loader recorded it for the object holding this
// code, in the requested form. Asked anew on every call, so a renamed or moved .cti
// answers with its current name. Empty when the loader cannot tell.
std::string GetProducerPath(ProducerPathForm form);

// TL_INFO_ID from the producer's file name: a "-<version>" in front of the ".cti"
// extension is dropped, so that differently versioned files share one ID.
std::string TrimProducerId(const std::string& fileName);

class CDefaultSystemInfo : public IEnumerationInfo {
public:
    CDefaultSystemInfo(std::string id, std::string vendor, std::string model, std::string version,
                       std::string tlType, int32_t tlTypeValue, std::string displayName);

    GC_ERROR GetInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    // Answers MODULE_PRIVATE_INFO_TL_TYPE_VALUE only.
    GC_ERROR GetPrivateInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    // The stored id; TL_INFO_ID is derived from the file name instead.
    const char* GetID() override;
    std::shared_ptr<IEnumerationInfo> Clone() override;

private:
    std::string id;
    std::string vendor;
    std::string model;
    std::string version;
    std::string tlType;
    int32_t tlTypeValue;
    std::string displayName;
};
