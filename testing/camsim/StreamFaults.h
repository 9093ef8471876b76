// Faults the camera injects into its stream, set from the command line or the control
// socket with text commands:
//   stream-loss SHARE            lose this share (0..1) of packets at random
//   stream-burst LENGTH EVERY    lose LENGTH payload packets in a row, from the middle of
//                                every EVERY-th block
//   stream-lose-trailer EVERY    lose the trailer of every EVERY-th block
//   stream-lose-tail LENGTH EVERY
//                                lose the last LENGTH payload packets and the trailer of
//                                every EVERY-th block
//   stream-lose-block EVERY      lose every packet of every EVERY-th block
//   stream-reorder SHARE         send this share of packets after the packet behind them
//   stream-skip-ids COUNT EVERY  after every EVERY-th block the next COUNT block ids are never
//                                sent, as by a camera that drops frames inside: the ids
//                                advance, and resends of them are answered unavailable
//   stream-seed N                restart the random choices from N
//   stream-clear                 no stream faults
// Blocks are counted from 1 since the camera started (or restarted); EVERY 0 switches a
// fault off. Faults touch first transmissions only: resent packets always leave.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace camsim {

struct StreamFaultSettings {
    double lossShare = 0.0;
    std::uint32_t burstLength = 0;
    std::uint32_t burstEvery = 0;
    std::uint32_t lostTrailerEvery = 0;
    std::uint32_t tailLength = 0;
    std::uint32_t tailEvery = 0;
    std::uint32_t lostBlockEvery = 0;
    double reorderShare = 0.0;
    std::uint32_t skippedIds = 0;
    std::uint32_t skipEvery = 0;
};

// The planned losses of one block, by packet id.
struct BlockFaults {
    bool wholeBlock = false;
    bool trailer = false;
    std::uint32_t burstFirst = 0;  // payload packet ids burstFirst..burstLast; none when 0
    std::uint32_t burstLast = 0;
    std::uint32_t tailFirst = 0;  // packet ids tailFirst..trailer; none when 0

    bool Loses(std::uint32_t packetId, std::uint32_t trailerId) const {
        if (wholeBlock) return true;
        if (tailFirst != 0 && packetId >= tailFirst) return true;
        if (packetId == trailerId) return trailer;
        return burstFirst != 0 && packetId >= burstFirst && packetId <= burstLast;
    }
};

class StreamFaults {
public:
    explicit StreamFaults(std::uint32_t seed) : random_(seed) {}

    // nullopt when `words` is no stream fault command; else empty when applied or why not.
    std::optional<std::string> Apply(const std::vector<std::string>& words);
    static bool IsCommand(const std::string& word);

    BlockFaults ForBlock(std::uint64_t blockCount, std::uint32_t payloadPackets) const;
    // The block ids that go unsent after the block `blockCount` (0 for most blocks).
    std::uint32_t IdsSkippedAfter(std::uint64_t blockCount) const;
    bool LoseAtRandom();
    bool ReorderAtRandom();
    const StreamFaultSettings& Settings() const { return settings_; }

private:
    StreamFaultSettings settings_;
    std::mt19937 random_;
    std::uniform_real_distribution<double> uniform_{0.0, 1.0};
};

}  // namespace camsim
