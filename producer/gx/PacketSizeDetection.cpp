#include "gx/PacketSizeDetection.h"

#include "gx/GxTrace.h"
#include "gx/MonotonicClock.h"
#include "gx/ReceiveBuffer.h"
#include "gx/Socket.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace GxImp {
namespace {

constexpr uint16_t kSmallestProbedSize = 576;
constexpr uint32_t kIpUdpHeaderSize = 28;
constexpr size_t kFirewallTraversalSize = 16;
// Room for the largest UDP datagram, so that no test packet is ever cut by the receive.
constexpr size_t kLargestDatagram = 65536;
constexpr uint64_t kProbeReceiveBuffer = 256 * 1024;
// Test packets fired per size before the size is taken as too large. A size that is too
// large for the path fails every one; a lost packet or a late one on a busy host fails one
// alone, and must not hold the whole session at a smaller size.
constexpr int kTestPacketTries = 3;

uint32_t PacketSizeRegister(uint32_t channelIndex) {
    return kStreamChannelPacketSize + 0x40 * channelIndex;
}

class Probe {
public:
    Probe(Gx::ControlChannel& channel, uint32_t channelIndex, const sockaddr_in& device)
        : channel_(channel), channelIndex_(channelIndex), register_(PacketSizeRegister(channelIndex)),
          device_(device) {}

    GxStatus WritePacketSize(uint32_t value) {
        const GxStatus status = channel_.WriteRegisters(&register_, &value, 1);
        if (status != GX_S_OK)
            GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed to write packet size for stream %d. (Status = %#08lx)",
                     static_cast<int>(channelIndex_), static_cast<unsigned long>(status));
        return status;
    }

    GxStatus ReadPacketSize(uint32_t* value) {
        const GxStatus status = channel_.ReadRegisters(&register_, value, 1);
        if (status != GX_S_OK)
            GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed to read packet size for stream %d. (Status = %#08lx)",
                     static_cast<int>(channelIndex_), static_cast<unsigned long>(status));
        return status;
    }

    // The probe socket on the adapter and the camera's stream channel pointed at it.
    GxStatus OpenStream(const sockaddr_in& adapter, uint16_t largestCandidate) {
        sockaddr_in local = adapter;
        GxStatus status = socket_.OpenAndBind(reinterpret_cast<const sockaddr*>(&local), sizeof local);
        if (status != GX_S_OK) {
            GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed to open socket. Status = 0x%08X.\n", status);
            return status;
        }
        // Room for more than one test packet: a datagram of the camera's stream arriving
        // first must not crowd the test packet out.
        status = SetReceiveBufferSize(socket_, std::max<uint64_t>(kProbeReceiveBuffer, 8u * largestCandidate));
        if (status != GX_S_OK) {
            GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR,
                     "Failed to set receive buffer size at socket. Status = 0x%08X.\n", status);
            return status;
        }
        status = socket_.GetSockName(&local);
        if (status != GX_S_OK) {
            GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed to retrieve socket address. Status = 0x%08X.\n",
                     status);
            return status;
        }
        local.sin_addr = adapter.sin_addr;
        status = channel_.OpenStreamChannel(channelIndex_, reinterpret_cast<const sockaddr*>(&local));
        if (status != GX_S_OK) {
            GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed to open stream channel at device. Status = 0x%08X.\n",
                     status);
            return status;
        }
        streamOpened_ = true;
        return GX_S_OK;
    }

    // Opens the path from the camera's stream source port through a firewall, and from
    // then on takes datagrams from that port only.
    void TraverseFirewall() {
        uint8_t hasSourcePort = 0;
        if (channel_.GetProperty(Gx::kPropertyStreamSourcePortSupported, &hasSourcePort, sizeof hasSourcePort) !=
                GX_S_OK ||
            !hasSourcePort)
            return;
        const uint32_t address = kStreamChannelSourcePort + 0x40 * channelIndex_;
        uint32_t port = 0;
        if (channel_.ReadRegisters(&address, &port, 1) != GX_S_OK || (port & 0xFFFF) == 0)
            return;
        sourcePort_ = static_cast<uint16_t>(port & 0xFFFF);
        const std::array<uint8_t, kFirewallTraversalSize> zeros{};
        sockaddr_in destination = device_;
        destination.sin_port = htons(sourcePort_);
        socket_.SendTo(zeros.data(), zeros.size(), reinterpret_cast<const sockaddr*>(&destination),
                       sizeof destination, nullptr);
    }

    // Fires test packets of `size` bytes, one at a time, until one arrives whole within the
    // time-out or every try failed; false also when the camera refused the fire command.
    bool TestPacketArrives(uint32_t size, uint32_t timeoutMs) {
        DrainStaleDatagrams();
        // A late packet of an earlier try of this size proves the size as well as its own.
        for (int attempt = 0; attempt < kTestPacketTries; ++attempt) {
            bool fired = false;
            if (FireTestPacket(size, timeoutMs, &fired))
                return true;
            if (!fired)
                return false;
        }
        return false;
    }

    // Fires one test packet of `size` bytes and checks what arrives within the time-out.
    bool FireTestPacket(uint32_t size, uint32_t timeoutMs, bool* fired) {
        *fired = WritePacketSize(kPacketSizeFireTestPacket | kPacketSizeDoNotFragment | size) == GX_S_OK;
        if (!*fired)
            return false;
        // The camera may stream on the channel meanwhile: only the test packet itself,
        // whole and with its pattern, passes the size.
        const int64_t deadline = MonotonicMilliseconds() + timeoutMs;
        size_t length = 0;
        while (ReceiveFromDevice(deadline, &length))
            if (length == size - kIpUdpHeaderSize && FollowsTestPacketPattern(buffer_.data(), length))
                return true;
        return false;
    }

    void CloseStream() {
        if (!streamOpened_)
            return;
        const GxStatus status = channel_.CloseStreamChannel(channelIndex_);
        if (status != GX_S_OK)
            GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed to close stream channel at device. Status = 0x%08X.\n",
                     status);
        streamOpened_ = false;
    }

