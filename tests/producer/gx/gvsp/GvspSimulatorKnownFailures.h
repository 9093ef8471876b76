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
    {20250722, "1", "open: owed frame", "answers to repeats hold off the time-out: a last lost trailer is asked late"},
    {20250735, "1", "open: owed frame", "lost packets, delivered incomplete"},
    {20250737, "4", "open: forgery cost", "frames lost, late or forged beyond one per action [with forger]"},
    {20250738, "4", "open: forgery cost", "frames lost, late or forged beyond one per action [with forger]"},
    {20250803, "3 4", "open: foreign bytes", "a position with two kinds of bytes ended complete [with forger]"},
    {20250879, "3", "open: foreign bytes", "a position with two kinds of bytes ended complete [with forger]"},
    {20250913, "3", "open: foreign bytes", "a position with two kinds of bytes ended complete [with forger]"},
    {20251074, "3 4", "open: foreign bytes", "a position with two kinds of bytes ended complete [with forger]"},
    {20251192, "1", "open: owed frame", "lost to the buffer a leap keeps spare while the consumer holds the rest"},
    {20251259, "2", "open: delivered twice", "a block delivered twice [with forger]"},
    {20251262, "4", "open: forgery cost", "frames lost, late or forged beyond one per action [with forger]"},
    {20251268, "1 4", "open: owed frame", "lost packets, delivered incomplete"},
    {20251269, "4", "open: forgery cost", "frames lost, late or forged beyond one per action [with forger]"},
    {20251273, "3 4", "open: forgery cost", "frames lost, late or forged beyond one per action [with forger]"},
    {20251300, "1", "open: owed frame", "arrived whole, delivered incomplete"},
    {20251318, "1", "open: owed frame", "lost whole, never delivered"},
    {20251545, "4", "open: forgery cost", "frames lost, late or forged beyond one per action [with forger]"},
    {20251551, "2 3", "open: delivered twice", "a block delivered twice [with forger]"},
    {20251608, "3", "open: forgery cost", "frames lost, late or forged beyond one per action [with forger]"},
    {20251823, "1", "open: owed frame", "arrived whole, never delivered"},
    {20251833, "1", "open: owed frame", "lost whole, never delivered"},
    {20251898, "1 4", "open: owed frame", "lost packets, delivered incomplete"},
    {20251983, "3", "open: foreign bytes", "a position with two kinds of bytes ended complete [with forger]"},
    {20252001, "3", "open: foreign bytes", "a position with two kinds of bytes ended complete [with forger]"},
    {20252010, "1", "open: owed frame", "lost packets, delivered incomplete"},
    {20252023, "4", "open: forgery cost", "frames lost, late or forged beyond one per action [with forger]"},
    {20252042, "4", "open: forgery cost", "frames lost, late or forged beyond one per action [with forger]"},
    {20252044, "1", "open: owed frame", "lost whole, never delivered"},
    {20252045, "1", "open: owed frame", "arrived whole, never delivered"},
    {20252115, "4", "open: forgery cost", "frames lost, late or forged beyond one per action [with forger]"},
    {20252127, "1", "open: owed frame", "lost packets of a restarted run's first block, delivered incomplete"},
    {20252134, "1", "open: owed frame", "lost packets, delivered incomplete"},
    {20252138, "3", "open: foreign bytes", "a position with two kinds of bytes ended complete [with forger]"},
    {20252182, "4", "open: forgery cost", "frames lost, late or forged beyond one per action [with forger]"},
    {20252294, "1 5", "open: owed frame", "arrived whole, delivered incomplete"},
    {20252306, "4", "open: forgery cost", "frames lost, late or forged beyond one per action [with forger]"},
    {20252309, "4", "open: forgery cost", "frames lost, late or forged beyond one per action [with forger]"},
    {20252327, "1 5", "open: owed frame", "arrived whole, never delivered"},
    {20252378, "2", "open: delivered twice", "an id the camera never sent delivered twice [with forger]"},
    {20252424, "4", "open: forgery cost", "frames lost, late or forged beyond one per action [with forger]"},
    {20252450, "5", "open: late frame", "a restart hidden in an outage waits a frame interval behind the stream"},
    {20252502, "3", "open: foreign bytes", "a position with two kinds of bytes ended complete [with forger]"},
    {20252590, "1", "open: owed frame", "arrived whole, never delivered"},
};

}  // namespace gvspsim
