/*
 * Implements a test device's remote port over a register map. Initialize declares 4 KiB of zeroed
 * read-write memory and seeds the feature registers. It then declares the register description
 * read-only at its own address and publishes it through one URL entry. ReadPort and WritePort copy
 * to and from that map under the port's lock, and fail with GC_ERR_IO once the shared lost flag is
 * set.
 */
#include "TestRemotePort.h"

#include "TestEngine.h"
#include "TestRemoteDeviceXml.h"

#include "framework/UrlInfo.h"

#include <cstring>
#include <string>
#include <vector>

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;
}

CTestRemotePort::CTestRemotePort(std::shared_ptr<const std::atomic<bool>> deviceLost) : lost(std::move(deviceLost)) {}

CTestRemotePort::~CTestRemotePort() {
    Guard guard(lock);
    memory.Clear();
}

GC_ERROR CTestRemotePort::Initialize() {
    Guard guard(lock);
    CDefaultPort<IPort>::Initialize();
    // Passed as the declared region's contents, so all kSize bytes start at zero before the
    // features are written.
    const std::vector<uint8_t> zeros(kSize, 0);
    memory.Declare(0, CRegisterMap::ACCESS_READ_WRITE, zeros.data(), zeros.size(), nullptr);
    namespace layout = test_remote_device;
    memory.WriteUInt32(layout::kWidth, 64);
    memory.WriteUInt32(layout::kHeight, 64);
    memory.WriteUInt32(layout::kPixelFormat, layout::kMono8);
    // The stream delivers frames of this size; the consumer sizes its buffers by it.
    memory.WriteUInt32(layout::kPayloadSize,
                       static_cast<uint32_t>(CTestEngine::Settings::FromEnvironment().payloadSize));
    const float temperatures[] = {36.5f, 41.25f};
    for (size_t index = 0; index < 2; ++index) {
        uint32_t bits = 0;
        // Stores the float's bit pattern, not a converted integer: 36.5 lands at 0x020 and 41.25
        // at 0x024, one per selector value.
        std::memcpy(&bits, &temperatures[index], sizeof bits);
        memory.WriteUInt32(layout::kDeviceTemperature + 4 * index, bits);
    }
    const std::string document = layout::Document();
    // size() + 1 counts the terminating NUL, and the URL entry gives the same length, so a reader
    // of the document receives the NUL as well.
    memory.Declare(layout::kDocumentAddress, CRegisterMap::ACCESS_READ, document.c_str(), document.size() + 1,
                   nullptr);
    urls.Add(std::make_shared<CDefaultUrlInfo>(layout::kDocumentFileName, layout::kDocumentAddress,
                                               document.size() + 1, 1, 1, 1, 0, 0, false, nullptr));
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
    // The open check comes first, so a closed port reports GC_ERR_NOT_INITIALIZED even after a
    // loss; a null flag never reports a loss.
    if (lost && lost->load())
        return GC_ERR_IO;
    memory.Write(iAddress, pBuffer, *piSize);
    return GC_ERR_SUCCESS;
}

GC_ERROR CTestRemotePort::ReadPort(uint64_t iAddress, void* pBuffer, size_t* piSize) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (lost && lost->load())
        return GC_ERR_IO;
    memory.Read(iAddress, pBuffer, *piSize);
    return GC_ERR_SUCCESS;
}
