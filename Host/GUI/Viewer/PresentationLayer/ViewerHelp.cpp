/*
 * Opens the help and download pages in the desktop browser, shows the About box built from the
 * identity constants, and points the browser at the current camera's web server. The camera's
 * address is fetched from the controller on each call, so a camera opened or closed later changes
 * where the camera entries lead. A diagnostic archive request first asks the camera to pack the
 * archive, then waits on the GUI thread before it opens the archive's address.
 */
#include "ViewerHelp.h"

#include "Camera.h"
#include "CameraController.h"
#include "ViewerIdentity.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QThread>
#include <QUrl>

#include <string>

namespace ViewerHelp {

namespace {

const char kViewerHelpPage[] = "https://docs.korvel.com/tovadoc/nivra-viewer/";
const char kCameraDocumentationPage[] = "https://docs.korvel.com/tovadoc/";
const char kSoftwareDownloadPage[] = "https://www.korvel.com/nivra/downloads/software/";
const char kFirmwareDownloadPage[] = "https://www.korvel.com/nivra/downloads/firmware/";

const char kCameraWebServerPort[] = ":8080";
const char kDiagnosticArchive[] = "/DiagnosticInfo.tar.gz";
// The camera needs this long to pack its archive before its web server can hand it out.
constexpr unsigned long kDiagnosticArchiveSeconds = 5;

void openPage(const char* address) { QDesktopServices::openUrl(QUrl(QString::fromLatin1(address))); }

// "N/A" when there is no camera or it is not open.
QString cameraAddress()
{
    const Camera* camera = CameraController::instance()->camera();
    return QString::fromStdString(camera ? camera->getIpAddress() : std::string("N/A"));
}

QString cameraWebServer() { return QStringLiteral("http://") + cameraAddress() + QLatin1String(kCameraWebServerPort); }

}  // namespace

void showAbout(QWidget* parent)
{
    // Both names go in through a single arg call, so a %1 inside the organization name is not
    // taken for the second placeholder.
    const QString title = QStringLiteral("About %1 %2")
                              .arg(QLatin1String(ViewerIdentity::organizationName),
                                   QLatin1String(ViewerIdentity::mainWindowTitle));
    const QString text =
        QStringLiteral(
            "<p align=\"left\"><span style=\"font-size:large; font-weight:600;\">%1 %2</span></p>"
            "<p align=\"left\"><span style=\"font-size:large;\">veldo Supplementary Package %3<br/>"
            "Transport Layer Version %4</span></p>"
            "<p align=\"left\"><span style=\"font-size:large;\">Copyright &copy; %5 %1. All rights reserved.</span></p>"
            "<p align=\"left\"><span style=\"font-size:large;\"><a href=\"http://%6\">"
            "<span style=\"text-decoration: underline; color:#00bfff;\">%6</span></a></span></p>")
            .arg(QLatin1String(ViewerIdentity::organizationName))
            .arg(QLatin1String(ViewerIdentity::mainWindowTitle))
            .arg(QLatin1String(ViewerIdentity::supplementaryPackageVersion))
            .arg(QLatin1String(ViewerIdentity::applicationVersion))
            .arg(QLatin1String(ViewerIdentity::copyrightYear))
            .arg(QLatin1String(ViewerIdentity::productWebAddress));
    QMessageBox::about(parent, title, text);
}

void openViewerHelp() { openPage(kViewerHelpPage); }
void openCameraDocumentation() { openPage(kCameraDocumentationPage); }
void openSoftwareDownloads() { openPage(kSoftwareDownloadPage); }
void openFirmwareDownloads() { openPage(kFirmwareDownloadPage); }

void openCameraFirmwareUpdate() { QDesktopServices::openUrl(QUrl(cameraWebServer())); }

void openDiagnosticArchive()
{
    // Without a camera nothing is requested, but the wait and the browser call still follow, with
    // N/A in the address.
    if (Camera* camera = CameraController::instance()->camera()) {
        camera->generateDiagnosticData();
    }
    // Blocks the window on purpose: the archive is only there once the camera is done.
    QThread::sleep(kDiagnosticArchiveSeconds);
    // The address is built after the sleep, so it uses whichever camera is current at that moment.
    QDesktopServices::openUrl(QUrl(cameraWebServer() + QLatin1String(kDiagnosticArchive)));
}

}  // namespace ViewerHelp
