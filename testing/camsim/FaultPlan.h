// Faults the simulated camera injects into its answers. Set from the command line or the
// control socket with the same text commands:
//   drop SHARE            drop this share (0..1) of acknowledges
//   delay SHARE MS        hold back this share of acknowledges by MS milliseconds
//   status CODE|off       answer every register and memory request with CODE, without effect
//   silent on|off         answer nothing at all, discovery included (a lost camera)
//   duplicate on|off      send every acknowledge twice
//   seed N                restart the random choices from N
//   clear                 no faults
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>

namespace camsim {

struct FaultSettings {
    double dropShare = 0.0;
    double delayShare = 0.0;
    std::chrono::milliseconds delay{0};
    std::optional<std::uint16_t> forcedStatus;
    bool silent = false;
    bool duplicate = false;
};

// What happens to the answers of one request.
struct FaultDecision {
    bool silent = false;
    std::optional<std::uint16_t> forcedStatus;
    bool drop = false;
    std::chrono::milliseconds delay{0};
    bool duplicate = false;
};

class FaultPlan {
public:
    explicit FaultPlan(std::uint32_t seed = 1) : random_(seed) {}

    // Applies one text command; on failure returns false and says why in `error`.
    bool Apply(const std::string& command, std::string& error);
    FaultSettings Current() const;
    // `isDiscovery`: discovery answers are never given a forced status.
    FaultDecision Decide(bool isDiscovery);

private:
    mutable std::mutex mutex_;
    FaultSettings settings_;
    std::mt19937 random_;
};

}  // namespace camsim
