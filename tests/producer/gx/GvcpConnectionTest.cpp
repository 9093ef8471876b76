// Register and memory access over a scripted camera: what goes on the wire, how long
// accesses are split, and how the client waits, retries and gives a device up.
#include "ScriptedGvcpPeer.h"

#include "gx/GvcpConnection.h"
#include "gx/GvcpProtocol.h"
#include "gx/MonotonicClock.h"
#include "gx/StatusMessages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

using gx_test::Acknowledge;
using gx_test::GvcpRequest;
using gx_test::PendingAck;
using gx_test::ScriptedGvcpPeer;
using GxImp::CGvcpConnection;
using GxImp::TransactionKind;
namespace Bootstrap = GxImp::Bootstrap;

// Start address of every memory access in these tests.
constexpr uint32_t kMemoryBase = 0x10000;

class GvcpConnectionTest : public ::testing::Test {
protected:
    // The loss callback counts losses and marks the connection disconnected. lost_ and connection_
    // are declared before peer_, so both exist when the peer is built from the connection.
    GvcpConnectionTest() : connection_([this] { ++lost_; connection_.SetDisconnected(); }), peer_(connection_) {}

    // Short waits keep the failure cases quick.
    void UseTimeout(uint32_t ms) {
        // Gives all four transaction kinds the same time-out.
        for (TransactionKind kind : {TransactionKind::ReadRegister, TransactionKind::WriteRegister,
                                     TransactionKind::ReadMemory, TransactionKind::WriteMemory})
            connection_.SetTimeout(kind, ms);
    }

    // Runs `access` on a thread of its own while the test plays the camera.
    template <typename Access>
    void Start(Access access) {
        // The access is copied into the thread. result_ is written there and read only after the
        // join in Finish.
        client_ = std::thread([this, access] { result_ = access(); });
    }
    GxStatus Finish() {
        client_.join();
        return result_;
    }

    std::atomic<int> lost_{0};
    CGvcpConnection connection_;
    ScriptedGvcpPeer peer_;
    std::thread client_;
    GxStatus result_ = GX_S_OK;
};

// For example, (3, 0x1000, 4) gives 0x1000, 0x1004, 0x1008.
std::vector<uint32_t> Sequence(size_t count, uint32_t first, uint32_t step) {
    std::vector<uint32_t> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = first + static_cast<uint32_t>(i) * step;
    return values;
}

// Requests as (command, elements): registers for READREG and WRITEREG, bytes for memory.
std::vector<std::pair<uint16_t, size_t>> Shape(const std::vector<GvcpRequest>& requests) {
    std::vector<std::pair<uint16_t, size_t>> shape;
    for (const GvcpRequest& request : requests) {
        size_t elements = 0;
        switch (request.command) {
        // READREG carries one address per register, and WRITEREG carries an address and value pair
        // per register. READMEM holds its byte count in the low 16 bits of its second word, and
        // WRITEMEM holds its data after a 4-byte address.
        case 0x0080: elements = request.Words(); break;
        case 0x0082: elements = request.Words() / 2; break;
        case 0x0084: elements = request.Word(1) & 0xFFFF; break;
        case 0x0086: elements = request.payload.size() - 4; break;
        }
        shape.emplace_back(request.command, elements);
    }
    return shape;
}

std::vector<std::pair<uint16_t, size_t>> Repeat(uint16_t command, std::vector<size_t> sizes) {
    std::vector<std::pair<uint16_t, size_t>> shape;
    for (size_t size : sizes)
        shape.emplace_back(command, size);
    return shape;
}

// One access of count registers or bytes under a capability set, with the request shape it must
// produce.
struct ChunkCase {
    const char* name;
    uint32_t capability;
    enum { ReadRegs, WriteRegs, ReadMem, WriteMem } access;
    size_t count;  // registers or bytes
    std::vector<std::pair<uint16_t, size_t>> expected;
};

