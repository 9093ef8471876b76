/*
 * Reads one datagram from a socket the collection reports ready. The answer is kept only if it
 * comes from an accepted subnet, is a full DISCOVERY_ACK and carries the answer code; then its
 * payload is decoded and the record goes to the callee. Dropped answers return GX_S_OK so the
 * collection goes on, while a socket error or an empty read ends it with an error.
 */
#include "gx/EnumCollector.h"

#include "gx/GxTrace.h"
#include "gx/SystemErrorText.h"

#include <arpa/inet.h>
#include <cerrno>
#include <sys/socket.h>

namespace GxImp {
namespace {

constexpr size_t kAnswerCodeOffset = 2;

std::string AddressText(in_addr_t address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

}  // namespace

GxStatus CEnumCollector::OnReady(int descriptor, const GxAdapterInfo& adapter) {
    uint8_t answer[Gx::kDiscoveryAckSize];
    sockaddr_in source{};
    socklen_t sourceSize = sizeof source;
    // A longer datagram is cut to the answer's size and still read as one.
    const ssize_t received = ::recvfrom(descriptor, answer, sizeof answer, MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&source), &sourceSize);
    // MSG_DONTWAIT keeps the read from blocking when nothing is left; errno is saved before
    // tracing can change it.
    if (received < 0) {
        const int errorNumber = errno;
        GX_TRACE(GX_TRACE_CAT_DISCOVERY, GX_TRACE_ERROR, "Failed to receive discovery response with socketerror %d: %s",
                 errorNumber, SystemErrorText(errorNumber).c_str());
        return GxStatusFromErrno(errorNumber);
    }
    if (received == 0) {
        GX_TRACE(GX_TRACE_CAT_DISCOVERY, GX_TRACE_ERROR, "recvfrom() returned zero, aborting");
        return GX_E_INTERNAL;
    }
    GX_TRACE(GX_TRACE_CAT_DISCOVERY, GX_TRACE_INFO, "indication from %s:%hu",
             AddressText(source.sin_addr.s_addr).c_str(), ntohs(source.sin_port));
    GX_TRACE(GX_TRACE_CAT_DISCOVERY, GX_TRACE_INFO, "\tvia %s", AddressText(adapter.address.sin_addr.s_addr).c_str());

    const bool sameSubnet = ((source.sin_addr.s_addr ^ adapter.address.sin_addr.s_addr) & adapter.netmask) == 0;
    if (!sameSubnet && !acceptAnySubnet_) {
        GX_TRACE(GX_TRACE_CAT_DISCOVERY, GX_TRACE_INFO, "\t==>dropped");
        return GX_S_OK;
    }
    // Shorter answers are dropped; a longer one was already cut to 256 bytes by the receive, so it
    // passes.
    if (static_cast<size_t>(received) < Gx::kDiscoveryAckSize) {
        GX_TRACE(GX_TRACE_CAT_DISCOVERY, GX_TRACE_ERROR, "Invalid discover response size received %d",
                 static_cast<int>(received));
        return GX_S_OK;
    }
    const uint16_t code = static_cast<uint16_t>((answer[kAnswerCodeOffset] << 8) | answer[kAnswerCodeOffset + 1]);
    if (code != Gx::kDiscoveryAnswer) {
        GX_TRACE(GX_TRACE_CAT_DISCOVERY, GX_TRACE_ERROR, "Unexpected response during device discovering %#hx", code);
        return GX_S_OK;
    }
    // The record lives in this stack frame, so the callee can use it only during its call.
    const GxDeviceDiscoveryData data = Gx::DecodeDiscoveryPayload(answer + Gx::kGvcpHeaderSize);
    if (!callee_)
        return GX_S_OK;
    // The callee's status goes back to the collection as this answer's result.
    return (*callee_)(source, &data, adapter.address);
}

}  // namespace GxImp
