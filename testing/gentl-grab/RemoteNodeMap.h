// The remote device's own GenApi document, read through its GenTL port and connected back
// to that port: how a consumer starts, stops and sizes a camera it knows nothing of.
#pragma once

#include "GenTLLibrary.h"

#include <GenApi/NodeMapRef.h>

#include <cstdint>
#include <memory>
#include <string>

namespace gentl_grab {

class RemoteNodeMap {
public:
    // Reads the document the port's first URL names and builds the node map; throws
    // std::runtime_error naming what failed.
    RemoteNodeMap(const gentl_probe::GenTLLibrary& gentl, PORT_HANDLE port);
    ~RemoteNodeMap();
    RemoteNodeMap(const RemoteNodeMap&) = delete;
    RemoteNodeMap& operator=(const RemoteNodeMap&) = delete;

    // Each throws std::runtime_error naming the feature when it is missing, of another
    // kind or its access fails.
    int64_t Integer(const std::string& feature);
    void SetInteger(const std::string& feature, int64_t value);
    void Execute(const std::string& command);
    bool Has(const std::string& feature) const;

private:
    class Port;
    std::unique_ptr<Port> port_;
    GenApi::CNodeMapRef map_;
};

}  // namespace gentl_grab