TEST_F(GvcpConnectionTest, SplitsLongAccessesIntoTheLargestRequestsTheDeviceTakes) {
    const uint32_t concat = Bootstrap::kGvcpCapConcatenation;
    const uint32_t writeMem = Bootstrap::kGvcpCapWriteMem;
    // Concatenated reads take 135 registers per request: 300 = 135 + 135 + 30. Writes take 67
    // pairs: 4 × 67 + 32 = 300. Memory takes 536 bytes per request: 1000 = 536 + 464. Reads use
    // READMEM even without capabilities. Without WRITEMEM, 1000 bytes go out as 250 register
    // writes (3 × 67 + 49), or one per request without concatenation. Zero counts send nothing.
    const std::vector<ChunkCase> cases = {
        {"read 300 registers, concatenated", concat, ChunkCase::ReadRegs, 300, Repeat(0x80, {135, 135, 30})},
        {"read 300 registers, one by one", 0, ChunkCase::ReadRegs, 300, Repeat(0x80, std::vector<size_t>(300, 1))},
        {"write 300 registers, concatenated", concat, ChunkCase::WriteRegs, 300,
         Repeat(0x82, {67, 67, 67, 67, 32})},
        {"write 3 registers, one by one", 0, ChunkCase::WriteRegs, 3, Repeat(0x82, {1, 1, 1})},
        {"read 1000 bytes", 0, ChunkCase::ReadMem, 1000, Repeat(0x84, {536, 464})},
        {"read 7 bytes", 0, ChunkCase::ReadMem, 7, Repeat(0x84, {7})},
        {"write 1000 bytes by WRITEMEM", writeMem, ChunkCase::WriteMem, 1000, Repeat(0x86, {536, 464})},
        {"write 1000 bytes by WRITEREG, concatenated", concat, ChunkCase::WriteMem, 1000,
         Repeat(0x82, {67, 67, 67, 49})},
        {"write 12 bytes by WRITEREG, one by one", 0, ChunkCase::WriteMem, 12, Repeat(0x82, {1, 1, 1})},
        {"read nothing", concat, ChunkCase::ReadRegs, 0, {}},
        {"write nothing", writeMem, ChunkCase::WriteMem, 0, {}},
    };
    // One peer serves every case. seen marks where each case's requests begin in the peer's
    // growing request log.
    peer_.Serve();
    size_t seen = 0;
    for (const ChunkCase& c : cases) {
        SCOPED_TRACE(c.name);
        connection_.SetGvcpCapability(c.capability);
        const std::vector<uint32_t> addresses = Sequence(c.count, 0x1000, 4);
        std::vector<uint32_t> values(c.count);
        std::vector<uint8_t> bytes(c.count, 0x77);
        GxStatus status = GX_E_INTERNAL;
        switch (c.access) {
        case ChunkCase::ReadRegs: status = connection_.ReadRegisters(addresses.data(), values.data(), c.count); break;
        case ChunkCase::WriteRegs: status = connection_.WriteRegisters(addresses.data(), values.data(), c.count); break;
        case ChunkCase::ReadMem: status = connection_.ReadMemory(kMemoryBase, bytes.data(), c.count); break;
        case ChunkCase::WriteMem: status = connection_.WriteMemory(kMemoryBase, bytes.data(), c.count); break;
        }
        EXPECT_EQ(status, GX_S_OK);
        const std::vector<GvcpRequest> all = peer_.Requests();
        const std::vector<GvcpRequest> mine(all.begin() + static_cast<long>(seen), all.end());
        seen = all.size();
        EXPECT_EQ(Shape(mine), c.expected);
        // Chunks follow each other in address order.
        uint32_t next = c.access == ChunkCase::ReadMem || c.access == ChunkCase::WriteMem ? kMemoryBase : 0x1000;
        for (const GvcpRequest& request : mine) {
            EXPECT_EQ(request.Word(0), next);
            const auto shape = Shape({request}).front();
            next += static_cast<uint32_t>(request.command == 0x84 || request.command == 0x86 ? shape.second
                                                                                              : 4 * shape.second);
        }
    }
}

TEST_F(GvcpConnectionTest, RequestsCarryTheHeaderAndDataInNetworkOrder) {
    connection_.SetGvcpCapability(Bootstrap::kGvcpCapConcatenation | Bootstrap::kGvcpCapWriteMem);
    peer_.Serve();
    const std::vector<uint32_t> addresses = {0x0934, 0x0A00, 0xE0000000};
    std::vector<uint32_t> values(3);
    ASSERT_EQ(connection_.ReadRegisters(addresses.data(), values.data(), 3), GX_S_OK);
    // The peer answers each register read with its address XOR 0x5A5A0000.
    EXPECT_EQ(values, (std::vector<uint32_t>{0x0934 ^ 0x5A5A0000, 0x0A00 ^ 0x5A5A0000, 0xE0000000 ^ 0x5A5A0000}));

    std::vector<uint8_t> written(40);
    std::iota(written.begin(), written.end(), 1);
    // A 41-byte read is allowed even though 41 is not a whole number of words. Its request payload
    // carries the address 0x00010008 and the count 41, big-endian.
    ASSERT_EQ(connection_.WriteMemory(kMemoryBase + 8, written.data(), written.size()), GX_S_OK);
    std::vector<uint8_t> read(41);
    ASSERT_EQ(connection_.ReadMemory(kMemoryBase + 8, read.data(), read.size()), GX_S_OK);
    EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.begin() + 40), written);
    peer_.Stop();

    const std::vector<GvcpRequest> requests = peer_.Requests();
    // One concatenated READREG, one WRITEMEM and one READMEM. Each carries key 0x42, flags 0x01
    // and a length field equal to its payload, and ids start at 1.
    ASSERT_EQ(requests.size(), 3u);
    for (const GvcpRequest& request : requests) {
        EXPECT_EQ(request.key, 0x42);
        EXPECT_EQ(request.flags, 0x01);
        EXPECT_EQ(request.length, request.payload.size());
    }
    EXPECT_EQ(requests[0].id, 1);
    EXPECT_EQ(requests[1].id, 2);
    EXPECT_EQ(requests[2].payload, (std::vector<uint8_t>{0x00, 0x01, 0x00, 0x08, 0x00, 0x00, 0x00, 41}));
}

