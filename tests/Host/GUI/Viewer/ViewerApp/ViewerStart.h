// The viewer's start-up and shut-down in a test, in main's order (runViewer's, which makes
// an application object of its own; the test's exists already): surface format, identity,
// empty settings, log file, data and presentation layers, look, and the shown main window.
#pragma once

#include "MainWindow.h"

#include <functional>
#include <memory>

namespace viewer_test {

// Starts the viewer into `window`. Each start is a first start: a case run before it in
// this process has left the window layout and the dialogs' choices in the settings file.
// `beforeWindow` runs once the layers are up, before the window is made.
void startViewerLikeMain(std::unique_ptr<MainWindow>& window, const std::function<void()>& beforeWindow = {});

// Closes the window as the user does and takes the layers down; nothing without a window.
void stopViewer(std::unique_ptr<MainWindow>& window);

}  // namespace viewer_test
