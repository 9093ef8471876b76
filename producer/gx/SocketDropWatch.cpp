/*
 * Reads a socket's cumulative drop count and traces how much it grew since the previous reading.
 * Check fetches the count through GetReceiveBufferFill and passes it to Note, which keeps the last
 * value. The first reading only sets the baseline.
 */
#include "gx/SocketDropWatch.h"

#include "gx/GxTrace.h"
#include "gx/ReceiveBuffer.h"

namespace GxImp {

void SocketDropWatch::Check(const Socket& socket) {
    uint64_t charged = 0;
    uint64_t capacity = 0;
    uint64_t drops = 0;
    if (GetReceiveBufferFill(socket, &charged, &capacity, &drops) == GX_S_OK)
        Note(drops);
}

void SocketDropWatch::Note(uint64_t drops) {
    if (known_ && drops != drops_)
        GX_TRACE(GX_TRACE_CAT_STREAM, GX_TRACE_WARNING,
                 "The stream socket dropped %llu datagrams (%llu since it was opened): its receive buffer was full.\n",
                 static_cast<unsigned long long>(drops - drops_), static_cast<unsigned long long>(drops));
    known_ = true;
    drops_ = drops;
}

}  // namespace GxImp
