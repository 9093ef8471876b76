/*
 * Sets the viewer up for a test and takes it down again. startViewerLikeMain fills the caller's
 * window pointer, and stopViewer uses that same pointer to know whether there is anything to stop.
 * The window is closed while the data and presentation layers are still up, and it is destroyed
 * only after they are cleaned up.
 */
#include "ViewerStart.h"

#include "DarkPalette.h"
#include "DataLayer.h"
#include "LogFile.h"
#include "PresentationLayer.h"
#include "ViewerIdentity.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QSettings>
#include <QStyleFactory>
#include <QSurfaceFormat>

namespace viewer_test {

void startViewerLikeMain(std::unique_ptr<MainWindow>& window, const std::function<void()>& beforeWindow)
{
    QSurfaceFormat format;
    // Applied as the default before MainWindow is built at the end, so every OpenGL view it makes
    // gets this format; a swap interval of 0 keeps buffer swaps from waiting for vertical sync.
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
    QCoreApplication::setApplicationName(QString::fromLatin1(ViewerIdentity::applicationName));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(ViewerIdentity::organizationDomain));
    QCoreApplication::setOrganizationName(QString::fromLatin1(ViewerIdentity::organizationName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(ViewerIdentity::applicationVersion));
    // Runs after the names are set, because a default-constructed QSettings picks its store by
    // them.
    QSettings().clear();
    LogFile::instance().install();
    // A failed ASSERT returns from here and leaves window empty, so the matching stopViewer does
    // nothing.
    ASSERT_TRUE(DataLayer::init()) << DataLayer::initFailure().toStdString();
    ASSERT_TRUE(PresentationLayer::init());
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    QApplication::setPalette(darkPalette());
    QFont font = QApplication::font();
    font.setPointSize(10);
    QApplication::setFont(font);
    if (beforeWindow) {
        beforeWindow();
    }
    window = std::make_unique<MainWindow>();
    window->setWindowTitle(QString::fromLatin1(ViewerIdentity::mainWindowTitle));
    window->show();
}

void stopViewer(std::unique_ptr<MainWindow>& window)
{
    if (!window) {
        return;
    }
    // The window is closed first, while the layers it uses still exist; it is destroyed last.
    window->close();
    PresentationLayer::cleanUp();
    DataLayer::cleanUp();
    window.reset();
}

}  // namespace viewer_test
