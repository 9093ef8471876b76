// Control channels that tests open to drive a simulated camera: their answer time-outs and
// retries fit a slow host. Under a sanitizer the simulator runs several times slower, and
// on two busy processors it can stay unscheduled for longer than the default 200 ms and
// two retries, which would declare a sound camera lost and fail a test that is about
// something else. The producer's own defaults are not changed by this; the tests of the
// control channel itself keep them.
#pragma once

#include "gx/ControlChannel.h"

#include <cstdint>

namespace test_support {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
#else
constexpr bool kSanitizedBuild = false;
#endif

// Per try; up to (1 + retries) tries before a transaction fails.
constexpr uint32_t kSlowHostAnswerTimeoutMs = kSanitizedBuild ? 1000 : 500;
constexpr uint32_t kSlowHostRetries = 4;

// Gives `channel` the slow host's time-outs and retries; false when it refused one.
inline bool AllowForASlowHost(Gx::ControlChannel* channel) {
    bool accepted = channel != nullptr;
    for (uint32_t id : {Gx::kPropertyReadRegTimeout, Gx::kPropertyWriteRegTimeout, Gx::kPropertyReadMemTimeout,
                        Gx::kPropertyWriteMemTimeout})
        accepted = accepted && channel->SetProperty(id, &kSlowHostAnswerTimeoutMs, sizeof kSlowHostAnswerTimeoutMs) ==
                                   GX_S_OK;
    for (uint32_t id : {Gx::kPropertyReadRetries, Gx::kPropertyWriteRetries})
        accepted = accepted && channel->SetProperty(id, &kSlowHostRetries, sizeof kSlowHostRetries) == GX_S_OK;
    return accepted;
}

}  // namespace test_support
