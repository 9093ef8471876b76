// The presentation layer as a module: its compiled-in icons (":/presentationlayer/Resources/")
// and the main window, remembered so that objects made without a parent (the save dialog of
// the data serializer) can still be placed over it. GUI thread only.
//
// The icons resolve from init until cleanUp; the main window is known from the start of its
// constructor (setMainWindow) until cleanUp.
#pragma once

class QMainWindow;

namespace PresentationLayer {

// Registers the icons; always true.
bool init();
// Unregisters the icons and forgets the main window.
void cleanUp();

void setMainWindow(QMainWindow* window);
// Null before the main window's constructor and after cleanUp.
QMainWindow* mainWindow();

}  // namespace PresentationLayer
