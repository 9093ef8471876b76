// The connection-guard program: a separate executable of the camera suite, installed next to
// the producer, that a control channel with control access starts with the camera's and the
// adapter's address and stops through its standard input. It keeps the camera's connection
// alive while the producer's process is held in a debugger.
//
// The guard is a child of the host application's process. The library reaps it itself,
// waiting only on the guard's own process id, and never changes the host's signal settings.
#pragma once

#include "gx/GxStatus.h"
#include "gx/UniqueFd.h"

#include <netinet/in.h>
#include <string>
#include <sys/types.h>

namespace GxImp {

constexpr const char* kConnectionGuardDefaultRelativePath = "../bin/veldogigeconnectionguard";
constexpr const char* kConnectionGuardInvalidPath = "*invalid path*";
// Written without a terminator; the guard ends when it reads it.
constexpr const char kConnectionGuardStopWord[] = "End!";
constexpr size_t kConnectionGuardStopWordLength = sizeof kConnectionGuardStopWord - 1;
// How long a stop waits for the guard to end before it leaves the reaping to later calls.
constexpr int kConnectionGuardExitWaitMs = 500;

// One per control channel.
struct ConnectionGuardState {
    pid_t processId = 0;  // 0 when no guard runs
    UniqueFd stopPipe;    // write end of the guard's standard input; invalid when none
};

// The guard's path relative to the directory of the file that holds the library. The
// system module may replace it; only a change before the first start counts.
void SetConnectionGuardRelativePath(const std::string& relativePath);
std::string GetConnectionGuardRelativePath();

// The canonical path of the guard program, resolved on the first call and kept for the
// life of the process; kConnectionGuardInvalidPath when it cannot be resolved.
const std::string& ConnectionGuardProgramPath();

// One resolution, uncached: the library file's directory joined with `relativePath`.
std::string ResolveConnectionGuardProgramPath(const std::string& relativePath);

// Starts the guard with the camera's GVCP address and the local address of the control
// channel's socket. A guard program that cannot be found is no error: the channel opens
// unguarded and the state stays empty. A guard still running in `state` is stopped first.
GxStatus StartConnectionGuard(ConnectionGuardState& state, const sockaddr_in* device, const sockaddr_in* local);

// Writes the stop word, closes the pipe, reaps the guard and clears the state. GX_S_FALSE
// when the stop word could not be written (the guard had died).
GxStatus StopConnectionGuard(ConnectionGuardState& state);

// Forgets the guard without stopping it: the pipe is closed unwritten and the state cleared.
// The guard's exit is reaped later.
void DetachConnectionGuard(ConnectionGuardState& state);

// What a control channel's destruction does with a guard that still runs: it stops it as
// StopConnectionGuard does; nobody is left to take a status.
void EndConnectionGuardWithChannel(ConnectionGuardState& state);

// Reaps guards that ended after their stop or detach gave up waiting; never blocks. Every
// start, stop and detach calls it.
void ReapEndedConnectionGuards();

}  // namespace GxImp
