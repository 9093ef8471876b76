// One scenario, made from its seed alone: the camera's configuration and habits, the link,
// the receiver and the consumer, the forged events, and the camera's schedule of blocks that
// follows from them. Two runs of a scenario, with and without its forger, meet the same camera.
#pragma once

#include "BlockContent.h"
#include "BlockIds.h"
#include "SimTime.h"

#include <cstdint>
#include <ostream>
#include <vector>

namespace gvspsim {

// From the camera's wire to the host's socket.
constexpr Micros kWireDelay = 20;
// When the camera's first frame slot begins.
constexpr Micros kFirstSlot = kMillisecond;

struct Window {
    Micros start;
    Micros length;
    bool Holds(Micros t) const { return t >= start && t < start + length; }
};

enum class ScenarioKind : uint8_t {
    Plain,   // an honest camera on a perfect link: no habit at all
    Habits,  // an honest camera with some habits
    Forged,  // habits, and a forger; run twice, with and without it
};

const char* KindName(ScenarioKind kind);

// Ways a scenario may go beyond what the kinds above give, each counted on its own in a
// campaign's tally. A scenario may have several.
enum class Trait : uint8_t {
    ConsumerHolds,    // the consumer keeps finished buffers a while, or all of them
    LateAnswers,      // the camera answers 20 to 150 ms after a request
    PacedCamera,      // first sendings spread over most of the frame interval
    ForgerBesideBreaks,  // a forger beside restarts, outages or pauses
    LateReceiver,     // the receive thread reads datagrams 1 to 60 ms after they came
};
constexpr uint8_t kTraitCount = 5;

const char* TraitName(Trait trait);

struct CameraSetup {
    uint32_t framesPerSecond = 0;
    bool extendedIds = false;
    uint64_t firstBlockId = 1;
    uint32_t historyBlocks = 0;  // the blocks it can still send again
    Micros answerLatency = 0;
    uint16_t resendStatus = 0;
    Micros linkTime = 0;  // between two packets on the wire
    // Between two first sendings of a block: the link time, or more for a camera that paces
    // its packets over most of its frame interval.
    Micros sendingSpacing = 0;
    FrameGeometry geometry;

    Micros Period() const { return kSecond / framesPerSecond; }
};

struct ReceiverSetup {
    uint32_t socketCapacity = 0;  // datagrams
    Micros wakeLatency = 0;       // from a datagram to the receive thread reading it
    // A receive thread that runs late: it reads a datagram this long after it came, at most
    // (0: never late), and then the whole backlog in a row.
    Micros longestLateness = 0;
};

// The consumer: how long it keeps the buffers the library finished before it queues them
// again. One that keeps them long, or all of them for a while, leaves the library short.
struct ConsumerSetup {
    Micros holdEach = 0;        // every finished buffer, before it is queued again
    double holdLongChance = 0;  // that one is kept `holdLong` instead
    Micros holdLong = 0;
    std::vector<Window> holdsAll;  // nothing is queued again within these
};

enum class FrameLossKind : uint8_t { Whole, Tail, Leader, Trailer };

struct FrameLoss {
    uint32_t frame;  // slot in the camera's schedule
    FrameLossKind kind;
    uint32_t tailPayloads;  // payload packets lost before the trailer, for Tail
};

struct PacketBurst {
    uint64_t firstPacket;  // in the order of the camera's first sendings
    uint32_t count;
};

struct Skip {
    uint32_t frame;  // the id jumps before this slot
    uint32_t jump;
};

enum class RestartKind : uint8_t { AtBoundary, MidFrame, AfterOneFrame };

struct Restart {
    uint32_t frame;  // the slot before which (MidFrame: inside which) the camera begins again
    RestartKind kind;
    uint32_t packetsSent;  // MidFrame: the packets of the cut block sent
};

struct Pause {
    uint32_t frame;  // nothing is sent before this slot for `length`
    Micros length;
};


struct Habits {
    double loss = 0;  // of first sendings
    std::vector<PacketBurst> bursts;
    std::vector<FrameLoss> frameLosses;
    double answerLoss = 0;
    std::vector<Skip> skips;
    std::vector<Restart> restarts;
    std::vector<Pause> pauses;
    std::vector<Window> outages;  // the link drops everything
    std::vector<Window> stalls;   // the receive thread reads nothing
    double reorder = 0;           // a first sending overtaken by the next packet

