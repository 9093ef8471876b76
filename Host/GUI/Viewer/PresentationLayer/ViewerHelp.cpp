#include "ViewerHelp.h"

// Placeholder bodies until the launchers are written.
namespace ViewerHelp {

QString samplesFolder() { return {}; }
QString addrtoolPath() { return {}; }
QString programmersGuidePath() { return {}; }
QString releaseNotesPath() { return {}; }

void showAbout(QWidget*) {}
void openViewerHelp() {}
void openCameraDocumentation() {}
void openSoftwareDownloads() {}
void openFirmwareDownloads() {}
void openCameraFirmwareUpdate() {}
void openDiagnosticArchive() {}
void showSamples() {}
void showReleaseNotes() {}
void showProgrammersGuide() {}
void startAddrtool() {}

}  // namespace ViewerHelp
