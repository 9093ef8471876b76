#include "gx/gvsp/GvspRequestBudget.h"

#include <algorithm>

namespace {

constexpr uint32_t kMsPerToken = 1000 / GvspRequestBudget::kPerSecond;
static_assert(1000 % GvspRequestBudget::kPerSecond == 0, "a whole number of ms per token");

}  // namespace

bool GvspRequestBudget::Take(uint32_t now) {
    if (!started_) {
        started_ = true;
        refilled_ = now;
    }
    // Signed: a clock read before the last refill (another thread's reading) adds nothing.
    const int32_t elapsed = static_cast<int32_t>(now - refilled_);
    if (elapsed >= static_cast<int32_t>(kMsPerToken)) {
        const uint32_t earned = static_cast<uint32_t>(elapsed) / kMsPerToken;
        tokens_ = std::min(kBurst, tokens_ + std::min(earned, kBurst));
        refilled_ = tokens_ == kBurst ? now : refilled_ + earned * kMsPerToken;
    }
    if (tokens_ == 0)
        return false;
    --tokens_;
    return true;
}
