/*
 * Parses the stream fault commands into StreamFaultSettings and applies them. ForBlock and
 * IdsSkippedAfter turn periodic settings into decisions for one block from its count, while
 * LoseAtRandom and ReorderAtRandom draw from a seeded generator per packet. A command only
 * replaces the settings once every argument is valid, so a bad command leaves all faults as they
 * were.
 */
#include "StreamFaults.h"

#include <algorithm>

namespace camsim {
namespace {

// Base 0 takes hex ("0x10") and octal ("010"); values over 32 bits and a leading '-', which stoull
// would wrap, are refused.
bool ParseCount(const std::string& text, std::uint32_t& value) {
    try {
        std::size_t used = 0;
        if (text.empty() || text[0] == '-') return false;
        const unsigned long long number = std::stoull(text, &used, 0);
        if (used != text.size() || number > 0xFFFFFFFF) return false;
        value = static_cast<std::uint32_t>(number);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A share is a probability from 0 to 1 inclusive; NaN fails the range test because it compares
// false.
bool ParseShare(const std::string& text, double& value) {
    try {
        std::size_t used = 0;
        const double number = std::stod(text, &used);
        if (used != text.size() || !(number >= 0.0 && number <= 1.0)) return false;
        value = number;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool StreamFaults::IsCommand(const std::string& word) {
    static const char* const kCommands[] = {"stream-loss", "stream-burst", "stream-lose-trailer", "stream-lose-tail",
                                            "stream-lose-block",
                                            "stream-reorder", "stream-skip-ids", "stream-seed", "stream-clear"};
    return std::find(std::begin(kCommands), std::end(kCommands), word) != std::end(kCommands);
}

std::optional<std::string> StreamFaults::Apply(const std::vector<std::string>& words) {
    if (words.empty() || !IsCommand(words[0])) return std::nullopt;
    const std::string& command = words[0];
    // Changes go to a copy: e.g. "stream-burst 4 x" parses the length into next before the count
    // fails, and settings_ stays untouched.
    StreamFaultSettings next = settings_;
    bool valid = false;
    if (command == "stream-loss") {
        valid = words.size() == 2 && ParseShare(words[1], next.lossShare);
    } else if (command == "stream-reorder") {
        valid = words.size() == 2 && ParseShare(words[1], next.reorderShare);
    } else if (command == "stream-burst") {
        valid = words.size() == 3 && ParseCount(words[1], next.burstLength) && ParseCount(words[2], next.burstEvery);
    } else if (command == "stream-lose-trailer") {
        valid = words.size() == 2 && ParseCount(words[1], next.lostTrailerEvery);
    } else if (command == "stream-lose-tail") {
        valid = words.size() == 3 && ParseCount(words[1], next.tailLength) && ParseCount(words[2], next.tailEvery);
    } else if (command == "stream-lose-block") {
        valid = words.size() == 2 && ParseCount(words[1], next.lostBlockEvery);
    } else if (command == "stream-skip-ids") {
        valid = words.size() == 3 && ParseCount(words[1], next.skippedIds) && ParseCount(words[2], next.skipEvery);
    } else if (command == "stream-seed") {
        std::uint32_t seed = 0;
        // The seed does not touch settings_: the same settings with the same seed draw the same
        // losses and reorders again.
        if (words.size() != 2 || !ParseCount(words[1], seed)) return "usage: stream-seed N";
        random_.seed(seed);
        return std::string();
    } else if (command == "stream-clear") {
        // Clears every setting but leaves the generator where it is; the usage text comes back if
        // arguments follow.
        next = StreamFaultSettings{};
        valid = words.size() == 1;
    }
    if (!valid) {
        return "usage: stream-loss SHARE | stream-reorder SHARE | stream-burst LENGTH EVERY | "
               "stream-lose-trailer EVERY | stream-lose-tail LENGTH EVERY | stream-lose-block EVERY | "
               "stream-skip-ids COUNT EVERY | stream-seed N | stream-clear";
    }
    settings_ = next;
    return std::string();
}

BlockFaults StreamFaults::ForBlock(std::uint64_t blockCount, std::uint32_t payloadPackets) const {
    BlockFaults faults;
    // A period of 0 is off; otherwise blocks whose count is a multiple of it are hit, e.g. period
    // 3 hits blocks 3, 6, 9.
    auto every = [blockCount](std::uint32_t period) { return period != 0 && blockCount % period == 0; };
    faults.wholeBlock = every(settings_.lostBlockEvery);
    faults.trailer = every(settings_.lostTrailerEvery);
    if (every(settings_.burstEvery) && settings_.burstLength != 0 && payloadPackets != 0) {
        // A burst longer than the payload covers all of it.
        const std::uint32_t length = std::min(settings_.burstLength, payloadPackets);
        // The burst sits in the middle of the payload: 10 payload packets with length 4 give
        // packets 4 to 7.
        faults.burstFirst = 1 + (payloadPackets - length) / 2;
        faults.burstLast = faults.burstFirst + length - 1;
    }
    // The leader always leaves: the host knows the block began and lacks its end.
    if (every(settings_.tailEvery)) {
        // The tail counts back from the last payload packet: 10 packets with tail length 3 give
        // tailFirst 8; a longer tail starts at packet 1.
        faults.tailFirst = payloadPackets + 1 - std::min(settings_.tailLength, payloadPackets);
    }
    return faults;
}

std::uint32_t StreamFaults::IdsSkippedAfter(std::uint64_t blockCount) const {
    // Decided after the block with that count was numbered, so the skipped ids come before the
    // next block.
    const bool skips = settings_.skipEvery != 0 && blockCount % settings_.skipEvery == 0;
    return skips ? settings_.skippedIds : 0;
}

// With a share of 0 no number is drawn, so the generator's sequence is left for the faults that
// are on.
bool StreamFaults::LoseAtRandom() { return settings_.lossShare > 0.0 && uniform_(random_) < settings_.lossShare; }

bool StreamFaults::ReorderAtRandom() {
    return settings_.reorderShare > 0.0 && uniform_(random_) < settings_.reorderShare;
}

}  // namespace camsim
