// The log window that log calls reach: one per process, set and cleared by the window on
// the GUI thread while any thread may be logging.
#pragma once

class LogWindow;

namespace VeldoViewer {

void registerLogWindow(LogWindow* window);
// Returns only when no log call can post to `window` any more.
void unregisterLogWindow(LogWindow* window);

}  // namespace VeldoViewer
