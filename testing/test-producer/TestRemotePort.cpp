#include "TestRemotePort.h"

#include <vector>

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;
}

CTestRemotePort::CTestRemotePort() = default;

CTestRemotePort::~CTestRemotePort() {
    Guard guard(lock);
    memory.Clear();
}

GC_ERROR CTestRemotePort::Initialize() {
    Guard guard(lock);
    CDefaultPort<IPort>::Initialize();
    const std::vector<uint8_t> zeros(kSize, 0);
    memory.Declare(0, CRegisterMap::ACCESS_READ_WRITE, zeros.data(), zeros.size(), nullptr);
    isOpen = true;
    return GC_ERR_SUCCESS;
}

void CTestRemotePort::Close() {
    Guard guard(lock);
    memory.Clear();
    CDefaultPort<IPort>::Close();
}

void CTestRemotePort::CreatePortInfo() {
    portInfo = std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::ENDIANNESS_LITTLE, "Test producer Device Port",
                                                  "Device", "Device", "Korvel", "Test device", "1.0.0", "GEV");
}

GC_ERROR CTestRemotePort::WritePort(uint64_t iAddress, const void* pBuffer, size_t* piSize) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    memory.Write(iAddress, pBuffer, *piSize);
    return GC_ERR_SUCCESS;
}

GC_ERROR CTestRemotePort::ReadPort(uint64_t iAddress, void* pBuffer, size_t* piSize) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    memory.Read(iAddress, pBuffer, *piSize);
    return GC_ERR_SUCCESS;
}
