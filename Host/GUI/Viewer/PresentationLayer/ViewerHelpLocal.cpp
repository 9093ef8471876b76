#include "ViewerHelp.h"

#include "ProgramStart.h"

#include <QDesktopServices>
#include <QUrl>

namespace ViewerHelp {

// The desktop picks the application for the folder, the HTML page or the text file.
void showSamples() { QDesktopServices::openUrl(QUrl::fromLocalFile(samplesFolder())); }

void showReleaseNotes() { QDesktopServices::openUrl(QUrl::fromLocalFile(releaseNotesPath())); }

void showProgrammersGuide() { QDesktopServices::openUrl(QUrl::fromLocalFile(programmersGuidePath())); }

// The tool runs on its own; whether it started is not the viewer's concern.
void startAddrtool() { startProgram(addrtoolPath()); }

}  // namespace ViewerHelp
