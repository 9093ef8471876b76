#include "gx/PacketSizeDetection.h"

#include "gx/GxTrace.h"
#include "gx/Socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kScpsOffset = 0x0D04;
constexpr uint32_t kScspOffset = 0x0D1C;
constexpr uint32_t kChannelStride = 0x40;
constexpr uint32_t kFireTestPacket = 0x80000000;
constexpr uint32_t kDoNotFragment = 0x40000000;
constexpr uint32_t kKeptBits = 0x60000000;  // do-not-fragment and bit 29, restored as read
constexpr uint32_t kSizeBits = 0xFFFF;
constexpr uint16_t kSmallestUsefulCandidate = 576;
// IP and UDP headers of a test packet, which its size counts.
constexpr uint32_t kIpUdpHeaderBytes = 28;
// The test packet's GVSP header, which the pattern does not cover.
constexpr size_t kPatternOffset = 8;
constexpr size_t kFirewallTraversalBytes = 16;
constexpr uint8_t kUnwrittenByte = 0x2A;

uint32_t Register(uint32_t offset, uint32_t channel) { return offset + kChannelStride * channel; }

GxStatus ReadScps(Gx::ControlChannel& channel, uint32_t index, uint32_t& value) {
    const uint32_t address = Register(kScpsOffset, index);
    const GxStatus status = channel.ReadRegisters(&address, &value, 1);
    if (status != GX_S_OK)
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed to read packet size for stream %d. (Status = %#08lx)",
                 static_cast<int>(index), static_cast<unsigned long>(status));
    return status;
}

GxStatus WriteScps(Gx::ControlChannel& channel, uint32_t index, uint32_t value) {
    const uint32_t address = Register(kScpsOffset, index);
    const GxStatus status = channel.WriteRegisters(&address, &value, 1);
    if (status != GX_S_OK)
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed to write packet size for stream %d. (Status = %#08lx)",
                 static_cast<int>(index), static_cast<unsigned long>(status));
    return status;
}

bool IsIpv4(const sockaddr* address) { return address && address->sa_family == AF_INET; }

}  // namespace

namespace GxImp {

void FillTestPacketPattern(uint8_t* bytes, size_t count) {
    uint32_t state = 0xFFFF;
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(state);
        state = (state >> 1) ^ ((state & 1) ? 0x8016u : 0u);
    }
}

}  // namespace GxImp