// No WRITEMEM capability is set, so the bytes are written as registers, each value built to match
// the device's byte order.
TEST_F(GvcpConnectionTest, EmulatedMemoryWritesKeepTheBufferOrderInEitherDeviceByteOrder) {
    const uint8_t bytes[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    peer_.Serve();
    connection_.SetDeviceMode(0);
    ASSERT_EQ(connection_.WriteMemory(0x2000, bytes, 8), GX_S_OK);
    connection_.SetDeviceMode(Bootstrap::kDeviceModeBigEndian);
    ASSERT_EQ(connection_.WriteMemory(0x3000, bytes, 8), GX_S_OK);
    peer_.Stop();
    // A little-endian device stores a register value least significant byte first.
    EXPECT_EQ(peer_.registers.at(0x2000), 0x44332211u);
    EXPECT_EQ(peer_.registers.at(0x2004), 0x88776655u);
    EXPECT_EQ(peer_.registers.at(0x3000), 0x11223344u);
    EXPECT_EQ(peer_.registers.at(0x3004), 0x55667788u);
}

// Six bytes are no whole word, and 0xFFFFFFFC + 8 runs past the 32-bit address space. Null arrays
// are refused as well. No case may put anything on the wire.
TEST_F(GvcpConnectionTest, RefusesWritesThatAreNoWholeWordsAndAccessesPastTheAddressSpace) {
    const uint8_t bytes[8] = {};
    uint8_t read[8];
    EXPECT_EQ(connection_.WriteMemory(0x2000, bytes, 6), GX_E_BAD_ALIGNMENT);
    EXPECT_EQ(connection_.ReadMemory(0xFFFFFFFC, read, 8), GX_E_INVALID_PARAMETER);
    EXPECT_EQ(connection_.ReadRegisters(nullptr, nullptr, 1), GX_E_INVALID_PARAMETER);
    EXPECT_FALSE(peer_.Next(0));
}

// Ids 1 to 65533 are consumed first, so the reads use 65534 and 65535, then wrap to 1, skipping 0.
TEST_F(GvcpConnectionTest, RequestIdsRunFromOneTo65535AndSkipZero) {
    for (int i = 1; i < 65534; ++i)
        connection_.TakeRequestId();
    peer_.Serve();
    uint32_t address = 0x0934, value = 0;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(connection_.ReadRegisters(&address, &value, 1), GX_S_OK);
    peer_.Stop();
    const std::vector<GvcpRequest> requests = peer_.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].id, 65534);
    EXPECT_EQ(requests[1].id, 65535);
    EXPECT_EQ(requests[2].id, 1);
}

// Three sends of 60 ms each: at least 180 ms minus 10 ms slack. Every resend repeats the same id
// and payload.
TEST_F(GvcpConnectionTest, SilentDeviceGetsThreeSendsThenIsLost) {
    UseTimeout(60);
    uint32_t address = 0x0938, value = 0;
    const int64_t start = GxImp::MonotonicMilliseconds();
    Start([&] { return connection_.ReadRegisters(&address, &value, 1); });
    std::vector<GvcpRequest> sends;
    // Collects requests until a second passes with none.
    while (auto request = peer_.Next(1000))
        sends.push_back(*request);
    EXPECT_EQ(Finish(), GX_E_DEVICE_NO_MESSAGE);
    EXPECT_GE(GxImp::MonotonicMilliseconds() - start, 3 * 60 - 10);
    ASSERT_EQ(sends.size(), 3u);
    for (const GvcpRequest& request : sends) {
        EXPECT_EQ(request.id, sends[0].id);
        EXPECT_EQ(request.payload, sends[0].payload);
    }
    EXPECT_EQ(connection_.TimeoutCount(), 3u);
    EXPECT_EQ(lost_, 1);
    // Nothing is sent once the device is lost.
    EXPECT_EQ(connection_.ReadRegisters(&address, &value, 1), GX_E_DISCONNECTED);
    EXPECT_FALSE(peer_.Next(0));
}

