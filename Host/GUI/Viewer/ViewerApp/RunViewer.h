// The whole life of the viewer: identity, log file, application object, data and
// presentation layers, look, main window, event loop, and the way down again. Returns the
// event loop's value, or 1 when the camera access or the presentation layer does not come
// up (after one "Critical Error" box, with nothing else set up and no settings written).
//
// Builds its own application object, so no other may exist while it runs.
#pragma once

int runViewer(int& argc, char** argv);
