/*
 * Turns on SO_TIMESTAMPNS arrival stamps for a socket.
 */
#include "gx/ReceiveTimestamps.h"

namespace GxImp {

bool EnableReceiveTimestamps(Socket& socket) {
    const int on = 1;
    return socket.SetOption(SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == GX_S_OK;
}

}  // namespace GxImp
