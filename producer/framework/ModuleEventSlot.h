// The EVENT_MODULE event of a module that serves module events (a concrete device):
// registration through GCRegisterEvent, unregistration, and delivery of entries from any
// thread. The slot has its own lock, so a reporting thread can push without the module
// lock while the consumer registers or unregisters under it.
#pragma once

#include "framework/NodemapDeliveredEvent.h"

#include <gentl/GenTL.h>

#include <memory>
#include <mutex>

class CModuleEventSlot {
public:
    // The payload limit of the module events: the largest event data record is 8 bytes
    // longer.
    static constexpr uint64_t kDefaultMaximumPayload = 12;

    explicit CModuleEventSlot(uint64_t maximumPayload = kDefaultMaximumPayload);
    // Shuts a registered event down.
    ~CModuleEventSlot();
    CModuleEventSlot(const CModuleEventSlot&) = delete;
    CModuleEventSlot& operator=(const CModuleEventSlot&) = delete;

    // Makes the event with its signal pipe, registers it in the handle registry, gives it
    // its handle and writes the handle out. GC_ERR_RESOURCE_IN_USE when one is registered.
    GC_ERROR Register(EVENT_HANDLE* phEvent);
    // Shuts the registered event down (its handle is removed) and lets go of it.
    // GC_ERR_INVALID_PARAMETER when none is registered.
    GC_ERROR Unregister();
    // What a module's Close does: shuts a registered event down, if any.
    void Shutdown();

    bool IsRegistered() const;
    // Queues an entry on the registered event; false when none is registered.
    bool Push(int32_t id, const void* payload, size_t length);
    // As Push, but asks `decide` first, and only while an event is registered, so a
    // one-time decision is never spent on an event that an unregistration took away
    // meanwhile. False when none is registered or `decide` refuses.
    template <typename Decide>
    bool PushIf(Decide&& decide, int32_t id, const void* payload, size_t length) {
        std::lock_guard<std::mutex> guard(mutex);
        if (!event || !decide())
            return false;
        event->Push(id, payload, length);
        return true;
    }

private:
    std::shared_ptr<CNodemapDeliveredEvent> Take();

    const uint64_t maximumPayload;
    mutable std::mutex mutex;
    std::shared_ptr<CNodemapDeliveredEvent> event;
};
