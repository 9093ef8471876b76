// What happened in one run of a scenario, for the rules to judge: which of the camera's
// packets reached the library and when, every datagram, request, time-out and delivery in
// order, and the bytes of each complete buffer.
#pragma once

#include "Datagram.h"
#include "Link.h"
#include "Scenario.h"

#include <cstdint>
#include <ostream>
#include <vector>

namespace gvspsim {

enum class LogKind : uint8_t { Handed, Dropped, Request, Delivered, Timeout, StallStart, StallEnd };

struct LogEntry {
    Micros time = 0;
    Micros arrival = 0;  // of a datagram handed: when it reached the host's socket
    LogKind kind = LogKind::Handed;
    Origin origin = Origin::Camera;
    DropReason drop = DropReason::None;
    uint8_t format = 0;
    uint16_t status = 0;
    uint32_t run = 0;
    uint64_t blockId = 0;
    uint32_t packetId = 0;  // a request's first packet
    uint32_t last = 0;      // a request's last packet
    int32_t forgedEvent = -1;

    bool ForgedBytes() const { return CarriesForgedBytes(origin); }
};

struct Delivery {
    Micros time = 0;
    size_t logIndex = 0;
    uint64_t blockId = 0;
    uint32_t status = 0;
    uint64_t leaderBytes = 0;
    uint64_t payloadBytes = 0;
    uint64_t trailerBytes = 0;
    std::vector<uint8_t> leader, payload, trailer;  // of complete and incomplete buffers
};

// Of one block of the camera's schedule, per packet.
struct BlockArrivals {
    std::vector<Micros> firstArrival;  // when the library was first handed it; -1 never
    std::vector<Micros> firstReached;  // when that datagram reached the host's socket
    std::vector<bool> firstSendingArrived;
    std::vector<uint32_t> answersLost;  // the camera's answers with it that were lost
    std::vector<Micros> lastAnswerLost;  // when the last of them would have reached the host
};

struct RunRecord {
    RunRecord(const Scenario& scenario, bool withForger);

    // `arrival`: when the datagram reached the host's socket.
    void Handed(const Datagram& d, Micros now, Micros arrival);
    void Dropped(const Datagram& d, Micros now, DropReason reason);
    void Request(uint64_t blockId, uint32_t first, uint32_t last, Micros now);
    void Timeout(Micros now);
    void Stall(bool starts, Micros now);
    void Delivered(Delivery delivery);
    // The consumer's buffers the library holds, from the next log entry on.
    void Queued(uint32_t buffers);

    bool withForger;
    uint32_t trailerId;
    std::vector<BlockArrivals> blocks;
    std::vector<LogEntry> log;
    std::vector<Delivery> deliveries;
    uint64_t requests = 0;
    uint64_t packetsAsked = 0;  // by all requests, each within the block's packets
    std::vector<std::pair<size_t, uint32_t>> queued;  // log index, buffers the library holds
    uint32_t underruns = 0;  // as the library counted them
    // What the forger did: each of its events once, however many datagrams or rounds it sent,
    // and each forged answer to a request of the host.
    uint32_t forgerActions = 0;
    Micros forgeryTime = 0;  // the spans of forging, each repeated event's whole
};

void PrintLogEntry(const LogEntry& entry, std::ostream& out);

}  // namespace gvspsim
