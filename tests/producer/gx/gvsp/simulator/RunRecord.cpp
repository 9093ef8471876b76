/*
 * Records one run of a scenario. Every call appends to the log in call order. Per-packet arrays
 * for each scheduled block note when each camera packet was first handed to the library, and which
 * of the camera's answers were lost. The constructor sizes those arrays from the scenario's
 * geometry so that Handed and Dropped can index them by packet id. Delivered stores each delivery
 * with the index of its log entry, Queued marks the log entry from which a buffer count holds, and
 * PrintLogEntry renders one entry as a line of text.
 */
#include "RunRecord.h"

#include <algorithm>
#include <iomanip>

namespace gvspsim {

RunRecord::RunRecord(const Scenario& scenario, bool forger)
    : withForger(forger), trailerId(scenario.camera.geometry.TrailerId()) {
    const uint32_t packets = scenario.camera.geometry.PacketCount();
    blocks.resize(scenario.blocks.size());
    for (BlockArrivals& b : blocks) {
        // -1 marks a packet never handed; Handed sets it only while it is negative, so the first
        // handing wins.
        b.firstArrival.assign(packets, -1);
        b.firstReached.assign(packets, -1);
        b.firstSendingArrived.assign(packets, false);
        b.answersLost.assign(packets, 0);
        b.lastAnswerLost.assign(packets, -1);
    }
    log.reserve(4096);
}

namespace {

LogEntry EntryOf(const Datagram& d, Micros now, LogKind kind) {
    LogEntry e;
    e.time = now;
    e.kind = kind;
    e.origin = d.origin;
    e.format = d.format;
    e.status = d.status;
    e.run = d.run;
    e.blockId = d.blockId;
    e.packetId = d.packetId;
    e.forgedEvent = d.forgedEvent;
    return e;
}

}  // namespace

void RunRecord::Handed(const Datagram& d, Micros now, Micros arrival) {
    log.push_back(EntryOf(d, now, LogKind::Handed));
    log.back().arrival = arrival;
    // Only the camera's sendings and answers tied to a scheduled block count as arrivals; any
    // other datagram is logged and nothing more.
    if (d.cameraBlock < 0 || (d.origin != Origin::Camera && d.origin != Origin::Answer))
        return;
    BlockArrivals& b = blocks[static_cast<size_t>(d.cameraBlock)];
    // A later copy of the same packet keeps the times of the first.
    if (b.firstArrival[d.packetId] < 0) {
        b.firstArrival[d.packetId] = now;
        b.firstReached[d.packetId] = arrival;
    }
    // Set only by a handed first sending of the camera, so a packet that arrived only as an answer
    // leaves it false.
    if (d.origin == Origin::Camera)
        b.firstSendingArrived[d.packetId] = true;
}

void RunRecord::Dropped(const Datagram& d, Micros now, DropReason reason) {
    LogEntry e = EntryOf(d, now, LogKind::Dropped);
    e.drop = reason;
    log.push_back(e);
    // Only answers lost per packet are counted; a dropped first sending changes no array.
    if (d.origin == Origin::Answer && d.cameraBlock >= 0) {
        BlockArrivals& b = blocks[static_cast<size_t>(d.cameraBlock)];
        ++b.answersLost[d.packetId];
        b.lastAnswerLost[d.packetId] = now;
    }
}

void RunRecord::Request(uint64_t blockId, uint32_t first, uint32_t last, Micros now) {
    LogEntry e;
    e.time = now;
    e.kind = LogKind::Request;
    e.blockId = blockId;
    e.packetId = first;
    e.last = last;
    log.push_back(e);
    ++requests;
    // Counts only packet ids up to the trailer, clipping the range: first 5, last 10 with trailer
    // 8 adds 4; a request starting past the trailer adds nothing.
    if (first <= trailerId)
        packetsAsked += std::min(last, trailerId) - first + 1;
}

void RunRecord::Queued(uint32_t buffers) {
    // Stores the index the next log entry will take, so the count holds from that entry on.
    queued.emplace_back(log.size(), buffers);
}

void RunRecord::Timeout(Micros now) {
    LogEntry e;
    e.time = now;
    e.kind = LogKind::Timeout;
    log.push_back(e);
}

void RunRecord::Stall(bool starts, Micros now) {
    LogEntry e;
    e.time = now;
    e.kind = starts ? LogKind::StallStart : LogKind::StallEnd;
    log.push_back(e);
}

void RunRecord::Delivered(Delivery delivery) {
    LogEntry e;
    e.time = delivery.time;
    e.kind = LogKind::Delivered;
    e.blockId = delivery.blockId;
    // The log keeps only complete or not, with any nonzero status becoming 1, while the Delivery
    // keeps the full status.
    e.status = static_cast<uint16_t>(delivery.status == 0 ? 0 : 1);
    // Taken before the push, so it equals the index of the new entry.
    delivery.logIndex = log.size();
    log.push_back(e);
    deliveries.push_back(std::move(delivery));
}

void PrintLogEntry(const LogEntry& e, std::ostream& out) {
    out << "    " << std::fixed << std::setprecision(6) << static_cast<double>(e.time) / kSecond << " ";
    switch (e.kind) {
    case LogKind::Handed:
    case LogKind::Dropped: {
        out << (e.kind == LogKind::Handed ? "in   " : "drop ") << OriginName(e.origin) << " " << e.blockId << ":"
            << e.packetId;
        static const char* const kFormats[] = {"?", "leader", "trailer", "payload"};
        // A format beyond the table prints "?".
        out << " " << (e.format < 4 ? kFormats[e.format] : "?");
        if (e.status != 0)
            out << " status 0x" << std::hex << e.status << std::dec;
        // Refusals print no byte origin; other datagrams say whether their bytes are forged or
        // from which run.
        if (e.origin != Origin::Refusal && e.ForgedBytes())
            out << " forged bytes";
        else if (e.origin != Origin::Refusal)
            out << " bytes of run " << e.run;
        if (e.forgedEvent >= 0)
            out << " (event " << e.forgedEvent << ")";
        if (e.kind == LogKind::Dropped)
            out << ": " << DropReasonName(e.drop);
        break;
    }
    case LogKind::Request:
        out << "REQUEST " << e.blockId << ":" << e.packetId << "-" << e.last;
        break;
    case LogKind::Delivered:
        out << "DELIVERED " << e.blockId << (e.status == 0 ? " complete" : " incomplete");
        break;
    case LogKind::Timeout:
        out << "time-out";
        break;
    case LogKind::StallStart:
        out << "receiver stalls";
        break;
    case LogKind::StallEnd:
        out << "receiver reads again";
        break;
    }
    out << "\n";
}

}  // namespace gvspsim
