// What the judge holds the library to, in the simulator's own figures rather than the
// library's constants: its default parameters, which the simulation keeps, and the rules by
// which it asks for lost packets and follows the camera's stream.
#pragma once

#include "SimTime.h"

#include <cstdint>

namespace gvspsim {

constexpr Micros kFrameRetention = 300 * kMillisecond;
constexpr Micros kPacketTimeout = 40 * kMillisecond;
// How often the library asks for a range in all: within a block, and for a gap across blocks
// (the rest of a block whose end was lost with the next one's beginning, a block lost whole,
// what a run the stream moved to lacks).
constexpr uint32_t kTriesInBlock = 10;
constexpr uint32_t kTriesAcrossBlocks = 3;
// The whole blocks before the next one received that a gap asks for again: a camera keeps
// only its last frames.
constexpr uint64_t kLostBlocksAskedFor = 8;
// The camera's stream where the stream stands is overdue after its frame interval and a half,
// within these; before any interval shows, after the packet time-out. Only then is a run that
// came elsewhere taken as the camera's.
constexpr Micros kShortestOverdueWait = 5 * kMillisecond;
constexpr Micros kLongestOverdueWait = 2 * kSecond;
// The library counts whole milliseconds, and a span is past once the next one has begun.
constexpr Micros kClockSteps = 2 * kMillisecond;

}  // namespace gvspsim