private:
    bool FromDevice(const sockaddr_in& source) const {
        return source.sin_family == AF_INET && source.sin_addr.s_addr == device_.sin_addr.s_addr &&
               (sourcePort_ == 0 || ntohs(source.sin_port) == sourcePort_);
    }

    // A test packet that came after an earlier size's time-out must not answer this one.
    void DrainStaleDatagrams() {
        size_t length = 0;
        GxStatus status;
        do
            status = socket_.Receive(buffer_.data(), buffer_.size(), 0, &length);
        while (status == GX_S_OK || status == GX_E_BUFFER_TOO_SMALL);
    }

    // Datagrams from anyone else are read and ignored until the deadline.
    bool ReceiveFromDevice(int64_t deadline, size_t* length) {
        for (;;) {
            const int64_t remaining = deadline - MonotonicMilliseconds();
            if (remaining < 0)
                return false;
            sockaddr_in source{};
            socklen_t sourceSize = sizeof source;
            const GxStatus status =
                socket_.ReceiveFrom(buffer_.data(), buffer_.size(), static_cast<int>(remaining),
                                    reinterpret_cast<sockaddr*>(&source), &sourceSize, length);
            if (status == GX_E_TIMEOUT)
                return false;
            if (FromDevice(source))
                return status == GX_S_OK;
        }
    }

    Gx::ControlChannel& channel_;
    const uint32_t channelIndex_;
    const uint32_t register_;
    const sockaddr_in device_;
    Socket socket_;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kLargestDatagram);
    uint16_t sourcePort_ = 0;
    bool streamOpened_ = false;
};

bool ReadIpv4(const sockaddr* address, sockaddr_in* out) {
    if (address->sa_family != AF_INET)
        return false;
    std::memcpy(out, address, sizeof *out);
    return true;
}

}  // namespace

bool FollowsTestPacketPattern(const uint8_t* bytes, size_t length) {
    if (length < kTestPacketHeaderSize)
        return false;
    TestPacketPattern pattern;
    for (size_t i = kTestPacketHeaderSize; i < length; ++i)
        if (bytes[i] != pattern.Next())
            return false;
    return true;
}

}  // namespace GxImp

GxStatus GxDetectPacketSize(Gx::ControlChannel* channel, uint32_t receiveTimeoutMs, uint32_t streamChannelIndex,
                            uint32_t candidateCount, const uint16_t* candidates, const sockaddr* adapterAddress,
                            const sockaddr* deviceAddress, uint16_t* bestSize) {
    using namespace GxImp;
    if (!bestSize) {
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR,
                 "return parameter for last successfull packetsize must not be nullptr\n");
        return GX_E_INVALID_PARAMETER;
    }
    *bestSize = 0;
    if (!adapterAddress || !deviceAddress) {
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Adapter and camera input address must ne not nullptr\n");
        return GX_E_INVALID_PARAMETER;
    }
    sockaddr_in adapter;
    sockaddr_in device;
    if (!channel || (candidateCount != 0 && !candidates) || !ReadIpv4(adapterAddress, &adapter) ||
        !ReadIpv4(deviceAddress, &device))
        return GX_E_INVALID_PARAMETER;
    if (candidateCount == 0)
        return GX_S_FALSE;
    const uint16_t largest = *std::max_element(candidates, candidates + candidateCount);
    if (largest < kSmallestProbedSize)
        return GX_S_FALSE;

    Probe probe(*channel, streamChannelIndex, device);
    GxStatus status = probe.WritePacketSize(kPacketSizeDoNotFragment);
    uint32_t value = 0;
    if (status == GX_S_OK)
        status = probe.ReadPacketSize(&value);
    if (status != GX_S_OK)
        return status;
    const uint32_t smallest = value & kPacketSizeMask;

    status = probe.OpenStream(adapter, largest);
    uint32_t saved = 0;
    if (status == GX_S_OK)
        status = probe.ReadPacketSize(&saved);
    uint32_t best = 0;
    if (status == GX_S_OK) {
        probe.TraverseFirewall();
        for (uint32_t i = 0; i < candidateCount; ++i) {
            const uint32_t candidate = candidates[i];
            if (candidate < smallest)
                continue;
            uint32_t accepted = 0;
            if (probe.WritePacketSize(kPacketSizeDoNotFragment | candidate) != GX_S_OK ||
                probe.ReadPacketSize(&accepted) != GX_S_OK)
                break;
            // What the camera will really send: a camera may clamp or round the candidate.
            accepted &= kPacketSizeMask;
            if (accepted == best || accepted < kIpUdpHeaderSize + kTestPacketHeaderSize)
                break;
            if (!probe.TestPacketArrives(accepted, receiveTimeoutMs))
                break;
            best = accepted;
        }
        const uint32_t restored = (best != 0 ? best : saved & kPacketSizeMask) |
                                  (saved & (kPacketSizeDoNotFragment | kPacketSizePixelEndianness));
        probe.WritePacketSize(restored);
    }
    probe.CloseStream();
    if (status != GX_S_OK)
        return status;
    *bestSize = static_cast<uint16_t>(best);
    return best != 0 ? GX_S_OK : GX_S_FALSE;
}
