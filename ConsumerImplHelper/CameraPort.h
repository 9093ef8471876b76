// The GenApi port of one of a camera's three GenTL ports (remote device, device module,
// data stream) over GCReadPort/GCWritePort, and the removal callback that the remote
// device's port calls once when an access finds the device gone.
#pragma once

#include <GenApi/Interfaces.h>
#include <GenICam/GCException.h>
#include <GenICam/GCSynch.h>
#include <gentl/GenTL.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <string>

namespace GenTLConsumerImplHelper {

class Callback {
public:
    virtual void operator()() = 0;
    virtual ~Callback() = default;
};

template <class Listener, class Camera>
class RemovalCallbackT : public Callback {
public:
    using MemberFunction = void (Listener::*)(Camera&);
    RemovalCallbackT(Listener* listener, MemberFunction function, Camera* camera)
        : listener_(listener), function_(function), camera_(camera) {}
    void operator()() override {
        if (listener_ && function_)
            (listener_->*function_)(*camera_);
    }

private:
    Listener* listener_;
    MemberFunction function_;
    Camera* camera_;
};

template <const char* ProducerName, class Proxy>
class CGenTLCamera;

namespace Internal {

// In the form the producers' texts name registers in, which follow this text in one line.
inline std::string Hex(int64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIx64, static_cast<uint64_t>(value));
    return text;
}

template <const char* ProducerName, class Proxy>
class CPort : public GenApi::IPort {
public:
    using Camera = CGenTLCamera<ProducerName, Proxy>;

    explicit CPort(Camera* camera) : camera_(camera) {}

    // RW while the camera is open, whatever the removed flag says: GenApi then still
    // reaches Read and Write, which refuse a removed device.
    GenApi::EAccessMode GetAccessMode() const override { return camera_->IsOpen() ? GenApi::RW : GenApi::NA; }

    void Read(void* buffer, int64_t address, int64_t length) override {
        Access(
            buffer, address, length, "Unable to read " + std::to_string(length) + " bytes from address " + Hex(address),
            [](PORT_HANDLE port, uint64_t at, void* data, size_t* size) {
                return Camera::ProducerProxy().GCReadPort(port, at, data, size);
            });
    }

    void Write(const void* buffer, int64_t address, int64_t length) override {
        Access(
            const_cast<void*>(buffer), address, length,
            "Unable to write " + std::to_string(length) + " bytes to address " + Hex(address),
            [](PORT_HANDLE port, uint64_t at, void* data, size_t* size) {
                return Camera::ProducerProxy().GCWritePort(port, at, data, size);
            });
    }

    // Set by the camera's Open, which also clears the removed flag.
    void Attach(PORT_HANDLE port) {
        std::lock_guard<std::mutex> lock(removalMutex_);
        handle_ = port;
        removalReason_.clear();
        removed_ = false;
    }
    bool IsRemoved() const { return removed_.load(); }
    void SetRemovalCallback(Callback* callback) { removalCallback_ = callback; }

private:
    template <class Transfer>
    void Access(void* buffer, int64_t address, int64_t length, const std::string& failure, Transfer transfer) {
        if (removed_) {
            // This thread's last error belongs to none of this: the access that found the
            // device gone may have run on another thread, and this one made no call now.
            std::string reason;
            {
                std::lock_guard<std::mutex> lock(removalMutex_);
                reason = removalReason_;
            }
            GENICAM_THROW(RuntimeException, "%s",
                          ("Device has been removed. " + failure + ": found removed at an earlier access (" + reason +
                           ")")
                              .c_str());
        }
        size_t size = static_cast<size_t>(length);
        GC_ERROR result = transfer(handle_, static_cast<uint64_t>(address), buffer, &size);
        if (result == GC_ERR_SUCCESS && size == static_cast<size_t>(length))
            return;
        if (result == GC_ERR_SUCCESS)
            GENICAM_THROW(RuntimeException, "%s",
                          (failure + ": the producer completed only " + std::to_string(size) + " bytes").c_str());
        if (result == GC_ERR_LAST_ERROR_STORED)
            result = LastErrorCode();
        const std::string explained = Camera::ProducerProxy().GetLastErrorText(failure.c_str()).c_str();
        if (result == GC_ERR_IO || result == GC_ERR_NOT_AVAILABLE) {
            // Only the access that flips the flag calls back, so two threads failing at
            // once still report the removal once.
            bool first = false;
            {
                std::lock_guard<std::mutex> lock(removalMutex_);
                first = !removed_;
                if (first) {
                    removalReason_ = explained;
                    removed_ = true;
                }
            }
            if (first)
                if (Callback* callback = removalCallback_.load())
                    (*callback)();
            GENICAM_THROW(RuntimeException, "%s", ("Device has been removed. " + explained).c_str());
        }
        GENICAM_THROW(RuntimeException, "%s", explained.c_str());
    }

    static GC_ERROR LastErrorCode() {
        GC_ERROR code = GC_ERR_LAST_ERROR_STORED;
        char text[256] = {};
        size_t size = sizeof text;
        const auto& proxy = Camera::ProducerProxy();
        if (proxy.GCGetLastError && proxy.GCGetLastError(&code, text, &size) == GC_ERR_SUCCESS)
            return code;
        return GC_ERR_LAST_ERROR_STORED;
    }

    Camera* const camera_;
    PORT_HANDLE handle_ = nullptr;
    std::atomic<bool> removed_{false};
    std::mutex removalMutex_;
    std::string removalReason_;  // under removalMutex_: the failure that found the device gone
    std::atomic<Callback*> removalCallback_{nullptr};
};

}  // namespace Internal
}  // namespace GenTLConsumerImplHelper
