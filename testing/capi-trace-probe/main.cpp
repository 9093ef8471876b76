// Calls a fixed sequence of exported GenTL functions so that a test can compare the trace
// lines they write with the expected ones. Pointer arguments are fixed values, never
// dereferenced on the paths taken, so that every line is the same from run to run.
#include "api/HandleRegistry.h"
#include "api/LibraryState.h"

#include "framework/ISystem.h"

#include <gentl/GenTL.h>

#include <memory>
#include <stdexcept>

namespace {

// A transport layer whose event unregistration fails with a text full of format characters.
class ThrowingSystem : public ISystem {
public:
    GC_ERROR GetNumPortURLs(uint32_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetPortInfo(PORT_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetPortURL(char*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetPortURLInfo(uint32_t, URL_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    GC_ERROR WritePort(uint64_t, const void*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR ReadPort(uint64_t, void*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR RegisterEvent(EVENT_TYPE, EVENT_HANDLE*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR UnregisterEvent(EVENT_TYPE) override { throw std::runtime_error("50% of %s failed"); }
    GenTLHandle GetParent() override { return 0; }
    GenTLHandle GetHandle() override { return 0; }
    void SetHandle(GenTLHandle) override {}
    GC_ERROR Initialize() override { return GC_ERR_SUCCESS; }
    void Close() override {}
    GC_ERROR GetInfo(TL_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR UpdateInterfaceList(bool8_t*, uint64_t) override { return GC_ERR_SUCCESS; }
    GC_ERROR GetNumInterfaces(uint32_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetInterfaceID(uint32_t, char*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetInterfaceInfo(const char*, INTERFACE_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    GC_ERROR OpenInterface(const char*, IF_HANDLE*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR CloseInterface(const char*) override { return GC_ERR_NOT_IMPLEMENTED; }
};

void* Fixed(uintptr_t value) { return reinterpret_cast<void*>(value); }

}  // namespace

int main() {
    GCGetLastError(nullptr, nullptr, nullptr);
    GCInitLib();
    TLGetInterfaceInfo(nullptr, nullptr, INTERFACE_INFO_ID, nullptr, nullptr, nullptr);
    GCReadPort(nullptr, 0x1000, Fixed(0x2000), nullptr);
    DSFlushQueue(nullptr, 5);
    DSStartAcquisition(nullptr, 0, 10);
    IFGetNumDevices(nullptr, nullptr);

    // The system double stands in for TLOpen, which would make the host's system.
    const GenTLHandle system = HandleRegistry::Instance().AddModule(std::make_shared<ThrowingSystem>());
    SetTransportLayerHandle(system);
    TL_HANDLE tl = reinterpret_cast<TL_HANDLE>(static_cast<uintptr_t>(system));
    TLUpdateInterfaceList(tl, nullptr, 250);
    TLGetNumInterfaces(tl, nullptr);
    GCUnregisterEvent(tl, 7);
    GCCloseLib();
    return 0;
}
