// The sockets of one discovery call: one per usable adapter, a unicast socket for a target,
// and on request a twin per socket, bound to 255.255.255.255 on the same port, that
// receives answers the cameras broadcast.
#pragma once

#include "gx/AdapterInfo.h"
#include "gx/GxStatus.h"
#include "gx/Socket.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace GxImp {

constexpr size_t kMaxDiscoverySockets = 1024;

// Receives the collection's answers; lives on the caller's stack.
class CCollector {
public:
    // One datagram is waiting on `descriptor`, the socket of `adapter`.
    virtual GxStatus OnReady(int descriptor, const GxAdapterInfo& adapter) = 0;
    // Ends the collection before its next poll.
    virtual void Stop() { stopped_ = true; }

protected:
    ~CCollector() = default;
    bool stopped_ = false;
    friend class CSocketCollection;
};

class CSocketCollection {
public:
    using AdapterHook = std::function<bool(const GxAdapterInfo&)>;

    CSocketCollection();
    CSocketCollection(const CSocketCollection&) = delete;
    CSocketCollection& operator=(const CSocketCollection&) = delete;

    // `onlyAdapter` (network order) keeps just the adapters with that address, and fails
    // with GX_E_INVALID_PARAMETER when there is none; `extra` adds the unicast socket.
    GxStatus Build(const in_addr_t* onlyAdapter, bool withUnicast, bool broadcastAcknowledge);

    void SetUnicastTarget(const sockaddr_in& target) { unicastTarget_ = target; }
    GxStatus SendBroadcast(const void* datagram, size_t size, bool limitedBroadcast);
    GxStatus SendUnicast(const void* datagram, size_t size);
    // Through every adapter socket whose subnet holds `destination`.
    GxStatus SendSubnetLocal(const void* datagram, size_t size, const sockaddr_in& destination);
    GxStatus SetPrefilter(AdapterHook hook);
    GxStatus SetPostSendCheck(AdapterHook hook);

    // Polls every socket and hands each ready one to the collector until the time runs
    // out: GX_E_TIMEOUT then, 0 when stopped or when there is no socket.
    GxStatus Collect(CCollector& collector, uint32_t timeoutMs);

    size_t Count() const { return sockets_.size(); }

private:
    struct Entry {
        Socket socket;
        GxAdapterInfo adapter;
    };

    // Opens, configures and binds a socket for `adapter`; its index, or the failure.
    GxStatus AddSocket(const GxAdapterInfo& adapter, bool readPort, size_t* index);
    GxStatus AddTwin(size_t index, std::vector<size_t>* list);

    // Entries never move once made, so the lists hold indexes.
    std::vector<Entry> sockets_;
    std::vector<size_t> broadcastSockets_;
    std::vector<size_t> broadcastAcknowledgeSockets_;
    std::vector<size_t> unicastSockets_;
    sockaddr_in unicastTarget_{};
    AdapterHook prefilter_;
    AdapterHook postSendCheck_;
    GxStatus lastFailure_ = GX_S_OK;
};

}  // namespace GxImp
