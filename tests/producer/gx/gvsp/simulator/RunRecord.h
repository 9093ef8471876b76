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

// Of one block of the camera's schedule.
struct BlockArrivals {
    std::vector<Micros> firstArrival;  // per packet: when the library first got it; -1 never
    std::vector<bool> firstSendingArrived;
    bool answerDropped = false;  // an answer of the camera for it was lost
};

struct RunRecord {
    RunRecord(const Scenario& scenario, bool withForger);

    void Handed(const Datagram& d, Micros now);
    void Dropped(const Datagram& d, Micros now, DropReason reason);
    void Request(uint64_t blockId, uint32_t first, uint32_t last, Micros now);
    void Timeout(Micros now);
    void Stall(bool starts, Micros now);
    void Delivered(Delivery delivery);

    bool withForger;
    std::vector<BlockArrivals> blocks;
    std::vector<LogEntry> log;
    std::vector<Delivery> deliveries;
    uint64_t requests = 0;
    uint32_t forgedEvents = 0;  // each counted when it sends
    // The forged blocks (or answers) the events sent, a repeated event's rounds each: each may
    // cost the camera one frame.
    uint32_t forgedBlocks = 0;
    Micros forgeryTime = 0;     // the spans of repeated forging
};

void PrintLogEntry(const LogEntry& entry, std::ostream& out);

}  // namespace gvspsim
