// Starting an external program that the viewer does not track.
#pragma once

#include <QString>

// Runs the executable file at `path` (also a relative path: that very file, never one
// found on PATH) as a new process with the path as its only argument, in the viewer's
// environment and working directory. The process is not the viewer's child, so the viewer
// neither waits for it nor leaves a zombie behind. True when the new process was created,
// also when it then could not run the program (it ends with status 127 and the reason is
// logged as a warning); false for a missing file or when no process could be created.
bool startProgram(const QString& path);
