// The receiver of discovery answers.
#pragma once

#include "gx/DeviceDiscoveryData.h"
#include "gx/GxStatus.h"

#include <netinet/in.h>

namespace Gx {
namespace Enumerator {

// Called once per accepted answer, on the discovering thread, while the discovery's time
// keeps running; the record is valid only during the call. The caller owns the callee.
class Callee {
public:
    // `source`: the camera's address and port as received; `adapter`: the address of the
    // receiving socket's adapter (255.255.255.255 and the shared port for a broadcast
    // answer, 0.0.0.0 for the unicast socket). Discovery only traces the result.
    virtual GxStatus operator()(const sockaddr_in& source, const GxDeviceDiscoveryData* data,
                                const sockaddr_in& adapter) = 0;

protected:
    Callee() = default;
    Callee(const Callee&) = default;
    Callee& operator=(const Callee&) = default;
    ~Callee() = default;
};

}  // namespace Enumerator
}  // namespace Gx
