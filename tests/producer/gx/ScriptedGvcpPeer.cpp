/*
 * The camera end of a datagram socket pair for control-channel tests. The constructor hands one
 * end to the connection and keeps the other in fd_. Next reads a request and splits it into an
 * 8-byte header and a payload. Answer builds the acknowledge an obliging camera would send,
 * drawing on the registers map and the memory vector. Serve repeats Next and Answer on a thread
 * until Stop sets stop_, and records each request in served_ under mutex_ so Requests can copy
 * them while that thread runs.
 */
#include "ScriptedGvcpPeer.h"

#include "gx/MonotonicClock.h"
#include "gx/Socket.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace gx_test {
namespace {

// memory[0] stands for this address, so reads and writes subtract it: address 0x10005 is
// memory[5].
constexpr uint32_t kMemoryBase = 0x10000;

// Big-endian: the bytes 0x12, 0x34 give 0x1234.
uint16_t Half(const uint8_t* at) {
    return static_cast<uint16_t>((at[0] << 8) | at[1]);
}

void PutHalf(std::vector<uint8_t>& bytes, uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value));
}

}  // namespace

// The caller keeps index below Words(), since the four bytes are read without a bounds check.
uint32_t GvcpRequest::Word(size_t index) const {
    const uint8_t* at = payload.data() + 4 * index;
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

void PutWord(std::vector<uint8_t>& bytes, uint32_t value) {
    PutHalf(bytes, static_cast<uint16_t>(value >> 16));
    PutHalf(bytes, static_cast<uint16_t>(value));
}

// Every acknowledge is a big-endian header of status, answer code, payload length and id, followed
// by the payload.
std::vector<uint8_t> Acknowledge(uint16_t status, uint16_t answer, uint16_t id, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> bytes;
    PutHalf(bytes, status);
    PutHalf(bytes, answer);
    PutHalf(bytes, static_cast<uint16_t>(payload.size()));
    PutHalf(bytes, id);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// The payload is a zero half followed by the completion time in milliseconds, sent with status 0
// and answer code 0x0089.
std::vector<uint8_t> PendingAck(uint16_t id, uint16_t completionMs) {
    std::vector<uint8_t> payload;
    PutHalf(payload, 0);
    PutHalf(payload, completionMs);
    return Acknowledge(0, 0x0089, id, payload);
}

ScriptedGvcpPeer::ScriptedGvcpPeer(GxImp::CGvcpConnection& connection) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair) != 0)
        throw std::runtime_error("socketpair failed");
    GxImp::Socket socket;
    socket.Adopt(pair[0]);
    // From here on fd_ is the peer's only end, and the destructor closes only fd_.
    connection.Attach(std::move(socket));
    fd_ = pair[1];
}

ScriptedGvcpPeer::~ScriptedGvcpPeer() {
    // The server thread is joined before fd_ is closed, so it never reads a closed descriptor.
    Stop();
    ::close(fd_);
}

std::optional<GvcpRequest> ScriptedGvcpPeer::Next(int timeoutMs) {
    pollfd entry{fd_, POLLIN, 0};
    if (::poll(&entry, 1, timeoutMs) != 1)
        return std::nullopt;
    uint8_t bytes[2048];
    const ssize_t length = ::recv(fd_, bytes, sizeof bytes, 0);
    // A recv error (-1) and a datagram shorter than the 8-byte header both yield nullopt, just as
    // a timeout does.
    if (length < 8)
        return std::nullopt;
    GvcpRequest request;
    // The stamp is taken after recv, so it marks when the request was read, not when it was sent.
    request.arrivalMs = GxImp::MonotonicMilliseconds();
    request.key = bytes[0];
    request.flags = bytes[1];
    request.command = Half(bytes + 2);
    request.length = Half(bytes + 4);
    request.id = Half(bytes + 6);
    request.payload.assign(bytes + 8, bytes + length);
    return request;
}

void ScriptedGvcpPeer::Send(const std::vector<uint8_t>& datagram) {
    ASSERT_EQ(::send(fd_, datagram.data(), datagram.size(), 0), static_cast<ssize_t>(datagram.size()));
}

std::vector<uint8_t> ScriptedGvcpPeer::Answer(const GvcpRequest& request) {
    std::vector<uint8_t> payload;
    switch (request.command) {
    // Each payload word is an address; an unwritten one reads address ^ 0x5A5A0000, so 0x0A00
    // reads 0x5A5A0A00.
    case 0x0080:
        for (size_t i = 0; i < request.Words(); ++i) {
            const auto found = registers.find(request.Word(i));
            PutWord(payload, found != registers.end() ? found->second : request.Word(i) ^ 0x5A5A0000);
        }
        return Acknowledge(0, 0x0081, request.id, payload);
    case 0x0082:
        // Words are address, value pairs, and an odd last word is ignored: 5 words write 2
        // registers and the ack carries 2.
        for (size_t i = 0; i + 1 < request.Words(); i += 2)
            registers[request.Word(i)] = request.Word(i + 1);
        PutWord(payload, static_cast<uint32_t>(request.Words() / 2));
        return Acknowledge(0, 0x0083, request.id, payload);
    case 0x0084: {
        const uint32_t address = request.Word(0);
        const uint16_t count = static_cast<uint16_t>(request.Word(1));
        PutWord(payload, address);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t at = address + i - kMemoryBase;
            // Bytes outside memory read as the low byte of their address, so address 0x10FFF with
            // count 2 gives memory[4095], then 0x00. An address below kMemoryBase wraps past
            // memory.size() and falls into the same case.
            payload.push_back(at < memory.size() ? memory[at] : static_cast<uint8_t>(address + i));
        }
        return Acknowledge(0, 0x0085, request.id, payload);
    }
    case 0x0086: {
        const uint32_t address = request.Word(0);
        for (size_t i = 4; i < request.payload.size(); ++i) {
            const uint32_t at = address + static_cast<uint32_t>(i) - 4 - kMemoryBase;
            // Bytes that land outside memory are dropped without an error in the ack.
            if (at < memory.size())
                memory[at] = request.payload[i];
        }
        PutWord(payload, 0);
        return Acknowledge(0, 0x0087, request.id, payload);
    }
    default:
        // An unknown command gets status 0x8001, the answer code command + 1 and an empty payload.
        return Acknowledge(0x8001, static_cast<uint16_t>(request.command + 1), request.id, payload);
    }
}

void ScriptedGvcpPeer::Serve() {
    server_ = std::thread([this] {
        while (!stop_) {
            // The 20 ms poll bounds how long Stop waits for the loop to see stop_.
            const std::optional<GvcpRequest> request = Next(20);
            if (!request)
                continue;
            // registers and memory change only under this lock, the same one Requests takes.
            std::lock_guard<std::mutex> lock(mutex_);
            served_.push_back(*request);
            const std::vector<uint8_t> answer = Answer(*request);
            ::send(fd_, answer.data(), answer.size(), 0);
        }
    });
}

void ScriptedGvcpPeer::Stop() {
    stop_ = true;
    // join runs only while the thread is joinable, so the destructor's second Stop after an
    // explicit one does nothing.
    if (server_.joinable())
        server_.join();
}

std::vector<GvcpRequest> ScriptedGvcpPeer::Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return served_;
}

}  // namespace gx_test
