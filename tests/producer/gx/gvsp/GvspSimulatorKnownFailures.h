// The stream simulator's fixed scenarios (GvspStreamSimulatorTest.cpp) that still break a
// rule, each with how far it breaks each rule (as the campaign counts it: one a frame, a
// forger's cost in frames beyond its allowance) and the limit it falls under, one of
// kLimits. Any other failing scenario, a listed one that breaks another rule, or one that
// breaks a listed rule further fails the test; one that keeps the rules now, or breaks one
// less far, is reported, to be taken off or lowered.
//
// To set the list anew against the library as it stands, run the test with
// GVSP_SIM_LIST_FAILING=1: it prints every failing seed in this form; listed seeds keep their
// limit, a new one gets the limit its first violation names or one named after its first
// broken rule, to be looked at and named.
#pragma once

#include <cstdint>

namespace gvspsim {

// What the library cannot do, by the name the list gives it, and why.
struct Limit {
    const char* name;
    const char* why;
};

inline constexpr Limit kLimits[] = {
    {"budget", "a receive thread that reads late past a small socket at a high frame rate loses more than the fixed "
               "rate of packets every request draws on covers"},
    {"ids skipped after a loss", "the camera skipped ids right after frames lost whole: the blocks it can have sent "
                                 "in the time are asked for at the jump's end, where it skipped them"},
    {"pause before the interval", "the camera paused before its frame interval was known: its restart waited a "
                                  "paused interval, and then an outage took its answers"},
    {"restart in an outage", "a restart hidden in an outage waits a frame interval behind the stream before it is "
                             "taken"},
    {"frame retention", "a camera that spreads a frame's packets over longer than the frame retention (300 ms by "
                        "default) has every such frame delivered incomplete: a buffer waits no longer for its "
                        "packets"},
    {"forged while away", "forged packets came while the camera's frames were lost, its ids jumped, it paused or "
                          "began again, or its receiver stalled: they stood where its own jump would and were taken "
                          "as its stream"},
    {"flood fills the socket", "a forged flood of whole blocks every millisecond filled a small socket that a receive "
                               "thread reading late drains late: the camera's packets found no room"},
    {"forged first", "forged packets, answers or a forged restart took ids or positions of the camera's frames "
                     "before the camera's own: delivered as soon as whole, they cost more than a frame, or the "
                     "camera's frame came out again after the forged one"},
};

struct KnownFailure {
    uint64_t seed;
    const char* rules;  // each rule it breaks with how far at most: "1:60 4:2"
    const char* limit;  // a name in kLimits
};

inline constexpr KnownFailure kKnownFailures[] = {
    {20250695, "1:4", "frame retention"},
    {20250737, "4:1", "forged first"},
    {20250738, "4:1", "forged while away"},
    {20250763, "4:18", "forged while away"},
    {20250780, "1:2", "frame retention"},
    {20250803, "4:2", "forged while away"},
    {20250903, "1:6", "frame retention"},
    {20251154, "2:3 3:3 4:14", "forged first"},
    {20251194, "4:2", "forged while away"},
    {20251242, "1:7", "frame retention"},
    {20251259, "2:2", "forged first"},
    {20251262, "4:2", "forged while away"},
    {20251268, "1:92 4:75", "budget"},
    {20251269, "4:19", "forged while away"},
    {20251273, "4:7", "forged while away"},
    {20251395, "1:4", "frame retention"},
    {20251545, "4:10", "flood fills the socket"},
    {20251551, "2:1", "forged first"},
    {20251733, "1:5", "frame retention"},
    {20251764, "4:3", "forged while away"},
    {20251823, "1:52", "budget"},
    {20251833, "1:1", "ids skipped after a loss"},
    {20251858, "4:3", "forged first"},
    {20251898, "1:56", "budget"},
    {20251952, "1:3", "frame retention"},
    {20251983, "3:1", "forged while away"},
    {20251996, "2:1", "forged while away"},
    {20252010, "1:5", "frame retention"},
    {20252023, "4:4", "forged first"},
    {20252042, "4:1", "forged while away"},
    {20252115, "4:17", "flood fills the socket"},
    {20252127, "1:1", "pause before the interval"},
    {20252182, "4:1", "forged while away"},
    {20252306, "4:2", "forged first"},
    {20252322, "1:4", "frame retention"},
    {20252378, "2:1", "forged while away"},
    {20252424, "4:32", "forged while away"},
    {20252449, "3:2 4:1", "forged while away"},
    {20252450, "5:1", "restart in an outage"},
    {20252585, "1:5", "frame retention"},
};

}  // namespace gvspsim
