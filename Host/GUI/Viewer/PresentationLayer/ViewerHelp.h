// Where the Help and Tools menus lead: the maker's web pages, the connected camera's own web
// server, the documents installed beside the program and the IP configuration program. The
// main window decides from the paths which entries exist. None of these reports a failure:
// a page that does not open or a program that does not start leaves the viewer as it was.
// GUI thread only.
#pragma once

#include <QString>

class QWidget;

namespace ViewerHelp {

// Installed beside the program (the programmer's guide under /usr/share/doc/veldo wins when
// it is there); each path is absolute, computed on first use and kept for the process.
QString samplesFolder();
QString addrtoolPath();
QString programmersGuidePath();
QString releaseNotesPath();

void showAbout(QWidget* parent);
void openViewerHelp();
void openCameraDocumentation();
void openSoftwareDownloads();
void openFirmwareDownloads();
// The current camera's web server (port 8080 at its address text, "N/A" without a camera),
// and the diagnostic archive it makes on request: the window stays blocked for the five
// seconds the camera takes to pack it.
void openCameraFirmwareUpdate();
void openDiagnosticArchive();
void showSamples();
void showReleaseNotes();
void showProgrammersGuide();
void startAddrtool();

}  // namespace ViewerHelp
