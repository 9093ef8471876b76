/*
 * Keeps one lazily created registry instance that maps tagged handles to shared objects in four
 * maps, one per kind. Every Add draws a serial from one counter shared by all kinds, tags it, and
 * stores the object under the instance lock. Every lookup first tests the tag, so a handle of the
 * wrong kind finds nothing without searching; module handles also serve as port and event-source
 * handles. Clear and the destructor drain the maps so that the objects' destructors run outside
 * the instance lock.
 */
#include "api/HandleRegistry.h"

#include "framework/IEvent.h"
#include "framework/IModule.h"

#include <utility>

namespace {

// Shared by all kinds of handle, starts at 1 and survives Clear.
int64_t g_handleCounter = 1;

// Guards only the creation and destruction of the instance; the maps have their own lock, mutex_.
std::recursive_mutex g_registryMutex;
std::unique_ptr<HandleRegistry> g_registry;

// Moves the entries out under the lock, so that a thread still removing a handle (a module
// let go of at process exit, say) sees the map before or after, and destroys them outside it:
// their destructors call back into the registry and may wait for threads that do too.
template <typename Map>
void DrainMap(Map& map, std::recursive_mutex& mutex) {
    Map drained;
    {
        std::lock_guard<std::recursive_mutex> guard(mutex);
        // After the swap the member map is empty, so concurrent lookups miss rather than find
        // half-destroyed objects.
        drained.swap(map);
    }
    // The objects are released here with no lock held.
    drained.clear();
}

template <typename T>
std::shared_ptr<T> FindIn(std::map<GenTLHandle, std::shared_ptr<T>>& map, GenTLHandle handle) {
    const auto it = map.find(handle);
    return it == map.end() ? nullptr : it->second;
}

}  // namespace

HandleRegistry& HandleRegistry::Instance() {
    std::lock_guard<std::recursive_mutex> guard(g_registryMutex);
    if (!g_registry)
        g_registry = std::make_unique<HandleRegistry>(Key{});
    return *g_registry;
}

void HandleRegistry::Clear() {
    std::lock_guard<std::recursive_mutex> guard(g_registryMutex);
    if (!g_registry)
        return;
    // The maps are drained while g_registry still points at this instance, so a destructor that
    // calls Instance on this thread re-enters the recursive lock and gets the same registry
    // instead of creating a new one.
    g_registry->ClearMaps();
    g_registry.reset();
}

HandleRegistry::~HandleRegistry() {
    // After Clear the maps are already empty and this drain does nothing.
    ClearMaps();
}

void HandleRegistry::ClearMaps() {
    DrainMap(modules_, mutex_);
    DrainMap(ports_, mutex_);
    DrainMap(eventSources_, mutex_);
    DrainMap(events_, mutex_);
}

template <typename T>
GenTLHandle HandleRegistry::Add(std::map<GenTLHandle, std::shared_ptr<T>>& map, std::shared_ptr<T> object,
                                HandleTag tag) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // The counter is shared across kinds and never reset, so handles differ in serial as well as
    // tag: the first AddModule gives 0x10, a following AddPort 0x21.
    const int64_t serial = g_handleCounter++;
    const GenTLHandle handle = ComposeHandle(serial, tag);
    map[handle] = std::move(object);
    return handle;
}

GenTLHandle HandleRegistry::AddModule(std::shared_ptr<IModule> module) {
    return Add(modules_, std::move(module), HANDLE_TAG_MODULE);
}

GenTLHandle HandleRegistry::AddPort(std::shared_ptr<IPort> port) {
    return Add(ports_, std::move(port), HANDLE_TAG_PORT);
}

GenTLHandle HandleRegistry::AddEventSource(std::shared_ptr<IEventSource> source) {
    return Add(eventSources_, std::move(source), HANDLE_TAG_EVENT_SOURCE);
}

GenTLHandle HandleRegistry::AddEvent(std::shared_ptr<IEvent> event) {
    return Add(events_, std::move(event), HANDLE_TAG_EVENT);
}

bool HandleRegistry::Remove(GenTLHandle handle) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // The erased object may be destroyed inside the lock here, when the map held its last
    // reference.
    auto erase = [handle](auto& map) { return map.erase(handle) > 0; };
    switch (HandleTagOf(handle)) {
    case HANDLE_TAG_MODULE: return erase(modules_);
    case HANDLE_TAG_PORT: return erase(ports_);
    case HANDLE_TAG_EVENT_SOURCE: return erase(eventSources_);
    case HANDLE_TAG_EVENT: return erase(events_);
    // Buffer handles and unknown tags are never registered, so Remove reports false for them.
    default: return false;
    }
}

std::shared_ptr<IModule> HandleRegistry::FindModule(GenTLHandle handle) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // A handle whose tag is not the module tag is refused without searching the map.
    return HandleTagOf(handle) == HANDLE_TAG_MODULE ? FindIn(modules_, handle) : nullptr;
}

std::shared_ptr<IPort> HandleRegistry::FindPort(GenTLHandle handle) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    switch (HandleTagOf(handle)) {
    // The module converts to the port interface and shares ownership with the module entry.
    case HANDLE_TAG_MODULE: return FindIn(modules_, handle);
    case HANDLE_TAG_PORT: return FindIn(ports_, handle);
    default: return nullptr;
    }
}

std::shared_ptr<IEventSource> HandleRegistry::FindEventSource(GenTLHandle handle) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    switch (HandleTagOf(handle)) {
    case HANDLE_TAG_MODULE: return FindIn(modules_, handle);
    case HANDLE_TAG_EVENT_SOURCE: return FindIn(eventSources_, handle);
    default: return nullptr;
    }
}

std::shared_ptr<IEvent> HandleRegistry::FindEvent(GenTLHandle handle) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return HandleTagOf(handle) == HANDLE_TAG_EVENT ? FindIn(events_, handle) : nullptr;
}