// One retry under a 1000 ms time-out. The resend must arrive sooner than the full time-out, so the
// first wait is shorter.
TEST_F(GvcpConnectionTest, LongTimeoutsStartWithAShortFirstWait) {
    connection_.SetTimeout(TransactionKind::ReadRegister, 1000);
    connection_.SetReadRetries(1);
    uint32_t address = 0x0938, value = 0;
    Start([&] { return connection_.ReadRegisters(&address, &value, 1); });
    const auto first = peer_.Next();
    const auto second = peer_.Next();
    ASSERT_TRUE(first && second);
    const int64_t gap = second->arrivalMs - first->arrivalMs;
    EXPECT_GE(gap, 150);  // arrival times are taken a little after the sends
    EXPECT_LT(gap, 1000);
    peer_.Send(peer_.Answer(*second));
    EXPECT_EQ(Finish(), GX_S_OK);
    // Only the first, silent wait counts as a time-out.
    EXPECT_EQ(connection_.TimeoutCount(), 1u);
}

TEST_F(GvcpConnectionTest, PendingAckExtendsTheWaitWithoutASecondSend) {
    // The time-out leaves the test room to answer with the acknowledge on a busy machine;
    // the silence checked below is still twice as long.
    UseTimeout(500);
    uint32_t address = 0x0938, value = 0;
    Start([&] { return connection_.ReadRegisters(&address, &value, 1); });
    const auto request = peer_.Next();
    ASSERT_TRUE(request);
    // The pending acknowledge announces 2000 ms, past the 500 ms time-out.
    peer_.Send(PendingAck(request->id, 2000));
    // Well past the 500 ms time-out, within the announced 2000 ms.
    EXPECT_FALSE(peer_.Next(1000));
    peer_.Send(peer_.Answer(*request));
    EXPECT_EQ(Finish(), GX_S_OK);
    EXPECT_EQ(value, 0x0938u ^ 0x5A5A0000);
    EXPECT_EQ(connection_.TimeoutCount(), 0u);
}

TEST_F(GvcpConnectionTest, ATransactionBesideAPendingAnswerWaitsForItAndGoesOutRightAfter) {
    // The heartbeat shares the connection: while a command is outstanding (announced slow by
    // the camera, longer than all the heartbeat's own waits) it neither goes out nor fails.
    uint32_t slowAddress = 0x10000, slowValue = 0;
    // The test thread plays the camera and keeps the slow read pending for 3000 ms, while the
    // heartbeat write, started on another thread, must queue behind it.
    Start([&] { return connection_.ReadRegisters(&slowAddress, &slowValue, 1); });
    const auto slow = peer_.Next();
    ASSERT_TRUE(slow);
    peer_.Send(PendingAck(slow->id, 3000));

    GxStatus beat = GX_E_INTERNAL;
    std::thread heartbeat([&] {
        const uint32_t address = Bootstrap::kHeartbeatTimeout, value = 1000;
        beat = connection_.WriteRegisters(&address, &value, 1);
    });
    // Three of the heartbeat's default waits and more.
    EXPECT_FALSE(peer_.Next(1000)) << "a second command while one is outstanding";
    const int64_t answered = GxImp::MonotonicMilliseconds();
    peer_.Send(peer_.Answer(*slow));
    EXPECT_EQ(Finish(), GX_S_OK);
    const auto next = peer_.Next();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->command, 0x0082);
    // The queued write must go out within 500 ms of the slow answer.
    EXPECT_LT(next->arrivalMs - answered, 500) << "the waiting command went out late";
    peer_.Send(peer_.Answer(*next));
    heartbeat.join();
    EXPECT_EQ(beat, GX_S_OK);
    EXPECT_EQ(lost_, 0);
    EXPECT_EQ(connection_.TimeoutCount(), 0u);
}