GxStatus GxDetectPacketSize(Gx::ControlChannel* channel, uint32_t receiveTimeoutMs, uint32_t index,
                            uint32_t candidateCount, const uint16_t* candidates, const sockaddr* adapterAddress,
                            const sockaddr* deviceAddress, uint16_t* best) {
    if (!best) {
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR,
                 "return parameter for last successfull packetsize must not be nullptr\n");
        return GX_E_INVALID_PARAMETER;
    }
    *best = 0;
    if (!IsIpv4(adapterAddress) || !IsIpv4(deviceAddress) || !channel || (candidateCount != 0 && !candidates)) {
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Adapter and camera input address must ne not nullptr\n");
        return GX_E_INVALID_PARAMETER;
    }
    const uint16_t largest = candidateCount ? *std::max_element(candidates, candidates + candidateCount) : 0;
    if (largest < kSmallestUsefulCandidate)
        return GX_S_FALSE;

    // The value in force before probing is what the end restores: the probe's own writes
    // would otherwise leave the camera at its smallest size.
    uint32_t original = 0;
    GxStatus status = ReadScps(*channel, index, original);
    if (status != GX_S_OK)
        return status;
    status = WriteScps(*channel, index, kDoNotFragment);
    uint32_t value = 0;
    if (status == GX_S_OK)
        status = ReadScps(*channel, index, value);
    if (status != GX_S_OK) {
        WriteScps(*channel, index, original);
        return status;
    }
    const uint32_t smallest = value & kSizeBits;

    sockaddr_in adapter{};
    std::memcpy(&adapter, adapterAddress, sizeof adapter);
    adapter.sin_port = 0;
    sockaddr_in device{};
    std::memcpy(&device, deviceAddress, sizeof device);
    GxImp::Socket probe;
    status = probe.OpenAndBind(reinterpret_cast<const sockaddr*>(&adapter), sizeof adapter);
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed to open socket. Status = 0x%08X.\n", status);
        WriteScps(*channel, index, original);
        return status;
    }
    const int receiveBufferBytes = largest;
    status = probe.SetOption(SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed to set receive buffer size at socket. Status = 0x%08X.\n",
                 status);
        WriteScps(*channel, index, original);
        return status;
    }
    sockaddr_in probeAddress{};
    status = probe.GetSockName(&probeAddress);
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed to retrieve socket address. Status = 0x%08X.\n", status);
        WriteScps(*channel, index, original);
        return status;
    }
    probeAddress.sin_addr = adapter.sin_addr;
    // One byte more than the largest test packet, so that a longer datagram shows as such.
    std::vector<uint8_t> received(largest - kIpUdpHeaderBytes + 1);
    std::vector<uint8_t> pattern(received.size());
    GxImp::FillTestPacketPattern(pattern.data(), pattern.size());

    status = channel->OpenStreamChannel(index, reinterpret_cast<const sockaddr*>(&probeAddress));
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed to open stream channel at device. Status = 0x%08X.\n",
                 status);
        WriteScps(*channel, index, original);
        return status;
    }
    {
        uint8_t hasSourcePort = 0;
        if (channel->GetProperty(Gx::kPropertyStreamSourcePortSupported, &hasSourcePort, sizeof hasSourcePort) ==
                GX_S_OK &&
            hasSourcePort) {
            const uint32_t address = Register(kScspOffset, index);
            uint32_t sourcePort = 0;
            if (channel->ReadRegisters(&address, &sourcePort, 1) == GX_S_OK && (sourcePort & kSizeBits) != 0) {
                sockaddr_in target = device;
                target.sin_port = htons(static_cast<uint16_t>(sourcePort & kSizeBits));
                const uint8_t traversal[kFirewallTraversalBytes] = {};
                probe.SendTo(traversal, sizeof traversal, reinterpret_cast<const sockaddr*>(&target), sizeof target,
                             nullptr);
            }
        }
        for (uint32_t i = 0; i < candidateCount; ++i) {
            const uint16_t candidate = candidates[i];
            if (candidate < smallest || candidate <= kIpUdpHeaderBytes + kPatternOffset)
                continue;
            std::fill(received.begin(), received.end(), kUnwrittenByte);
            uint32_t accepted = 0;
            if (WriteScps(*channel, index, kDoNotFragment | candidate) != GX_S_OK ||
                ReadScps(*channel, index, accepted) != GX_S_OK)
                break;
            const uint32_t size = accepted & kSizeBits;
            if (size == *best || size <= kIpUdpHeaderBytes + kPatternOffset || size > largest)
                break;
            if (WriteScps(*channel, index, kFireTestPacket | kDoNotFragment | size) != GX_S_OK)
                break;
            // Only the camera's datagrams count; anything else on the way is skipped, within
            // the one time-out of this candidate.
            size_t length = 0;
            bool arrived = false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(receiveTimeoutMs);
            while (!arrived) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count();
                sockaddr_in source{};
                socklen_t sourceSize = sizeof source;
                length = 0;
                const GxStatus receiveStatus =
                    probe.ReceiveFrom(received.data(), received.size(), static_cast<int>(std::max<long long>(left, 0)),
                                      reinterpret_cast<sockaddr*>(&source), &sourceSize, &length);
                if (receiveStatus != GX_S_OK && receiveStatus != GX_E_BUFFER_TOO_SMALL)
                    break;
                arrived = source.sin_addr.s_addr == device.sin_addr.s_addr;
                if (!arrived && left <= 0)
                    break;
            }
            const size_t expected = size - kIpUdpHeaderBytes;
            if (!arrived || length != expected ||
                std::memcmp(received.data() + kPatternOffset, pattern.data(), expected - kPatternOffset) != 0)
                break;
            *best = static_cast<uint16_t>(size);
        }
    }
    WriteScps(*channel, index, (*best ? *best : (original & kSizeBits)) | (original & kKeptBits));
    if (channel->CloseStreamChannel(index) != GX_S_OK)
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed to close stream channel at device.\n");
    return *best ? GX_S_OK : GX_S_FALSE;
}
