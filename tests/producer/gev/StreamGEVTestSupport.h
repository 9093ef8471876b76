// A GigE Vision data stream on a fake control channel, with the packet-size probe
// scripted by the test and the protected steps reachable.
#pragma once

#include "gev/StreamGEV.h"

#include "FakeControlChannel.h"
#include "support/SocketAddress.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <functional>
#include <ios>
#include <memory>
#include <string>
#include <vector>

namespace gevtest {

using test_support::Address;

// Makes the stream's protected steps and state public for tests, counts grabber creations and
// replaces the packet-size probe with whatever the test scripts.
class TestStreamGEV : public CStreamGEV {
public:
    using CStreamGEV::CStreamGEV;
    using CStreamGEV::ConfigureGvsp;
    using CStreamGEV::ReadExtendedIdEnabled;
    using CStreamGEV::streamOpen;
    using CStreamGEV::decompressor;
    using CStreamGEV::cachedPacketSize;
    using CStreamGEV::grabber;
    using CStreamGEV::underrunCount;

    // Grabbers created, successfully or not.
    int grabberCreations = 0;
    // Counts the attempt before delegating, so a test sees a creation even when the base call
    // fails.
    GC_ERROR GxCreateStreamGrabber(int32_t type) override {
        ++grabberCreations;
        return CStreamGEV::GxCreateStreamGrabber(type);
    }

    // Every probe's candidates; the answer comes from `probe` (none: the probe fails).
    std::vector<std::vector<uint16_t>> probes;
    // When left empty, ProbePacketSizes answers GX_S_FALSE with a best size of 0.
    std::function<GxStatus(const std::vector<uint16_t>&, uint16_t*)> probe;

protected:
    // Stores a copy of the candidates first and passes that stored copy to `probe`; `best` is
    // zeroed so a scripted probe that leaves it alone reports 0.
    GxStatus ProbePacketSizes(const uint16_t* candidates, uint32_t count, uint16_t* best) override {
        probes.emplace_back(candidates, candidates + count);
        *best = 0;
        return probe ? probe(probes.back(), best) : GX_S_FALSE;
    }
};

// Builds the stream with the device's control port 3956 and a /16 subnet mask, and keeps only the
// address of `channel`, so the fake channel has to outlive the returned stream.
inline std::shared_ptr<TestStreamGEV> MakeStream(FakeControlChannel& channel, const char* adapter = "0.0.0.0",
                                                 const char* device = "169.254.40.2",
                                                 int32_t access = DEVICE_ACCESS_STATUS_OPEN_READWRITE) {
    StreamEndpoints endpoints;
    endpoints.adapterAddress = Address(adapter);
    endpoints.deviceAddress = Address(device, 3956);
    endpoints.subnetMask = 0xFFFF0000;
    return std::make_shared<TestStreamGEV>(nullptr, 0, endpoints, 0, &channel, nullptr, access);
}

// On a failed read the test is marked failed with the address in hex, and 0 is returned.
inline uint32_t ReadU32(CStreamGEV& stream, uint64_t address) {
    uint32_t value = 0;
    size_t size = sizeof value;
    EXPECT_EQ(stream.ReadPort(address, &value, &size), GC_ERR_SUCCESS) << std::hex << address;
    return value;
}

// The write's result is ignored, so tests check its effect by reading back.
inline void WriteU32(CStreamGEV& stream, uint64_t address, uint32_t value) {
    size_t size = sizeof value;
    stream.WritePort(address, &value, &size);
}

// The buffer is zeroed and one byte longer than the read, so the returned string stops at the
// first NUL or after kDestinationAddrBytes characters.
inline std::string ReadText(CStreamGEV& stream, uint64_t address) {
    char text[CStreamGEV::kDestinationAddrBytes + 1] = {};
    size_t size = CStreamGEV::kDestinationAddrBytes;
    EXPECT_EQ(stream.ReadPort(address, text, &size), GC_ERR_SUCCESS);
    return text;
}

// Longer text is cut off and shorter text is padded with zeros, so exactly kDestinationAddrBytes
// bytes are written.
inline void WriteText(CStreamGEV& stream, uint64_t address, const std::string& text) {
    char bytes[CStreamGEV::kDestinationAddrBytes] = {};
    std::memcpy(bytes, text.data(), std::min(text.size(), sizeof bytes));
    size_t size = sizeof bytes;
    stream.WritePort(address, bytes, &size);
}

// The message of what `write` throws; empty when it throws nothing.
template <class Write>
std::string ThrownText(Write&& write) {
    // Only exceptions derived from std::exception are caught; any other kind passes through to the
    // test.
    try {
        write();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

}  // namespace gevtest