// Datagrams that reach the channel from the camera's address and port but answer nothing
// it asked: late or duplicated answers, padding, noise. Each arrives before the right
// answer, which the transaction must still take, with the device kept.
struct StrayCase {
    // strays builds the unwanted datagrams from the real request's id; padding is appended to the
    // right answer.
    const char* name;
    enum { ReadRegs, WriteReg } access;
    std::vector<std::vector<uint8_t>> (*strays)(uint16_t id);
    size_t padding;  // bytes after the right answer
};

std::vector<uint8_t> Bytes(size_t count, uint8_t value) { return std::vector<uint8_t>(count, value); }

TEST_F(GvcpConnectionTest, StrayDatagramsAreSkippedAndTheTransactionTakesItsAnswer) {
    const std::vector<StrayCase> cases = {
        {"548-byte stale READMEM answer during a WRITEREG", StrayCase::WriteReg,
         [](uint16_t id) {
             // An answer to the previous request id, of another command and large.
             return std::vector<std::vector<uint8_t>>{Acknowledge(0, 0x0085, uint16_t(id - 1), Bytes(540, 0xEE))};
         },
         0},
        {"duplicated answer of the read before a heartbeat write", StrayCase::WriteReg,
         [](uint16_t id) {
             return std::vector<std::vector<uint8_t>>{Acknowledge(0, 0x0081, uint16_t(id - 1), Bytes(8, 0xEE))};
         },
         0},
        {"padded READREG acknowledge", StrayCase::ReadRegs,
         [](uint16_t) { return std::vector<std::vector<uint8_t>>{}; }, 10},
        {"newer request id", StrayCase::ReadRegs,
         [](uint16_t id) {
             // Answers carrying ids the client has not used yet, one of them refusing.
             return std::vector<std::vector<uint8_t>>{Acknowledge(0, 0x0081, uint16_t(id + 1), Bytes(8, 0xEE)),
                                                      Acknowledge(0x8006, 0x0081, uint16_t(id + 7), {})};
         },
         0},
        {"one-byte datagrams", StrayCase::ReadRegs,
         [](uint16_t) { return std::vector<std::vector<uint8_t>>(50, Bytes(1, 0)); }, 0},
        {"seven bytes with the request id", StrayCase::WriteReg,
         [](uint16_t id) {
             // Shorter than the 8-byte header, so it can never be an acknowledge.
             return std::vector<std::vector<uint8_t>>{{0, 0, 0, 0x83, 0, 0, uint8_t(id >> 8)}};
         },
         0},
        {"a command carrying the request id", StrayCase::ReadRegs,
         [](uint16_t id) {
             // A READREG command, not an acknowledge, even though it carries the request id.
             return std::vector<std::vector<uint8_t>>{
                 {0x42, 0x01, 0x00, 0x80, 0x00, 0x04, uint8_t(id >> 8), uint8_t(id), 0, 0, 0x09, 0x34}};
         },
         0},
        // Acknowledges of another kind that carry the request's own id: a forger's, or a
        // late answer once the ids have wrapped. Their status is not the camera's answer.
        {"READREG acknowledge with the heartbeat write's id", StrayCase::WriteReg,
         [](uint16_t id) { return std::vector<std::vector<uint8_t>>{Acknowledge(0, 0x0081, id, Bytes(4, 0xEE))}; },
         0},
        {"refusing READREG acknowledge with the heartbeat write's id", StrayCase::WriteReg,
         [](uint16_t id) { return std::vector<std::vector<uint8_t>>{Acknowledge(0x8006, 0x0081, id, {})}; }, 0},
        {"548-byte READMEM answer with the write's id", StrayCase::WriteReg,
         [](uint16_t id) { return std::vector<std::vector<uint8_t>>{Acknowledge(0, 0x0085, id, Bytes(540, 0xEE))}; },
         0},
        {"READMEM acknowledge with the read's id", StrayCase::ReadRegs,
         [](uint16_t id) { return std::vector<std::vector<uint8_t>>{Acknowledge(0, 0x0085, id, Bytes(8, 0xEE))}; },
         0},
        {"a datagram longer than any GVCP message", StrayCase::ReadRegs,
         [](uint16_t id) {
             // Larger than any GVCP message; the right answer must still be taken afterwards.
             return std::vector<std::vector<uint8_t>>{Acknowledge(0, 0x0081, id, Bytes(1400, 0xEE))};
         },
         0},
    };
    for (const StrayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A connection of its own per case: one that gave its device up fails the rest.
        std::atomic<int> lost{0};
        // Here the loss callback only counts; it does not disconnect.
        CGvcpConnection connection([&lost] { ++lost; });
        ScriptedGvcpPeer peer(connection);
        connection.SetGvcpCapability(Bootstrap::kGvcpCapConcatenation);
        connection.SetHoldsControl(true);  // so that a refusal taken for the answer would lose the device
        uint32_t addresses[2] = {0x0934, 0x0938}, values[2] = {};
        // The heartbeat write puts 3000 into 0x0938.
        uint32_t heartbeat = 3000;
        GxStatus result = GX_E_INTERNAL;
        std::thread client([&] {
            result = c.access == StrayCase::ReadRegs ? connection.ReadRegisters(addresses, values, 2)
                                                     : connection.WriteRegisters(&addresses[1], &heartbeat, 1);
        });
        const auto request = peer.Next();
        // The client thread is joined even when no request came, and the ASSERT follows the join,
        // so a failure never destroys a joinable thread.
        if (request) {
            for (const std::vector<uint8_t>& stray : c.strays(request->id))
                peer.Send(stray);
            std::vector<uint8_t> answer = peer.Answer(*request);
            // Zero bytes after the right answer, which must be ignored.
            answer.resize(answer.size() + c.padding, 0);
            peer.Send(answer);
        }
        client.join();
        ASSERT_TRUE(request);
        EXPECT_EQ(result, GX_S_OK);
        if (c.access == StrayCase::ReadRegs) {
            EXPECT_EQ(values[0], 0x0934u ^ 0x5A5A0000);
            EXPECT_EQ(values[1], 0x0938u ^ 0x5A5A0000);
        }
        EXPECT_EQ(lost, 0);
        // A time-out would mean the right answer was skipped along with the strays.
        EXPECT_EQ(connection.TimeoutCount(), 0u) << "waited for another answer";
    }
}

