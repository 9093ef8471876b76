// Which of the camera's blocks the library owes the consumer, whole: those whose packets
// all reached it within the frame retention, and those with lost packets that the camera
// could still send again, had the library asked when it could. The library could ask once it
// could know of the loss (the packets after it, the packet time-out, or for a run it could
// not yet know to be the camera's, once the camera's stream where the stream stood was
// overdue); the camera must still hold the block when that request reaches it, and its
// answer come within the retention. Each run of lost packets is judged so on its own: the
// camera's answer for one shows it held the block for the runs the library knew of by then,
// not for one it learned of later. A lost answer is asked for again after the packet
// time-out, as often as the library repeats a request: the block stays owed while such a
// repeat could reach the camera in time. A block the camera sends over longer than the
// retention, which it could have given whole but for the retention, is owed all the same under
// a kind of its own: a limit of the library's default retention. Each block the library is not
// held to carries the reason why.
#pragma once

#include "RunRecord.h"
#include "Scenario.h"

#include <vector>

namespace gvspsim {

enum class Owed {
    No,
    Arrived,                // all its packets arrived within the retention
    Kept,                   // lost packets the camera kept
    KeptAtRunStart,         // the same, of the first block received of a restarted run
    KeptWhole,              // lost whole, and kept
    KeptWholeAfterSilence,  // the same, found after a silence longer than the retention
    // The camera sent its last packet longer than the frame retention after the first of the
    // block that reached the library: a paced camera's frame no buffer waits for, a limit of
    // the library's default retention that the rules show rather than excuse.
    SentBeyondRetention,
};

// Why a block is not owed: what the library could not have had.
enum class Excuse {
    None,
    CutByRestart,      // the camera never sent it whole
    GapNotAskedFor,    // lost whole, and no block of its run around it came within the blocks a gap asks for
    ForgottenBeforeAsked,  // the camera forgot it before the library's first request could reach it
    AnswerAfterRetention,  // no answer to the first request could come within the retention
    RestartUnseen,     // the first block of a restart whose leader and first payload packet were lost
    AnswersLostTooOften,   // its answers were lost as often as the library repeats a request
    ForgottenBeforeRepeat,  // after a lost answer, the camera forgot it before a repeat could reach it
    RepeatAfterRetention,  // after a lost answer, no repeat could be answered within the retention
};

struct OwedBlock {
    Owed owed = Owed::No;
    Excuse excuse = Excuse::None;
};

const char* OwedReason(Owed owed);
// Short, for counting alike violations together.
const char* OwedKind(Owed owed);
const char* ExcuseName(Excuse excuse);

// One per block of the scenario's schedule.
std::vector<OwedBlock> FindOwedBlocks(const Scenario& scenario, const RunRecord& record);

}  // namespace gvspsim
