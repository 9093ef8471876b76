#pragma once

#include "api/Handle.h"
#include "framework/IEventSource.h"
#include "framework/IPort.h"

// A system, interface, device, data stream or buffer. Its IEventSource view is a different
// address from its IModule view; the handle registry hands out the right one.
class IModule : public IPort, public IEventSource {
public:
    // The handle of the module that created this one; 0 for the system module.
    virtual GenTLHandle GetParent() = 0;
    // The module's own registry handle; 0 until SetHandle.
    virtual GenTLHandle GetHandle() = 0;
    // Called once, right after the module was registered.
    virtual void SetHandle(GenTLHandle handle) = 0;
};