struct AckCase {
    const char* name;
    std::vector<uint8_t> (*make)(uint16_t id);
    GxStatus expected;
    bool lost;
};

TEST_F(GvcpConnectionTest, MalformedAndRefusingAcknowledgesFailTheRead) {
    // Each acknowledge must fail the read: a pending acknowledge without its time, 4 bytes for two
    // registers, a length field of 12 over an 8-byte payload, non-error statuses whose data are
    // short, an invalid address, and a refusal.
    const std::vector<AckCase> table = {
        {"pending ack without its time", [](uint16_t id) { return Acknowledge(0, 0x0089, id, {}); },
         GX_E_UNEXPECTED_ACK, false},
        {"one value short", [](uint16_t id) { return Acknowledge(0, 0x0081, id, std::vector<uint8_t>(4)); },
         GX_E_DATA_INCOMPLETE, false},
        {"length field disagrees",
         [](uint16_t id) {
             auto bytes = Acknowledge(0, 0x0081, id, std::vector<uint8_t>(8));
             bytes[5] = 12;
             return bytes;
         },
         GX_E_DATA_INCOMPLETE, false},
        {"status 0x0100 without data", [](uint16_t id) { return Acknowledge(0x0100, 0x0081, id, {}); },
         GX_E_DATA_INCOMPLETE, false},
        {"status 0x0001 with one value", [](uint16_t id) { return Acknowledge(0x0001, 0x0081, id, Bytes(4, 0)); },
         GX_E_DATA_INCOMPLETE, false},
        {"invalid address", [](uint16_t id) { return Acknowledge(0x8003, 0x0081, id, {}); },
         GX_E_DEVICE_INVALID_ADDRESS, false},
        // A controller that cannot ask whether it still holds control takes the refusal for
        // the loss of control.
        {"access denied", [](uint16_t id) { return Acknowledge(0x8006, 0x0081, id, {}); }, GX_E_CONTROL_LOST, true},
    };
    connection_.SetGvcpCapability(Bootstrap::kGvcpCapConcatenation);
    connection_.SetHoldsControl(true);
    for (const AckCase& c : table) {
        SCOPED_TRACE(c.name);
        uint32_t addresses[2] = {0x0934, 0x0938}, values[2] = {1, 2};
        Start([&] { return connection_.ReadRegisters(addresses, values, 2); });
        const auto request = peer_.Next();
        ASSERT_TRUE(request);
        peer_.Send(c.make(request->id));
        EXPECT_EQ(Finish(), c.expected);
        // A failed read leaves the value array untouched.
        EXPECT_EQ(values[0], 1u);
        // lost_ counts across the cases, so the access-denied case, which loses the device, has to
        // stay last.
        EXPECT_EQ(lost_, c.lost ? 1 : 0);
    }
}