    bool Any() const;
};

enum class ForgeKind : uint8_t {
    AheadNear,        // 1-3 datagrams of a block 2..5 ahead of the camera's latest
    AheadFar,         // the same 6..1,000,000 ahead
    WholeBlockAhead,  // whole blocks ahead, possibly every ms for a while
    AcrossBoundary,   // the trailer of a block ahead and the next one's leader, or both whole
    Behind,           // packets of blocks 2..40 behind
    Replay,           // the camera's own datagrams of at least 0.5 s before, as they came
    RestartLeader,    // leaders of block 1
    AfterTrailer,     // packets of the next block right after the camera's trailer
    Answers,          // wrong answers to the host's next requests, before the camera's
};

enum class ForgeShape : uint8_t {
    Payloads,
    Leader,
    Trailer,
    LeaderAndTrailer,
    Pair,
    ShortRun,
    WholeBlock,
    TrailerThenLeader,
    TwoWholeBlocks,
};

struct ForgedEvent {
    Micros time = 0;
    ForgeKind kind = ForgeKind::AheadNear;
    ForgeShape shape = ForgeShape::Payloads;
    uint64_t offset = 0;  // blocks ahead of or behind the camera's latest
    uint32_t copies = 1;
    std::vector<uint32_t> packetIds;  // chosen payload or run start packets
    Micros repeatEvery = 0;           // 0: once
    Micros repeatFor = 0;
    Micros replayAge = 0;
    Micros replaySpan = 0;
    uint32_t requests = 0;  // Answers: how many of the host's requests are answered
    Micros spacing = 0;     // between its datagrams
};

// A block of the camera's schedule.
struct ScheduledBlock {
    uint32_t run = 0;  // 1 for the camera's first run; each restart begins the next
    uint64_t seq = 0;  // its place in the run, skipped ids counted
    uint64_t id = 0;
    uint32_t frame = 0;  // the slot it was sent in
    Micros start = 0;    // when its leader left the camera
    uint32_t packetsSent = 0;  // fewer than the block's packets when a restart cut it
    uint64_t firstPacket = 0;  // its first packet in the order of all first sendings
    // When the camera forgets it: a restart, or the start of the block `historyBlocks` later.
    Micros historyEnd = 0;
};

struct Scenario {
    uint64_t seed = 0;
    ScenarioKind kind = ScenarioKind::Plain;
    uint32_t clockStartMs = 0;
    Micros streamLength = 0;  // the span of frame slots, pauses not counted
    Micros settle = 0;        // after the camera's last block, until the end
    CameraSetup camera;
    ReceiverSetup receiver;
    ConsumerSetup consumer;
    uint8_t traits = 0;  // bits of Trait
    Habits habits;
    std::vector<ForgedEvent> forgery;

    // Made from the above.
    std::vector<ScheduledBlock> blocks;
    std::vector<Micros> runStarts;  // index run - 1: when the camera began that run
    Micros end = 0;

    BlockIds Ids() const { return BlockIds(camera.extendedIds); }
    bool Has(Trait trait) const { return (traits >> static_cast<uint8_t>(trait)) & 1; }
    void Add(Trait trait) { traits = static_cast<uint8_t>(traits | 1u << static_cast<uint8_t>(trait)); }
    uint32_t Slots() const { return static_cast<uint32_t>((streamLength + camera.Period() - 1) / camera.Period()); }
    Micros PacketDeparture(const ScheduledBlock& block, uint32_t packetId) const {
        return block.start + camera.sendingSpacing * packetId;
    }
    // The camera's run at time t and the newest of its blocks begun by then (-1: none).
    uint32_t RunAt(Micros t) const;
    int64_t LatestBlockAt(Micros t) const;
};

Scenario GenerateScenario(uint64_t seed);
// Used by the generator, and by tests that set a scenario up by hand.
void BuildSchedule(Scenario& scenario);
void PrintScenario(const Scenario& scenario, std::ostream& out);

}  // namespace gvspsim
