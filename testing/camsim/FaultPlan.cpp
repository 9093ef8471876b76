/*
 * Keeps the fault settings behind one mutex. Apply changes them from text commands, Current copies
 * them out, and Decide turns them into what happens to one request's answers. Decide draws from a
 * Mersenne Twister that only the constructor and the seed command set, so a clear keeps its place
 * in the sequence.
 */
#include "FaultPlan.h"

#include <sstream>

namespace camsim {
namespace {

bool ParseShare(const std::string& text, double& share) {
    try {
        std::size_t used = 0;
        share = std::stod(text, &used);
        // Trailing text and any value outside 0..1 are rejected; a NaN fails both comparisons, so
        // it is rejected as well.
        return used == text.size() && share >= 0.0 && share <= 1.0;
    } catch (const std::exception&) {
        return false;
    }
}

bool ParseUnsigned(const std::string& text, std::uint64_t limit, std::uint64_t& value) {
    try {
        std::size_t used = 0;
        // Base 0 takes decimal, 0x hex and leading-zero octal, so "010" means 8. An empty text
        // throws and lands in the catch.
        value = std::stoull(text, &used, 0);
        // The minus check is needed because stoull accepts "-1" by wrapping it; that value fails
        // the limit anyway, but "-0" would pass it.
        return used == text.size() && value <= limit && text[0] != '-';
    } catch (const std::exception&) {
        return false;
    }
}

bool ParseSwitch(const std::string& text, bool& on) {
    if (text == "on") on = true;
    else if (text == "off") on = false;
    else return false;
    return true;
}

}  // namespace

bool FaultPlan::Apply(const std::string& command, std::string& error) {
    std::istringstream words(command);
    std::string verb, first, second, extra;
    // At most four words are read. Each command requires every word after its own to be empty, so
    // any extra word makes the command malformed.
    words >> verb >> first >> second >> extra;
    std::lock_guard<std::mutex> lock(mutex_);
    std::uint64_t number = 0;
    bool on = false;
    if (verb == "clear" && first.empty()) {
        settings_ = FaultSettings{};
    } else if (verb == "drop" && second.empty() && ParseShare(first, settings_.dropShare)) {
    } else if (verb == "delay" && extra.empty() && ParseShare(first, settings_.delayShare) &&
               ParseUnsigned(second, 60000, number)) {
        settings_.delay = std::chrono::milliseconds(number);
    } else if (verb == "status" && second.empty() && first == "off") {
        settings_.forcedStatus.reset();
    } else if (verb == "status" && second.empty() && ParseUnsigned(first, 0xFFFF, number)) {
        settings_.forcedStatus = static_cast<std::uint16_t>(number);
    } else if (verb == "silent" && second.empty() && ParseSwitch(first, on)) {
        settings_.silent = on;
    } else if (verb == "duplicate" && second.empty() && ParseSwitch(first, on)) {
        settings_.duplicate = on;
    } else if (verb == "seed" && second.empty() && ParseUnsigned(first, 0xFFFFFFFF, number)) {
        random_.seed(static_cast<std::uint32_t>(number));
    } else {
        error = "unknown or malformed fault command: \"" + command + "\"";
        return false;
    }
    return true;
}

FaultSettings FaultPlan::Current() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

FaultDecision FaultPlan::Decide(bool isDiscovery) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    FaultDecision decision;
    decision.silent = settings_.silent;
    if (!isDiscovery) decision.forcedStatus = settings_.forcedStatus;
    // A share of 1 must hit every time and 0 never, whatever the random numbers.
    decision.drop = settings_.dropShare > 0.0 && chance(random_) < settings_.dropShare;
    if (settings_.delayShare > 0.0 && chance(random_) < settings_.delayShare) decision.delay = settings_.delay;
    decision.duplicate = settings_.duplicate;
    return decision;
}

}  // namespace camsim
