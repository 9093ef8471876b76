#include "RunViewer.h"

#include "DarkPalette.h"
#include "DataLayer.h"
#include "LogFile.h"
#include "MainWindow.h"
#include "PresentationLayer.h"
#include "ViewerApplication.h"
#include "ViewerIdentity.h"

#include <QFont>
#include <QGridLayout>
#include <QMessageBox>
#include <QObject>
#include <QPalette>
#include <QSpacerItem>
#include <QStyleFactory>
#include <QSurfaceFormat>

namespace {

constexpr int kFailureBoxWidth = 560;

void setIdentity()
{
    QCoreApplication::setApplicationName(QString::fromLatin1(ViewerIdentity::applicationName));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(ViewerIdentity::organizationDomain));
    QCoreApplication::setOrganizationName(QString::fromLatin1(ViewerIdentity::organizationName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(ViewerIdentity::applicationVersion));
}

}  // namespace

int runViewer(int& argc, char** argv)
{
    // The point cloud view draws with the fixed-function pipeline; no vertical sync keeps a
    // slow frame from waiting for the next one.
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);

    // Before any settings object or the log file exists, so that both carry these names
    // whatever the executable is called.
    setIdentity();

    QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL, true);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);

    // Before the application object: Qt warns while it builds one (the platform plugin, the
    // runtime folder), and those warnings belong in the log file too.
    LogFile::instance().install();
    ViewerApplication application(argc, argv);

    const bool dataLayerReady = DataLayer::init();
    if (!dataLayerReady || !PresentationLayer::init()) {
        QMessageBox box(QMessageBox::Critical, QObject::tr("Critical Error"),
                        QObject::tr("Failed to initialize application."), QMessageBox::Ok);
        // Without the producer the user must learn where it was looked for and why it did
        // not start: the headline alone leaves nothing to mend.
        if (!dataLayerReady) {
            box.setInformativeText(DataLayer::initFailure());
            // Folder paths and the loader's words are long: lines wide enough to read them.
            if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
                grid->addItem(new QSpacerItem(kFailureBoxWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                              grid->rowCount(), 0, 1, grid->columnCount());
            }
        }
        box.exec();
        return 1;
    }

    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    const QPalette palette = darkPalette();
    QApplication::setPalette(palette);
    QFont font = QApplication::font();
    font.setPointSize(10);
    QApplication::setFont(font);

    MainWindow window;
    window.setWindowTitle(QString::fromLatin1(ViewerIdentity::mainWindowTitle));
    window.show();

    const int result = application.exec();

    // The window has saved its settings and shut the controllers down when it was closed;
    // it goes after the layers, the controllers at process exit.
    PresentationLayer::cleanUp();
    DataLayer::cleanUp();
    return result;
}
