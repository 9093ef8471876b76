// The bookkeeping every port shares: the lock, the GenApi XML URL list, the open flag and
// the port information, and the four port-information operations on them.
#pragma once

#include "framework/IPort.h"
#include "framework/PortInfo.h"
#include "framework/UrlInfoVector.h"

#include <memory>
#include <mutex>

template <typename T>
class CDefaultPort : public T {
public:
    CDefaultPort() = default;
    ~CDefaultPort() override {
        std::lock_guard<std::recursive_mutex> guard(lock);
        ClosePortPart();
        portInfo.reset();
    }
    CDefaultPort(const CDefaultPort&) = delete;
    CDefaultPort& operator=(const CDefaultPort&) = delete;

    GC_ERROR GetNumPortURLs(uint32_t* piNumURLs) override {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (!isOpen)
            return GC_ERR_NOT_INITIALIZED;
        *piNumURLs = static_cast<uint32_t>(urls.Size());
        return GC_ERR_SUCCESS;
    }

    GC_ERROR GetPortInfo(PORT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (!isOpen || !portInfo)
            return GC_ERR_NOT_INITIALIZED;
        return portInfo->GetInfo(static_cast<uint32_t>(iInfoCmd), piType, pBuffer, piSize);
    }

    GC_ERROR GetPortURL(char* sURL, size_t* piSize) override {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (!isOpen)
            return GC_ERR_NOT_INITIALIZED;
        return urls.GetURLList(sURL, piSize);
    }

    GC_ERROR GetPortURLInfo(uint32_t iURLIndex, URL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                            size_t* piSize) override {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (!isOpen)
            return GC_ERR_NOT_INITIALIZED;
        return urls.GetURLInfo(iURLIndex, static_cast<uint32_t>(iInfoCmd), piType, pBuffer, piSize);
    }

    // Creates the port information; the concrete class then adds URLs and opens the port.
    virtual GC_ERROR Initialize() {
        std::lock_guard<std::recursive_mutex> guard(lock);
        CreatePortInfo();
        return GC_ERR_SUCCESS;
    }

    // Runs inside Initialize, under the lock; every final class supplies its own.
    virtual void CreatePortInfo() {
        portInfo = std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::ENDIANNESS_LITTLE, "DefaultPort",
                                                      "PortModule", "Port", "OEM", "GenTL Producer", "1.0.0.0",
                                                      "Custom");
    }

    virtual void Close() {
        std::lock_guard<std::recursive_mutex> guard(lock);
        ClosePortPart();
    }

protected:
    void ClosePortPart() {
        urls.Clear();
        isOpen = false;
    }

    std::recursive_mutex lock;
    CUrlInfoVector urls;
    bool isOpen = false;
    std::shared_ptr<CDefaultPortInfo> portInfo;
};
