// Tells, in the trace, when the system has dropped datagrams of a stream socket: packets
// lost on the host look to the stream like packets lost on the network, and only the
// socket's own count tells them apart.
#pragma once

#include "gx/Socket.h"

#include <cstdint>

namespace GxImp {

class SocketDropWatch {
public:
    // Reads the socket's drop count and traces what was dropped since the last look.
    void Check(const Socket& socket);
    // The same with a count read already.
    void Note(uint64_t drops);

private:
    bool known_ = false;
    uint64_t drops_ = 0;
};

}  // namespace GxImp