// Without control, a refusal is a plain access-denied error, and the device stays usable for the
// next read.
TEST_F(GvcpConnectionTest, AnAccessRefusedToAConnectionWithoutControlFailsAndKeepsTheDevice) {
    uint32_t address = 0x0D04, value = 1500;
    Start([&] { return connection_.WriteRegisters(&address, &value, 1); });
    const auto request = peer_.Next();
    ASSERT_TRUE(request);
    peer_.Send(Acknowledge(0x8006, 0x0083, request->id, {0, 0, 0, 0}));
    EXPECT_EQ(Finish(), GX_E_DEVICE_ACCESS_DENIED);
    EXPECT_EQ(lost_, 0);
    peer_.Serve();
    EXPECT_EQ(connection_.ReadRegisters(&address, &value, 1), GX_S_OK);
}

// A camera refuses single registers with ACCESS_DENIED too. Refused to a controller, the
// connection asks whether the camera still grants it control: only a no loses the device,
// and the question's own accesses, refused as well, are not asked about again. How control
// was lost is what the refused access and every later one answer.
TEST(GvcpConnectionRefusal, AControllersRefusedAccessLosesTheDeviceOnlyWhenControlIsGone) {
    // What the control question reports. AskTheCamera reads the control channel privilege through
    // the connection itself.
    enum Answer { Held, Lost, Taken, AskTheCamera };
    struct Case {
        const char* name;
        bool holdsControl;
        Answer answer;
        GxStatus expected;
        int questions;
        bool lost;
    };
    const Case cases[] = {
        {"control still held", true, Held, GX_E_DEVICE_ACCESS_DENIED, 1, false},
        {"control lost", true, Lost, GX_E_CONTROL_LOST, 1, true},
        {"control taken by another application", true, Taken, GX_E_CONTROL_TAKEN, 1, true},
        {"the question refused as well", true, AskTheCamera, GX_E_CONTROL_LOST, 1, true},
        {"no control to lose", false, Lost, GX_E_DEVICE_ACCESS_DENIED, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> lost{0}, questions{0};
        // The callbacks need the connection before it exists; self is set before any transaction
        // runs.
        CGvcpConnection* self = nullptr;
        CGvcpConnection connection([&] { ++lost; self->SetDisconnected(); },
                                   [&] {
                                       ++questions;
                                       switch (c.answer) {
                                       case Held: return GX_S_OK;
                                       case Lost: return GX_E_CONTROL_LOST;
                                       case Taken: return GX_E_CONTROL_TAKEN;
                                       case AskTheCamera: break;
                                       }
                                       // Control counts as held only when the read succeeds with a
                                       // nonzero value.
                                       uint32_t address = Bootstrap::kControlChannelPrivilege, value = 0;
                                       return self->ReadRegisters(&address, &value, 1) == GX_S_OK && value != 0
                                                  ? GX_S_OK
                                                  : GX_E_CONTROL_LOST;
                                   });
        self = &connection;
        ScriptedGvcpPeer peer(connection);
        connection.SetHoldsControl(c.holdsControl);
        uint32_t address = 0x10000, value = 7;
        GxStatus result = GX_E_INTERNAL;
        std::thread client([&] { result = connection.WriteRegisters(&address, &value, 1); });
        const auto request = peer.Next();
        if (request)
            peer.Send(Acknowledge(0x8006, 0x0083, request->id, {0, 0, 0, 0}));
        // The peer must see the privilege read and refuse it too.
        if (request && c.answer == AskTheCamera) {
            const auto question = peer.Next(1000);
            EXPECT_TRUE(question && question->Word(0) == Bootstrap::kControlChannelPrivilege);
            if (question)
                peer.Send(Acknowledge(0x8006, 0x0081, question->id, {}));
        }
        client.join();
        // Asserted after the join, so the thread is never left joinable.
        ASSERT_TRUE(request);
        EXPECT_EQ(result, c.expected);
        // One question even when its own read is refused: that refusal is not questioned again.
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(lost, c.lost ? 1 : 0);
        peer.Serve();
        // After a loss, every later access answers with the loss reason; otherwise both accesses
        // succeed.
        EXPECT_EQ(connection.ReadRegisters(&address, &value, 1), c.lost ? c.expected : GX_S_OK);
        EXPECT_EQ(connection.WriteRegisters(&address, &value, 1), c.lost ? c.expected : GX_S_OK);
        EXPECT_EQ(lost, c.lost ? 1 : 0);
    }
}

// The first loss says why the connection is gone; a later one, and a disconnection without a
// loss, change nothing of it.
TEST(GvcpConnectionLoss, TheFirstReasonIsWhatEveryLaterTransactionAnswers) {
    struct Case {
        const char* name;
        std::vector<GxStatus> losses;
        GxStatus answered;
    };
    const Case cases[] = {
        {"disconnected without a loss", {}, GX_E_DISCONNECTED},
        {"a camera that stopped answering", {GX_E_DISCONNECTED}, GX_E_DISCONNECTED},
        {"control taken", {GX_E_CONTROL_TAKEN}, GX_E_CONTROL_TAKEN},
        {"control lost, then no answer", {GX_E_CONTROL_LOST, GX_E_DISCONNECTED}, GX_E_CONTROL_LOST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGvcpConnection* self = nullptr;
        CGvcpConnection connection([&] { self->SetDisconnected(); });
        self = &connection;
        // Losses are declared in order, and then the connection is disconnected with no reason of
        // its own.
        for (GxStatus loss : c.losses)
            connection.DeclareDeviceLost(loss);
        connection.SetDisconnected();
        uint32_t address = 0x10000, value = 7;
        EXPECT_EQ(connection.ReadRegisters(&address, &value, 1), c.answered);
        uint8_t bytes[4] = {};
        EXPECT_EQ(connection.WriteMemory(address, bytes, sizeof bytes), c.answered);
    }
}

// However often the camera renews its PENDING_ACK, the transaction ends after its longest
// wait; the camera answered all along, so it is not reported as silent.
TEST_F(GvcpConnectionTest, ACommandKeptPendingPastTheLongestWaitIsGivenUpAsNeverCompleted) {
    UseTimeout(100);
    // The first pending acknowledge arrives at once and announces 200 ms. Then 100 ms of time-out
    // and 300 ms of allowance follow, so the read ends about 600 ms after the request, well before
    // the loop's 5-second guard.
    connection_.SetPendingAllowanceMs(300);  // given up 200 + 100 + 300 ms after the request
    uint32_t address = 0x0938, value = 0;
    std::atomic<bool> finished{false};
    const int64_t start = GxImp::MonotonicMilliseconds();
    Start([&] {
        const GxStatus status = connection_.ReadRegisters(&address, &value, 1);
        finished = true;
        return status;
    });
    const auto request = peer_.Next();
    ASSERT_TRUE(request);
    // Renews the pending acknowledge every 50 ms; the time limit keeps the loop from running
    // forever.
    while (!finished && GxImp::MonotonicMilliseconds() - start < 5000) {
        peer_.Send(PendingAck(request->id, 200));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(Finish(), GX_E_COMMAND_NEVER_COMPLETED);
    EXPECT_LT(GxImp::MonotonicMilliseconds() - start, 5000);
    EXPECT_EQ(lost_, 1);
    char text[128] = {};
    ASSERT_EQ(GxDecodeStatus(GX_E_COMMAND_NEVER_COMPLETED, text, sizeof text, nullptr), GX_S_OK);
    EXPECT_EQ(std::string(text), "The device never completed the command; it kept announcing it as pending.");
}

TEST_F(GvcpConnectionTest, SendTwiceSendsEveryRequestTwice) {
    // Both sends carry the same id, and one answer completes the write.
    connection_.SetSendTwice(true);
    uint32_t address = 0x0A00, value = 2;
    Start([&] { return connection_.WriteRegisters(&address, &value, 1); });
    const auto first = peer_.Next();
    const auto second = peer_.Next();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->id, second->id);
    peer_.Send(peer_.Answer(*first));
    EXPECT_EQ(Finish(), GX_S_OK);
}

TEST_F(GvcpConnectionTest, ReadMemoryChecksItsAcknowledge) {
    struct Case {
        const char* name;
        uint16_t status;
        size_t dataBytes;
    };
    // A READMEM acknowledge carries the 4-byte address and then the data: 12 bytes where 16 are
    // owed, or a status with no data at all.
    const Case cases[] = {{"four bytes short", 0, 12}, {"status 0x0100 without data", 0x0100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t bytes[16] = {};
        Start([&] { return connection_.ReadMemory(kMemoryBase, bytes, 16); });
        auto request = peer_.Next();
        ASSERT_TRUE(request);
        std::vector<uint8_t> payload;
        gx_test::PutWord(payload, kMemoryBase);
        payload.resize(4 + c.dataBytes, 0xEE);
        peer_.Send(Acknowledge(c.status, 0x0085, request->id, payload));
        EXPECT_EQ(Finish(), GX_E_DATA_INCOMPLETE);
        // The buffer stays untouched on failure.
        EXPECT_EQ(bytes[0], 0);
    }
}

}  // namespace
