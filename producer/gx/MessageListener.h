// The host end of a camera's message channel: a small GVCP server on its own socket and
// thread that acknowledges the camera's EVENT and EVENTDATA requests, answers a repeated
// request from the saved acknowledge, and queues the events in a fixed pool for the event
// stream, with a pipe that is readable while the queue is not empty.
#pragma once

#include "gx/FirewallTraversalCallback.h"
#include "gx/GxStatus.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <netinet/in.h>

namespace Gx {

class MessageListener : public FirewallTraversalCallback {
public:
    virtual ~MessageListener() = default;

    virtual GxStatus GetLocalAddress(sockaddr_in* address) = 0;
    // Makes a pool of `slots` messages and starts the receive thread.
    virtual GxStatus Start(size_t slots) = 0;
    // Ends the receive thread and frees the pool; queued messages are lost.
    virtual GxStatus Stop() = 0;
    // Takes the oldest message (GVCP command header and payload): GX_S_FALSE when none is
    // queued; copies at most `size` bytes and reports the count in `length` when given.
    virtual GxStatus GetMessage(void* buffer, size_t size, size_t* length) = 0;
    // `pipe` (read end, write end; non-blocking, owned by the caller, who keeps it open
    // while the listener lives) holds one byte exactly while messages are queued.
    virtual GxStatus SetWaitObject(const int* pipe) = 0;
};

// Most messages a pool holds is what the event stream asks for; this is its usual count.
constexpr size_t kDefaultMessageSlots = 100;
// A stored request: GVCP command header and payload.
constexpr size_t kMessageSlotSize = 548;

}  // namespace Gx

// Opens the listener's socket on `local` (any address and port when null) for the camera
// at `device` (255.255.255.255 when null, which no camera sends from). Only requests whose
// source address is the camera's are acknowledged and queued.
GxStatus GxCreateMessageListener(const sockaddr_in* device, const sockaddr_in* local,
                                 std::unique_ptr<Gx::MessageListener>* listener);
