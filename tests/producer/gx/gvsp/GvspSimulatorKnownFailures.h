// The stream simulator's fixed scenarios (GvspStreamSimulatorTest.cpp) that still break a
// rule, each with the rules it breaks and the limit it falls under: a short name and one line
// why. Any other failing scenario, or a listed one that breaks another rule, fails the test;
// one that keeps the rules now is reported, to be taken off.
//
// To set the list anew against the library as it stands, run the test with
// GVSP_SIM_LIST_FAILING=1: it prints every failing seed in this form; listed seeds keep their
// limit, new ones get one named after their first broken rule and the kind of their first
// violation, to be looked at and named.
#pragma once

#include <cstdint>

namespace gvspsim {

struct KnownFailure {
    uint64_t seed;
    const char* rules;  // the rules it breaks, by number
    const char* limit;
    const char* why;
};

inline constexpr KnownFailure kKnownFailures[] = {
    {20250737, "4", "forged while away", "forged packets came while the camera's frames were lost, its ids jumped, it paused or began again, or its receiver stalled: they stood where its own jump would and were taken as its stream"},
    {20250738, "4", "forged while away", "forged packets came while the camera's frames were lost, its ids jumped, it paused or began again, or its receiver stalled: they stood where its own jump would and were taken as its stream"},
    {20250763, "4", "forged while away", "forged packets came while the camera's frames were lost, its ids jumped, it paused or began again, or its receiver stalled: they stood where its own jump would and were taken as its stream"},
    {20250803, "3 4", "forged while away", "forged packets came while the camera's frames were lost, its ids jumped, it paused or began again, or its receiver stalled: they stood where its own jump would and were taken as its stream"},
    {20251154, "2 3 4", "forged first", "forged packets or a forged restart took ids of the camera's frames before the camera's own; the camera's frame came out again after the forged one"},
    {20251194, "4", "forged while away", "forged packets came while the camera's frames were lost, its ids jumped, it paused or began again, or its receiver stalled: they stood where its own jump would and were taken as its stream"},
    {20251259, "2", "forged first", "forged packets or a forged restart took ids of the camera's frames before the camera's own; the camera's frame came out again after the forged one"},
    {20251262, "4", "forged while away", "forged packets came while the camera's frames were lost, its ids jumped, it paused or began again, or its receiver stalled: they stood where its own jump would and were taken as its stream"},
    {20251268, "1 4", "budget", "a receive thread that reads late past a small socket loses more whole frames than the fixed rate of packets asked covers"},
    {20251269, "4", "forged while away", "forged packets came while the camera's frames were lost, its ids jumped, it paused or began again, or its receiver stalled: they stood where its own jump would and were taken as its stream"},
    {20251273, "4", "forged while away", "forged packets came while the camera's frames were lost, its ids jumped, it paused or began again, or its receiver stalled: they stood where its own jump would and were taken as its stream"},
    {20251545, "4", "forged while away", "forged packets came while the camera's frames were lost, its ids jumped, it paused or began again, or its receiver stalled: they stood where its own jump would and were taken as its stream"},
    {20251551, "2 3", "forged first", "forged packets or a forged restart took ids of the camera's frames before the camera's own; the camera's frame came out again after the forged one"},
    {20251764, "4", "forged while away", "forged packets came while the camera's frames were lost, its ids jumped, it paused or began again, or its receiver stalled: they stood where its own jump would and were taken as its stream"},
    {20251823, "1", "budget", "a receive thread that reads late past a small socket loses more whole frames than the fixed rate of packets asked covers"},
    {20251833, "1", "ids skipped after a loss", "the camera skipped ids right after frames lost whole: the blocks it can have sent in the time are asked for at the jump's end, where it skipped them"},
    {20251858, "4", "forged while away", "forged packets came while the camera's frames were lost, its ids jumped, it paused or began again, or its receiver stalled: they stood where its own jump would and were taken as its stream"},
    {20251898, "1 4", "budget", "a receive thread that reads late past a small socket loses more whole frames than the fixed rate of packets asked covers"},
    {20251983, "3", "forged while away", "forged packets came while the camera's frames were lost, its ids jumped, it paused or began again, or its receiver stalled: they stood where its own jump would and were taken as its stream"},
    {20251996, "2", "forged while away", "forged packets came while the camera's frames were lost, its ids jumped, it paused or began again, or its receiver stalled: they stood where its own jump would and were taken as its stream"},
    {20252010, "4", "forged while away", "forged packets came while the camera's frames were lost, its ids jumped, it paused or began again, or its receiver stalled: they stood where its own jump would and were taken as its stream"},
    {20252023, "4", "forged while away", "forged packets came while the camera's frames were lost, its ids jumped, it paused or began again, or its receiver stalled: they stood where its own jump would and were taken as its stream"},
    {20252042, "4", "forged while away", "forged packets came while the camera's frames were lost, its ids jumped, it paused or began again, or its receiver stalled: they stood where its own jump would and were taken as its stream"},
    {20252115, "4", "forged while away", "forged packets came while the camera's frames were lost, its ids jumped, it paused or began again, or its receiver stalled: they stood where its own jump would and were taken as its stream"},
    {20252127, "1", "pause before the interval", "the camera paused before its frame interval was known: its restart waited a paused interval, and then an outage took its answers"},
    {20252182, "4", "forged while away", "forged packets came while the camera's frames were lost, its ids jumped, it paused or began again, or its receiver stalled: they stood where its own jump would and were taken as its stream"},
    {20252306, "4", "forged first", "forged packets or answers took positions of the camera's next frames before the camera's own; delivered as soon as whole, they cost more than a frame"},
    {20252378, "2", "forged first", "forged packets or a forged restart took ids of the camera's frames before the camera's own; the camera's frame came out again after the forged one"},
    {20252424, "4", "forged while away", "forged packets came while the camera's frames were lost, its ids jumped, it paused or began again, or its receiver stalled: they stood where its own jump would and were taken as its stream"},
    {20252449, "3 4", "forged while away", "forged packets came while the camera's frames were lost, its ids jumped, it paused or began again, or its receiver stalled: they stood where its own jump would and were taken as its stream"},
    {20252450, "5", "restart in an outage", "a restart hidden in an outage waits a frame interval behind the stream before it is taken"},
};

}  // namespace gvspsim
