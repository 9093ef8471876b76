// The information behind GCGetPortInfo for one module port. Immutable once made, so
// any thread may read it.
#pragma once

#include "framework/IEnumerationInfo.h"

#include <cstdint>
#include <memory>
#include <string>

class CDefaultPortInfo : public IEnumerationInfo {
public:
    static constexpr int32_t ENDIANNESS_LITTLE = 0;
    static constexpr int32_t ENDIANNESS_BIG = 1;

    // `id` also picks the port's embedded GenApi document, so it must match the
    // document table exactly.
    CDefaultPortInfo(int32_t endianness, std::string id, std::string module, std::string portName,
                     std::string vendor, std::string model, std::string version, std::string tlType);

    GC_ERROR GetInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    // Ports have no private commands; nothing is written.
    GC_ERROR GetPrivateInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    const char* GetID() override;
    std::shared_ptr<IEnumerationInfo> Clone() override;

private:
    int32_t endianness;
    std::string id;
    std::string module;
    std::string portName;
    std::string vendor;
    std::string model;
    std::string version;
    std::string tlType;
};
