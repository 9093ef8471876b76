// The camera end of a datagram socket pair, driven by a test: it receives the control
// channel's requests, decodes them with the test's own reading of GVCP and answers as the
// test says (or as an obliging camera with registers and memory when Serve runs).
#pragma once

#include "gx/GvcpConnection.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace gx_test {

struct GvcpRequest {
    uint8_t key = 0;
    uint8_t flags = 0;
    uint16_t command = 0;
    uint16_t length = 0;
    uint16_t id = 0;
    std::vector<uint8_t> payload;
    int64_t arrivalMs = 0;

    uint32_t Word(size_t index) const;  // big-endian u32 of the payload
    size_t Words() const { return payload.size() / 4; }
};

std::vector<uint8_t> Acknowledge(uint16_t status, uint16_t answer, uint16_t id, const std::vector<uint8_t>& payload);
std::vector<uint8_t> PendingAck(uint16_t id, uint16_t completionMs);
void PutWord(std::vector<uint8_t>& bytes, uint32_t value);

class ScriptedGvcpPeer {
public:
    // Makes the pair and attaches the other end to `connection`.
    explicit ScriptedGvcpPeer(GxImp::CGvcpConnection& connection);
    ~ScriptedGvcpPeer();

    // The next request, or none within the time.
    std::optional<GvcpRequest> Next(int timeoutMs = 5000);
    void Send(const std::vector<uint8_t>& datagram);
    // The correct acknowledge of a request, as Serve sends it.
    std::vector<uint8_t> Answer(const GvcpRequest& request);

    // Answers every request on a thread of its own until Stop; Requests lists them.
    void Serve();
    void Stop();
    std::vector<GvcpRequest> Requests();

    std::map<uint32_t, uint32_t> registers;  // written values; unwritten ones read address ^ 0x5A5A0000
    std::vector<uint8_t> memory = std::vector<uint8_t>(4096);  // at address 0x10000

private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread server_;
    std::mutex mutex_;
    std::vector<GvcpRequest> served_;
};

}  // namespace gx_test
