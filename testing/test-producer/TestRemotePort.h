// The remote device port of a test device: 4 KiB of plain read-write memory holding a few
// camera features, and the GenApi document that describes them behind a local URL. Once the
// device is lost every access fails with GC_ERR_IO, as a vanished camera's would.
#pragma once

#include "framework/DefaultPort.h"
#include "framework/IPort.h"
#include "framework/RegisterMap.h"

#include <atomic>
#include <memory>

class CTestRemotePort : public CDefaultPort<IPort> {
public:
    static constexpr uint64_t kSize = 4096;

    // `deviceLost` is the owning device's flag; once set, every access fails.
    explicit CTestRemotePort(std::shared_ptr<const std::atomic<bool>> deviceLost);
    ~CTestRemotePort() override;

    GC_ERROR Initialize() override;
    void Close() override;
    void CreatePortInfo() override;
    GC_ERROR WritePort(uint64_t iAddress, const void* pBuffer, size_t* piSize) override;
    GC_ERROR ReadPort(uint64_t iAddress, void* pBuffer, size_t* piSize) override;

private:
    CRegisterMap memory;
    std::shared_ptr<const std::atomic<bool>> lost;
};
