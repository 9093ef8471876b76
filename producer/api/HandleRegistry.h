// The process-wide table that turns the handles a consumer holds into producer objects.
// It shares ownership of everything registered: an object lives at least as long as its
// handle is registered.
#pragma once

#include "api/Handle.h"

#include <map>
#include <memory>
#include <mutex>

class IModule;
class IPort;
class IEventSource;
class IEvent;

class HandleRegistry {
public:
    // Created empty on first use after load or after Clear.
    static HandleRegistry& Instance();
    // Destroys the instance and everything registered in it. The serial counter keeps
    // counting, so no handle value is ever issued twice in a process. Must not overlap
    // any other registry call.
    static void Clear();

    GenTLHandle AddModule(std::shared_ptr<IModule> module);
    GenTLHandle AddPort(std::shared_ptr<IPort> port);
    GenTLHandle AddEventSource(std::shared_ptr<IEventSource> source);
    GenTLHandle AddEvent(std::shared_ptr<IEvent> event);

    // True when the handle was registered.
    bool Remove(GenTLHandle handle);

    std::shared_ptr<IModule> FindModule(GenTLHandle handle);
    // A module handle gives the module itself; a port handle the standalone port.
    std::shared_ptr<IPort> FindPort(GenTLHandle handle);
    // A module handle gives the module's event-source side, sharing the module's ownership.
    std::shared_ptr<IEventSource> FindEventSource(GenTLHandle handle);
    std::shared_ptr<IEvent> FindEvent(GenTLHandle handle);

    // Only Instance creates one; the key keeps everyone else out.
    class Key {
        friend class HandleRegistry;
        Key() = default;
    };
    explicit HandleRegistry(Key) {}

    HandleRegistry(const HandleRegistry&) = delete;
    HandleRegistry& operator=(const HandleRegistry&) = delete;
    ~HandleRegistry();

private:
    template <typename T>
    GenTLHandle Add(std::map<GenTLHandle, std::shared_ptr<T>>& map, std::shared_ptr<T> object, HandleTag tag);
    void ClearMaps();

    // Recursive: destructors running inside Remove or Clear may call back in.
    std::recursive_mutex mutex_;
    std::map<GenTLHandle, std::shared_ptr<IModule>> modules_;
    std::map<GenTLHandle, std::shared_ptr<IPort>> ports_;
    std::map<GenTLHandle, std::shared_ptr<IEventSource>> eventSources_;
    std::map<GenTLHandle, std::shared_ptr<IEvent>> events_;
};
