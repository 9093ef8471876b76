// What a module has beyond a port: its own register space behind ReadPort and WritePort,
// its parent's and its own handle, and default event registration.
#pragma once

#include "api/Handle.h"
#include "framework/DefaultPort.h"
#include "framework/RegisterMap.h"

template <typename T>
class CDefaultModule : public CDefaultPort<T> {
public:
    // The parent is fixed at construction; the own handle stays 0 until SetHandle.
    explicit CDefaultModule(GenTLHandle parent) : parentHandle(parent) {}
    // Clears the registers and closes the port part even when Close was never called.
    ~CDefaultModule() override {
        std::lock_guard<std::recursive_mutex> guard(this->lock);
        registerMap.Clear();
        this->ClosePortPart();
    }

    // Register-map errors leave as exceptions; the port export turns them into statuses.
    GC_ERROR WritePort(uint64_t iAddress, const void* pBuffer, size_t* piSize) override {
        // Recursive, so code reached from registerMap.Write can take the module lock again on the
        // same thread, as UpdateDeviceList does when OnRegisterWrite calls it.
        std::lock_guard<std::recursive_mutex> guard(this->lock);
        if (!this->isOpen)
            return GC_ERR_NOT_INITIALIZED;
        registerMap.Write(iAddress, pBuffer, *piSize);
        return GC_ERR_SUCCESS;
    }

    GC_ERROR ReadPort(uint64_t iAddress, void* pBuffer, size_t* piSize) override {
        std::lock_guard<std::recursive_mutex> guard(this->lock);
        if (!this->isOpen)
            return GC_ERR_NOT_INITIALIZED;
        // A read of a closed module fails before it reaches the register map.
        registerMap.Read(iAddress, pBuffer, *piSize);
        return GC_ERR_SUCCESS;
    }

    GenTLHandle GetParent() override {
        std::lock_guard<std::recursive_mutex> guard(this->lock);
        return parentHandle;
    }

    GenTLHandle GetHandle() override {
        std::lock_guard<std::recursive_mutex> guard(this->lock);
        return handle;
    }

    void SetHandle(GenTLHandle h) override {
        std::lock_guard<std::recursive_mutex> guard(this->lock);
        handle = h;
    }

    GC_ERROR Initialize() override {
        std::lock_guard<std::recursive_mutex> guard(this->lock);
        return CDefaultPort<T>::Initialize();
    }

    void Close() override {
        std::lock_guard<std::recursive_mutex> guard(this->lock);
        // Registers are cleared before the port part closes, still under the lock.
        registerMap.Clear();
        CDefaultPort<T>::Close();
    }

    GC_ERROR RegisterEvent(EVENT_TYPE, EVENT_HANDLE*) override {
        std::lock_guard<std::recursive_mutex> guard(this->lock);
        // Event registration is not offered here: open modules answer GC_ERR_NOT_IMPLEMENTED,
        // closed ones GC_ERR_NOT_INITIALIZED.
        return this->isOpen ? GC_ERR_NOT_IMPLEMENTED : GC_ERR_NOT_INITIALIZED;
    }

    GC_ERROR UnregisterEvent(EVENT_TYPE) override {
        std::lock_guard<std::recursive_mutex> guard(this->lock);
        return this->isOpen ? GC_ERR_NOT_IMPLEMENTED : GC_ERR_NOT_INITIALIZED;
    }

protected:
    CRegisterMap registerMap;
    GenTLHandle parentHandle;
    GenTLHandle handle = 0;
};
