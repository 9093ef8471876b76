/*
 * Keeps at most one registered event behind the slot's mutex. Register creates it with its signal
 * pipe and registers it before publishing. Unregister and Shutdown detach it with Take under the
 * lock and shut it down outside. Push copies the pointer under the lock and pushes outside.
 */
#include "framework/ModuleEventSlot.h"

#include "api/HandleRegistry.h"

CModuleEventSlot::CModuleEventSlot(uint64_t maximumPayloadBytes) : maximumPayload(maximumPayloadBytes) {}

CModuleEventSlot::~CModuleEventSlot() {
    Shutdown();
}

GC_ERROR CModuleEventSlot::Register(EVENT_HANDLE* phEvent) {
    if (!phEvent)
        return GC_ERR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(mutex);
    if (event)
        return GC_ERR_RESOURCE_IN_USE;
    auto created = std::make_shared<CNodemapDeliveredEvent>(maximumPayload);
    const GC_ERROR status = created->CreateSignalPipe();
    // Failing here returns before the registry sees the event, so the slot stays empty.
    if (status != GC_ERR_SUCCESS)
        return status;
    const GenTLHandle handle = HandleRegistry::Instance().AddEvent(created);
    created->SetHandle(handle);
    event = std::move(created);
    *phEvent = HandleToPointer<EVENT_HANDLE>(handle);
    return GC_ERR_SUCCESS;
}

std::shared_ptr<CNodemapDeliveredEvent> CModuleEventSlot::Take() {
    std::lock_guard<std::mutex> guard(mutex);
    // Moving out empties the slot, so a second Unregister returns GC_ERR_INVALID_PARAMETER.
    return std::move(event);
}

GC_ERROR CModuleEventSlot::Unregister() {
    // Shut down outside the slot's lock: with a consumer waiting it takes a second.
    const std::shared_ptr<CNodemapDeliveredEvent> taken = Take();
    if (!taken)
        return GC_ERR_INVALID_PARAMETER;
    taken->Shutdown();
    return GC_ERR_SUCCESS;
}

void CModuleEventSlot::Shutdown() {
    if (const std::shared_ptr<CNodemapDeliveredEvent> taken = Take())
        taken->Shutdown();
}

bool CModuleEventSlot::IsRegistered() const {
    std::lock_guard<std::mutex> guard(mutex);
    return event != nullptr;
}

bool CModuleEventSlot::Push(int32_t id, const void* payload, size_t length) {
    std::shared_ptr<CNodemapDeliveredEvent> target;
    {
        std::lock_guard<std::mutex> guard(mutex);
        target = event;
    }
    if (!target)
        return false;
    // The local copy keeps the event alive even if Unregister takes it meanwhile.
    target->Push(id, payload, length);
    return true;
}
